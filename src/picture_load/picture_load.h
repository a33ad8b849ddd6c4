// Loads a picture or an animation with libvips and fits each frame to the
// display. This is the one unit that sees libvips: what comes out is our
// own grey frames, each saying how lit every display pixel should be, in
// linear light, with the padding that fitting added marked as such.
#ifndef XBM2GTB_PICTURE_LOAD_H
#define XBM2GTB_PICTURE_LOAD_H

#include <cstdint>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "tone/tone.h"

struct LoadOptions {
    FitMode fit = FitMode::kContain;
    bool sample = false;   // nearest pixel instead of an area average, for pixel art
    bool inverse = false;  // light is lit instead of dark
};

// Pictures larger than this are refused before they are decoded, so that a
// small file cannot unpack into more than memory holds.
const std::uint64_t kMaxFramePixels = 100000000;     // one frame, in pixels
const std::uint64_t kMaxAnimationPixels = 400000000;  // all frames together

struct LoadedPicture {
    std::vector<GreyFrame> frames;  // in playing order
    bool animated = false;          // frames with delays of their own
};

// Starts libvips, allowing only the loaders of the formats read here. Call
// once, before anything else; false when libvips cannot start.
bool StartPictureLoading(const char* programPath);

// Loads every frame of the picture at `path`, fitted to the display. GIF
// delays of 0 and 10 ms become 100 ms, as browsers play them. On failure,
// returns false with a one-line reason naming the file.
bool LoadPicture(const std::string& path, const LoadOptions& options, LoadedPicture& picture,
                 std::string& error);

#endif
