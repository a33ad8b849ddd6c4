/*
 * Counts a long run's steps on one line, through a writer and clock the caller gives. Step stays
 * silent for the first second, then rewrites the line at most every tenth of a second, though the
 * final count always shows. Clear, also run by the destructor, erases the line only if one was
 * written.
 */
#include "progress/progress.h"

#include <chrono>
#include <memory>

#include <unistd.h>

namespace {

const double kQuietSeconds = 1.0;
const double kRewriteSeconds = 0.1;
const char kClearLine[] = "\r\x1b[K";

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

LineProgress::LineProgress(Write write, Clock clock)
    : write_(std::move(write)), clock_(std::move(clock)), start_(clock_()) {}

LineProgress::~LineProgress() {
    Clear();
}

const char* const kStopped = "stopped as asked";

bool LineProgress::Step(const char* doing, std::size_t done, std::size_t all) {
    const double now = clock_();
    // From a start at 0 s, a step at 1.05 s writes, and one at 1.10 s is skipped unless done
    // equals all. Step always returns true here.
    if (now - start_ < kQuietSeconds || (shown_ >= 0 && now - shown_ < kRewriteSeconds && done < all))
        return true;
    shown_ = now;
    write_(std::string(kClearLine) + doing + " " + std::to_string(done) + " of " + std::to_string(all));
    return true;
}

void LineProgress::Clear() {
    if (shown_ >= 0)
        write_(kClearLine);
    shown_ = -1;
}

std::unique_ptr<Progress> ProgressOnStandardError() {
    if (isatty(STDERR_FILENO) != 1)
        return std::make_unique<NoProgress>();
    return std::make_unique<LineProgress>(
        [](const std::string& text) {
            const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
            static_cast<void>(written);
        },
        Seconds);
}
