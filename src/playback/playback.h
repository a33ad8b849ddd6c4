// Plays display files as the circuit will: one after another, each for its
// own delay, drawn in place in the terminal. Ctrl-C and the end of the run
// leave the terminal as it was, Ctrl-Z shows the cursor for the shell and
// a continue draws the frame whole again; when standard output is not a
// terminal, the frames are listed with their delays and nothing waits.
#ifndef XBM2GTB_PLAYBACK_H
#define XBM2GTB_PLAYBACK_H

#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"
#include "frames/frames.h"

struct PlayFrame {
    std::string name;
    PixelBits pixels;
    std::uint64_t delay = 0;
};

struct PlayOptions {
    bool ascii = false;
    std::uint64_t loops = 1;  // 0: until stopped
};

// A display file may ask for 2^64 - 1 ms; no frame is waited on longer
// than kLongestWait (frames.h), and the frame says so when it is cut short.

// The terminal a drawing and its status line need.
struct TerminalSize {
    int columns;
    int rows;
};
TerminalSize NeededTerminal(bool ascii);

// Returns false, with a one-line reason, when the terminal is too small or
// cannot be written.
bool Play(const std::vector<PlayFrame>& frames, const PlayOptions& options, std::string& error);

#endif
