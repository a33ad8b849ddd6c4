#include "playback/playback.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <sys/ioctl.h>
#include <unistd.h>

#include "terminal_drawing/terminal_drawing.h"

namespace {

const char kHideCursor[] = "\x1b[?25l";
const char kShowCursor[] = "\x1b[?25h";
const char kClearToLineEnd[] = "\x1b[K";
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t continued = 0;

extern "C" void RequestStop(int) {
    stopRequested = 1;
}

// Ctrl-Z: the cursor comes back for the shell before the program stops,
// and goes again when it is continued, which also asks for a whole frame.
extern "C" void SuspendPlaying(int signal) {
    const int saved = errno;
    ssize_t ignored = write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
    std::signal(signal, SIG_DFL);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal);  // stops here until continued
    std::signal(signal, SuspendPlaying);
    ignored = write(STDOUT_FILENO, kHideCursor, sizeof kHideCursor - 1);
    static_cast<void>(ignored);
    continued = 1;
    errno = saved;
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

// "name  Delay: 500 ms", and what the wait was cut to when it was, never
// wider than the terminal: a wrapped line would throw the redraw off.
std::string Status(const PlayFrame& frame, int columns) {
    std::string status = DelayLine(frame.delay);
    status.pop_back();
    if (frame.delay > kLongestWait)
        status += " (shown for " + std::to_string(kLongestWait / 1000) + " s)";
    // The last column stays free: some terminals wrap a line that fills it.
    const std::size_t width = static_cast<std::size_t>(columns) - 1;
    const std::size_t room = width - std::min(width, status.size() + 2);
    std::string name = frame.name;
    if (name.size() > room)
        name = room > 3 ? "..." + name.substr(name.size() - (room - 3)) : std::string();
    return name.empty() ? status : name + "  " + status;
}

// Each line cleared to its end, so a shorter line leaves nothing behind;
// unless `fresh`, drawn over the lines of the frame before.
std::string InPlace(const std::string& drawing, const std::string& status, bool fresh, int& lines) {
    std::string text;
    if (!fresh)
        text += "\x1b[" + std::to_string(lines) + "F";  // back to the frame's first line
    lines = 0;
    for (std::size_t start = 0, end; (end = drawing.find('\n', start)) != std::string::npos;
         start = end + 1, ++lines)
        text += drawing.substr(start, end - start) + kClearToLineEnd + "\n";
    ++lines;
    return text + status + kClearToLineEnd + "\n";
}

// Sleeps for what is left of `left`, until a stop or a continue after a
// suspension; `left` then holds what remains.
void Wait(timespec& left) {
    while (!stopRequested && !continued && nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    if (!continued)
        left = {0, 0};
}

class Signals {
public:
    Signals() {
        struct sigaction stop {};
        stop.sa_handler = RequestStop;  // no SA_RESTART: a sleep ends at once
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
            sigaction(kStopSignals[i], &stop, &previous_[i]);
        struct sigaction suspend {};
        suspend.sa_handler = SuspendPlaying;
        sigaction(SIGTSTP, &suspend, &previousSuspend_);
    }
    ~Signals() {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
            sigaction(kStopSignals[i], &previous_[i], nullptr);
        sigaction(SIGTSTP, &previousSuspend_, nullptr);
    }
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

private:
    struct sigaction previous_[std::size(kStopSignals)];
    struct sigaction previousSuspend_;
};

bool List(const std::vector<PlayFrame>& frames, const PlayOptions& options, std::string& error) {
    std::string text;
    for (const PlayFrame& frame : frames)
        text += frame.name + "\n" + Drawing(frame, options) + DelayLine(frame.delay);
    return WriteAll(text, error);
}

}  // namespace

TerminalSize NeededTerminal(bool ascii) {
    return ascii ? TerminalSize{kDisplayWidth, kDisplayHeight + 1}
                 : TerminalSize{kDisplayWidth + 2, kDisplayHeight / 2 + 3};
}

bool Play(const std::vector<PlayFrame>& frames, const PlayOptions& options, std::string& error) {
    if (!isatty(STDOUT_FILENO))
        return List(frames, options, error);
    winsize size {};
    const TerminalSize needed = NeededTerminal(options.ascii);
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        (size.ws_col < needed.columns || size.ws_row < needed.rows)) {
        error = "the terminal is " + std::to_string(size.ws_col) + " x " + std::to_string(size.ws_row) +
                "; playing needs " + std::to_string(needed.columns) + " x " + std::to_string(needed.rows);
        return false;
    }
    const int columns = size.ws_col > 0 ? size.ws_col : needed.columns;

    const Signals signals;
    stopRequested = 0;
    continued = 0;
    bool written = WriteAll(kHideCursor, error);
    int lines = 0;
    bool fresh = true;
    for (std::uint64_t loop = 0; written && !stopRequested && (options.loops == 0 || loop < options.loops);
         ++loop) {
        for (const PlayFrame& frame : frames) {
            const std::uint64_t wait = std::min(frame.delay, kLongestWait);
            timespec left = {static_cast<std::time_t>(wait / 1000), static_cast<long>(wait % 1000) * 1000000L};
            do {
                if (stopRequested)
                    break;
                // After a suspension the screen holds the shell's lines: the
                // frame is drawn whole below them, not over them.
                fresh = fresh || continued;
                continued = 0;
                written = WriteAll(InPlace(Drawing(frame, options), Status(frame, columns), fresh, lines), error);
                fresh = false;
                if (written)
                    Wait(left);
            } while (written && continued);
            if (!written || stopRequested)
                break;
        }
    }
    std::string ignored;
    return WriteAll(kShowCursor, written ? error : ignored) && written;
}
