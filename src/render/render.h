// The one road from what an item shows to the frames the circuit plays: a
// source (a picture file, a text, a pause, a drawing) and its options in,
// finished frames out, with their delays, -inverse applied and identical
// neighbours merged. gtbmake renders one item, a show many, the studio
// shows them; all of them through here.
#ifndef XBM2GTB_RENDER_H
#define XBM2GTB_RENDER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frames/frames.h"
#include "options/options.h"
#include "picture_load/picture_load.h"

// Starts the picture library; once, before the first picture.
bool StartRendering(const char* programPath);
void StopRendering();

// What an item shows, before its options.
struct RenderSource {
    ItemKind kind = ItemKind::kPicture;
    std::string path;             // a picture's or an animation's file
    std::string text;             // a text, UTF-8
    std::uint64_t pause = 0;      // a pause's milliseconds of a dark display
    std::vector<Frame> drawing;   // a drawing's (or gallery entry's) frames, with their delays
};

struct Rendered {
    std::vector<Frame> frames;        // finished, merged
    Ink ink = Ink::kDark;             // for a picture: the ink that was chosen
    // Words to the user on a result that is likely not what they want (a
    // picture lighting nothing, an animation whose motion is lost), each
    // said of the item: "lights no pixel; -ink light or ... may show it
    // better". The result stands all the same.
    std::vector<std::string> notes;
};

// How a picture file is decoded and fitted: by default straight from the
// file; the studio keeps decodings for the next change.
using PictureDecoder = std::function<bool(const std::string& path, const GeometryOptions& geometry,
                                          std::shared_ptr<const LoadedPicture>& picture, std::string& error,
                                          Progress& progress)>;
bool DecodePicture(const std::string& path, const GeometryOptions& geometry,
                   std::shared_ptr<const LoadedPicture>& picture, std::string& error, Progress& progress);

// Renders `source` with `options`, telling `progress` as a picture's frames
// are decoded. On failure, false with a one-line reason.
bool Render(const RenderSource& source, const RenderOptions& options, Rendered& rendered, Progress& progress,
            std::string& error, const PictureDecoder& decode = DecodePicture);

#endif
