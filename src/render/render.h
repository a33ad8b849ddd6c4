// What every front end calls to put something on the display: a source (a
// picture file, a text) and its options in, frames with their delays out,
// exactly as the circuit will show them. gtbmake writes them to files; a
// show strings many together; the studio shows them.
#ifndef XBM2GTB_RENDER_H
#define XBM2GTB_RENDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "frames/frames.h"
#include "options/options.h"
#include "picture_load/picture_load.h"

// Starts the picture library; once, before the first picture.
bool StartRendering(const char* programPath);
void StopRendering();

// What a picture's frames light, for a word to the user when it is all or
// nothing: then another ink or threshold likely shows it better.
enum class Coverage { kSome, kNothing, kEverything };

struct RenderedPicture {
    std::vector<Frame> frames;
    Ink ink = Ink::kDark;  // the ink that was chosen
    Coverage coverage = Coverage::kSome;
};

// A picture or an animation, telling `progress` as its frames are decoded.
// On failure, false with a one-line reason naming the file.
bool RenderPicture(const std::string& path, const RenderOptions& options, RenderedPicture& picture,
                   std::string& error, Progress& progress);

// A picture decoded and fitted once, then toned with any options that do
// not change the fitting (threshold, dither, ink, inverse, delay): for a
// front end that tries one after another.
bool DecodePicture(const std::string& path, const RenderOptions& options, LoadedPicture& picture,
                   std::string& error, Progress& progress);
RenderedPicture TonePicture(const LoadedPicture& picture, const RenderOptions& options);

// A text, still or scrolling. On failure, false with a one-line reason.
bool RenderText(const std::string& text, const RenderOptions& options, std::vector<Frame>& frames,
                std::string& error);

#endif
