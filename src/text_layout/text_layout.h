// Sets text on the display in bitmap fonts: centred when it fits, scrolled
// from right to left when it does not, with the timing in the frames'
// delays. Lines are shaped by libraqm (every script, in its direction) and
// laid out from the fonts' advances, ascents and descents, never from the
// ink, so that words stand on one baseline.
#ifndef XBM2GTB_TEXT_LAYOUT_H
#define XBM2GTB_TEXT_LAYOUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "frames/frames.h"

// Pixels a second: a character of an 8-pixel font then crosses the display
// in two seconds, three characters coming into view each second.
const double kDefaultSpeed = 25;

struct TextOptions {
    std::string font;        // a catalog name or a font file; empty to choose
    int lines = 0;           // lines to wrap the text into; 0 keeps its own
    double speed = kDefaultSpeed;
    bool speedGiven = false; // a scroll is then timed by the speed, whatever delay is given
    int step = 1;            // pixels a scroll moves from one frame to the next
    std::uint64_t hold = 0;  // extra milliseconds on a scroll's first and last frames
};

// A scroll of more frames than this is refused.
const std::size_t kMaxTextFrames = 10000;

// A longer text could not be shown within the frames above in any font
// (at most two lines of 4-pixel-wide characters, 48 pixels a frame), so
// it is refused before it is laid out.
const std::size_t kLongestText = 1u << 20;

// A text set: one frame, or a scroll.
struct TextFrames {
    std::vector<Frame> frames;       // not merged yet
    // A scroll's readable stops, which a hold lengthens: the frame where
    // the text's start stands at the display's left edge, and, for a text
    // wider than the display, the one where its end stands at the right.
    std::vector<std::size_t> stops;
    // Words to the user, each said of the text: a font asked for that
    // lacks characters another font drew.
    std::vector<std::string> notes;
};

// Sets `text`, UTF-8 with "\n" starting a new line: one frame when it fits,
// or a scroll timed by the speed, from the text just beyond the right edge
// to the frame where its ink's last column stands at column 0. With a
// hold, the readable stops are frames of their own whatever the step. The
// hold is the caller's to add, after any delay of its own. On failure (a
// font that cannot be opened, characters no font has, text that fits no
// font at all), returns false with a one-line reason.
bool SetText(const std::string& text, const TextOptions& options, TextFrames& set, std::string& error);

#endif
