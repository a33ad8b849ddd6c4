// Inside the picture loader: a picture's frames as its decoder gives them,
// one after another, each once, so that no decoder keeps a whole animation
// in memory or on disk. Which decoder, and at what size it decodes, is
// chosen here; the limits are checked before it decodes anything.
#ifndef XBM2GTB_PICTURE_SOURCE_H
#define XBM2GTB_PICTURE_SOURCE_H

#include <cstdint>
#include <memory>
#include <string>

#include <vips/vips8>

#include "fit/fit.h"
#include "picture_format/picture_format.h"

// A failure that already says what went wrong, in a sentence naming the file.
class LoadFailure {
public:
    explicit LoadFailure(std::string message) : message(std::move(message)) {}
    std::string message;
};

class PictureSource {
public:
    virtual ~PictureSource() = default;

    // Frame `index` as stored, and its delay in milliseconds (0 when the
    // picture gives none). Frames are asked for in order, each once; a
    // frame stays valid until the next is asked for.
    virtual vips::VImage Frame(int index, std::uint64_t& delay) = 0;

    // All frames one above the other, when the decoder gives them so: one
    // pass over them then does what a pass a frame would.
    virtual bool Stacked(vips::VImage& /*all*/) { return false; }

    int frames = 1;
    int width = 0;        // of a frame, as the file stores it (before shrinking on load)
    int height = 0;
    int orientation = 1;  // EXIF: 1 is upright, 5 to 8 turn it a quarter
    bool oneBit = false;  // a bitmap (XBM, PBM): its set pixels are its ink
};

// Opens the picture at `path`, of the format its first bytes tell. Unless
// `atNaturalSize`, a JPEG or an SVG is decoded at about the size it will
// have on the display. Throws LoadFailure, or vips::VError from a decoder.
std::unique_ptr<PictureSource> OpenPicture(const std::string& path, PictureFormat format,
                                           const GeometryOptions& options, bool atNaturalSize);

#endif
