// What the display plays, as an animated GIF or WebP that looks like the
// board (round LEDs, lit and dark, as the studio draws them) and keeps its
// timing: WebP to the millisecond, GIF to within 5 ms of each frame's
// start (frames too short for players to show left out). For sharing a
// show in a README, a chat or a review.
#ifndef XBM2GTB_BOARD_ANIMATION_H
#define XBM2GTB_BOARD_ANIMATION_H

#include <cstdint>
#include <string>
#include <vector>

#include "animation_output/animation_output.h"
#include "display/bitmap.h"
#include "frames/frames.h"
// Limits of what is written, after identical neighbours merge and long
// frames split: frames, and picture pixels in all of them together.
const std::uint64_t kMostAnimationPixels = 100000000;

// The colours, as the studio's page draws them.
struct Rgb {
    unsigned char r, g, b;
};
const Rgb kLitLed = {0xff, 0x6a, 0x3d};
const Rgb kDarkLed = {0x3a, 0x20, 0x18};
const Rgb kBoard = {0x14, 0x11, 0x0f};

// One picture of the animation and how long it shows.
struct TimedPicture {
    PixelBits pixels;
    std::uint64_t milliseconds = 0;
};

// The pictures the format can carry for `frames`: identical neighbours
// merged, frames longer than the format allows split; WebP's delays the
// frames' own milliseconds, GIF's whole hundredths chosen so that every
// picture starts within 5 ms of its frame's true start. Players stretch a
// GIF delay under 20 ms, and a WebP one of 10 ms or less, to 100 ms, so a
// frame that would get less is left out, the one before showing on.
std::vector<TimedPicture> AnimationTiming(const std::vector<Frame>& frames, AnimationFormat format);

// The animation file's bytes. False, with a one-line reason, when it would
// pass the limits or libvips fails.
bool EncodeBoardAnimation(const std::vector<Frame>& frames, const AnimationOptions& options, std::string& bytes,
                          std::string& error);

// Encodes the animation and puts it at `path` through a safe replacement,
// telling how many pictures and bytes it holds. False with a one-line
// reason.
struct SavedAnimation {
    std::size_t pictures = 0;
    std::size_t bytes = 0;
};
bool SaveBoardAnimation(const std::vector<Frame>& frames, const AnimationOptions& options, const std::string& path,
                        SavedAnimation& saved, std::string& error);

// A contact sheet: boards side by side, a label under each, as a PNG.
struct SheetCell {
    PixelBits pixels;  // what the board shows
    Bitmap label;      // lit pixels drawn under it, each a square of 2
};
const int kSheetColumns = 4;

// The sheet of `cells`, kSheetColumns a row, each board at `scale`. False
// with a one-line reason when libvips fails.
bool EncodeBoardSheet(const std::vector<SheetCell>& cells, int scale, std::string& png, std::string& error);

#endif
