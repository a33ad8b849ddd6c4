#include "render/render.h"

namespace {

const std::uint64_t kStillDelay = 1000;

void ApplyDelay(const RenderOptions& options, std::vector<Frame>& frames) {
    if (!options.delay)
        return;
    for (Frame& frame : frames)
        frame.delay = *options.delay;
}

// -inverse negates the finished display, padding and all, as xbm2gtb's does.
void ApplyInverse(const RenderOptions& options, std::vector<Frame>& frames) {
    if (!options.inverse)
        return;
    for (Frame& frame : frames)
        frame.pixels.flip();
}

Coverage CoverageOf(const std::vector<Frame>& frames, const LoadedPicture& picture) {
    bool nothing = true, everything = true;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        nothing = nothing && frames[k].pixels.none();
        for (std::size_t i = 0; i < kDisplayPixels && everything; ++i)
            everything = !picture.frames[k].picture[i] || frames[k].pixels[i];
    }
    return nothing ? Coverage::kNothing : everything ? Coverage::kEverything : Coverage::kSome;
}

}  // namespace

bool StartRendering(const char* programPath) {
    return StartPictureLoading(programPath);
}

void StopRendering() {
    StopPictureLoading();
}

bool DecodePicture(const std::string& path, const RenderOptions& options, LoadedPicture& picture,
                   std::string& error, Progress& progress) {
    return LoadPicture(path, options.geometry, picture, error, progress);
}

RenderedPicture TonePicture(const LoadedPicture& picture, const RenderOptions& options) {
    const TonedFrames toned =
        ToneFrames(picture.frames, options.tone, PictureKind{picture.oneBit, picture.trimmedTransparency});
    RenderedPicture rendered;
    rendered.ink = toned.ink;
    for (std::size_t k = 0; k < toned.frames.size(); ++k)
        rendered.frames.push_back(Frame{toned.frames[k], picture.animated ? picture.frames[k].delay : kStillDelay});
    ApplyDelay(options, rendered.frames);
    ApplyInverse(options, rendered.frames);
    rendered.coverage = CoverageOf(rendered.frames, picture);
    return rendered;
}

bool RenderPicture(const std::string& path, const RenderOptions& options, RenderedPicture& rendered,
                   std::string& error, Progress& progress) {
    LoadedPicture picture;
    if (!DecodePicture(path, options, picture, error, progress))
        return false;
    rendered = TonePicture(picture, options);
    return true;
}

// Letters are lit; -inverse lights the background instead.
bool RenderText(const std::string& text, const RenderOptions& options, std::vector<Frame>& frames,
                std::string& error) {
    if (!SetText(text, options.text, frames, error))
        return false;
    ApplyDelay(options, frames);
    if (frames.size() > 1)
        HoldEnds(frames, options.text.hold);
    ApplyInverse(options, frames);
    return true;
}
