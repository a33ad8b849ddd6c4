// Draws a 48 x 16 display in the terminal, as gtbview and gtbmake show it:
// Unicode half blocks in a frame, two pixel rows to a line, or plain # and .
#ifndef XBM2GTB_TERMINAL_DRAWING_H
#define XBM2GTB_TERMINAL_DRAWING_H

#include <cstdint>
#include <string>

#include "display/display.h"

// Ten lines: the frame's top, eight lines of pixels, the frame's bottom.
std::string HalfBlockDrawing(const PixelBits& pixels);

// Sixteen lines of 48 characters, # for a lit pixel and . for a dark one.
std::string AsciiDrawing(const PixelBits& pixels);

// "Delay: 500 ms" and a line end.
std::string DelayLine(std::uint64_t delay);

// "9.5 s": seconds to a tenth, rounded half up.
std::string SecondsText(std::uint64_t milliseconds);

// "185 files, 78.3 s in all" and a line end: how many files, and how long
// they show together, in seconds to a tenth.
std::string TotalLine(std::uint64_t files, std::uint64_t milliseconds);

// "window.gif: 248 frames, 15.3 s, 96 KB" and a line end: an animation
// written, its frames, its time and its size.
std::string AnimationLine(const std::string& path, std::uint64_t frames, std::uint64_t milliseconds,
                          std::uint64_t bytes);

// "57 files, 9.5 s" and a line end: a part of the whole.
std::string CountAndTime(std::uint64_t files, std::uint64_t milliseconds);

#endif
