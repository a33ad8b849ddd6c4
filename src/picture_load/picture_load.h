// Loads a picture or an animation with libvips and fits each frame to the
// display. This is the one unit that sees libvips: what comes out is our
// own grey frames, each saying how much light and how much of the picture
// every display pixel holds, in linear light, with the padding that
// fitting added marked as such. Which format a file is, and whether its
// size is within the limits, is decided from its bytes first.
#ifndef XBM2GTB_PICTURE_LOAD_H
#define XBM2GTB_PICTURE_LOAD_H

#include <string>
#include <vector>

#include "fit/fit.h"
#include "progress/progress.h"
#include "tone/tone.h"

struct LoadedPicture {
    std::vector<GreyFrame> frames;  // in playing order
    bool animated = false;          // frames with delays of their own
    bool oneBit = false;            // a bitmap (XBM, PBM), whose set pixels are its ink
    // The picture whole, as the default fit shows it (nothing cropped,
    // trimmed or cut): what the ink is decided from, whatever the options
    // of its fitting. An animation's first kInkFrames frames; empty when
    // `frames` are that very view.
    std::vector<GreyFrame> whole;
};

const std::size_t kInkFrames = 64;

// Starts libvips, allowing only the loaders of the formats read here. Call
// once, before anything else; false when libvips cannot start.
bool StartPictureLoading(const char* programPath);
void StopPictureLoading();

// Loads every frame of the picture at `path`, fitted to the display,
// telling `progress` of each frame. A transparent margin is cut first
// (unless kept), so that what the picture shows fills the display; -trim
// cuts a margin of the border's colour too. GIF delays of 0 and 10 ms
// become 100 ms, as browsers play them. On failure, returns false with a
// one-line reason naming the file.
bool LoadPicture(const std::string& path, const GeometryOptions& options, LoadedPicture& picture,
                 std::string& error, Progress& progress);

// The picture's first frame in its own colours, placed as the fit places
// it on the display, `scale` pixels a display pixel, as a PNG: for a person
// to see what the display shows of it. On failure, false with a one-line
// reason naming the file.
bool PlacedPreview(const std::string& path, const GeometryOptions& options, int scale, std::string& png,
                   std::string& error);

#endif
