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

class PictureSource {
public:
    virtual ~PictureSource() = default;

    // Frame `index` as stored, and its delay in milliseconds (0 when the
    // picture gives none). Frames are asked for in order, each once; a
    // frame stays valid until the next is asked for. A stream whose frames
    // end before `frames` gives an empty image. False with a sentence
    // naming the file when the frame can't be had.
    virtual bool Frame(int index, vips::VImage& frame, std::uint64_t& delay, std::string& error) = 0;

    // All frames one above the other, when the decoder gives them so: one
    // pass over them then does what a pass a frame would.
    virtual bool Stacked(vips::VImage& /*all*/) { return false; }

    int frames = 1;       // for a stream, as many as it foretells
    int width = 0;        // of a frame, as the file stores it (before shrinking on load)
    int height = 0;
    int orientation = 1;  // EXIF: 1 is upright, 5 to 8 turn it a quarter
    // Whether the orientation turns every frame, as a video's rotation
    // does; a picture's EXIF holds for a still alone.
    bool turnsEveryFrame = false;
    // Whether its frames end with an empty image, `frames` only foretelling
    // how many come (a video's).
    bool streamed = false;
    bool oneBit = false;  // a bitmap (XBM, PBM): its set pixels are its ink
    bool alpha = false;   // it may have transparent parts
};

// Frame `index` of `picture`, or an empty image past its last: a stream's
// frames end when they end, a picture's after as many as it has.
bool NextFrame(PictureSource& picture, int index, vips::VImage& frame, std::uint64_t& delay, std::string& error);

// Opens the picture at `path`, of the format its first bytes tell. Unless
// `atNaturalSize`, a JPEG or an SVG is decoded at about the size it will
// have on the display, an SVG `svgZoom` times larger (for a part of it to
// fill the display). False with a sentence naming the file; a decoder may
// also throw vips::VError, as every libvips call may.
bool OpenPicture(const std::string& path, PictureFormat format, const GeometryOptions& options, bool atNaturalSize,
                 std::unique_ptr<PictureSource>& picture, std::string& error, double svgZoom = 1);

#endif
