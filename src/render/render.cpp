#include "render/render.h"

namespace {

const std::uint64_t kStillDelay = 1000;

void ApplyDelay(const RenderOptions& options, std::vector<Frame>& frames) {
    if (!options.delay)
        return;
    for (Frame& frame : frames)
        frame.delay = *options.delay;
}

}  // namespace

bool StartRendering(const char* programPath) {
    return StartPictureLoading(programPath);
}

void StopRendering() {
    StopPictureLoading();
}

bool DecodePicture(const std::string& path, const RenderOptions& options, LoadedPicture& picture,
                   std::string& error) {
    return LoadPicture(path, options.geometry, picture, error);
}

std::vector<Frame> TonePicture(const LoadedPicture& picture, const RenderOptions& options) {
    ToneOptions tone = options.tone;
    if (options.inverse)
        tone.ink = Ink::kLight;
    std::vector<Frame> frames;
    for (const GreyFrame& grey : picture.frames)
        frames.push_back(Frame{ToneFrame(grey, tone), picture.animated ? grey.delay : kStillDelay});
    ApplyDelay(options, frames);
    return frames;
}

bool RenderPicture(const std::string& path, const RenderOptions& options, std::vector<Frame>& frames,
                   std::string& error) {
    LoadedPicture picture;
    if (!DecodePicture(path, options, picture, error))
        return false;
    frames = TonePicture(picture, options);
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
    if (options.inverse) {
        for (Frame& frame : frames)
            frame.pixels.flip();
    }
    return true;
}
