#include "playback/playback.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "terminal_drawing/terminal_drawing.h"

namespace {

const char kHideCursor[] = "\x1b[?25l";
const char kShowCursor[] = "\x1b[?25h";
const char kClearToLineEnd[] = "\x1b[K";
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void RequestStop(int) {
    stopRequested = 1;
}

// The whole text, however the terminal takes it: a frame is never left
// half drawn, not even by a signal.
bool WriteAll(const std::string& text, std::string& error) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t count = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            error = std::string("can't write standard output: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

std::string Drawing(const PlayFrame& frame, const PlayOptions& options) {
    return options.ascii ? AsciiDrawing(frame.pixels) : HalfBlockDrawing(frame.pixels);
}

// "name  Delay: 500 ms", and what the wait was cut to when it was.
std::string Status(const PlayFrame& frame) {
    std::string status = frame.name + "  " + DelayLine(frame.delay);
    status.pop_back();
    if (frame.delay > kLongestWait)
        status += " (shown for " + std::to_string(kLongestWait / 1000) + " s)";
    return status;
}

// Each line cleared to its end, so a shorter line leaves nothing behind.
std::string InPlace(const std::string& drawing, const std::string& status, bool first,
                    int& lines) {
    std::string text;
    if (!first)
        text += "\x1b[" + std::to_string(lines) + "F";  // back to the frame's first line
    lines = 0;
    for (std::size_t start = 0, end; (end = drawing.find('\n', start)) != std::string::npos;
         start = end + 1, ++lines)
        text += drawing.substr(start, end - start) + kClearToLineEnd + "\n";
    ++lines;
    return text + status + kClearToLineEnd + "\n";
}

// Sleeps for `milliseconds`, or until a stop is asked for.
void Wait(std::uint64_t milliseconds) {
    timespec left = {static_cast<std::time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
    while (!stopRequested && nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

class StopSignals {
public:
    StopSignals() {
        struct sigaction action {};
        action.sa_handler = RequestStop;  // no SA_RESTART: a sleep ends at once
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
            sigaction(kStopSignals[i], &action, &previous_[i]);
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
            sigaction(kStopSignals[i], &previous_[i], nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction previous_[std::size(kStopSignals)];
};

bool List(const std::vector<PlayFrame>& frames, const PlayOptions& options, std::string& error) {
    std::string text;
    for (const PlayFrame& frame : frames)
        text += frame.name + "\n" + Drawing(frame, options) + DelayLine(frame.delay);
    return WriteAll(text, error);
}

}  // namespace

bool Play(const std::vector<PlayFrame>& frames, const PlayOptions& options, std::string& error) {
    if (!isatty(STDOUT_FILENO))
        return List(frames, options, error);

    const StopSignals stopSignals;
    stopRequested = 0;
    bool written = WriteAll(kHideCursor, error);
    int lines = 0;
    bool first = true;
    for (std::uint64_t loop = 0; written && !stopRequested && (options.loops == 0 || loop < options.loops);
         ++loop) {
        for (const PlayFrame& frame : frames) {
            if (stopRequested)
                break;
            written = WriteAll(InPlace(Drawing(frame, options), Status(frame), first, lines), error);
            if (!written)
                break;
            first = false;
            Wait(std::min(frame.delay, kLongestWait));
        }
    }
    std::string ignored;
    return WriteAll(kShowCursor, written ? error : ignored) && written;
}
