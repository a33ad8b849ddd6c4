#include "render/render.h"

namespace {

// A delay the options give replaces the source's own.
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

// Over this share of the picture's own area lit, the picture likely went
// the wrong way: a background lit rather than what stands on it.
const double kNearlyAll = 0.85;

// Judged on the finished frames, -inverse and all, over what the display
// shows of the picture's own area: nothing, or nearly all of it, is likely
// a matter of ink or threshold.
void NoteCoverage(const std::vector<Frame>& frames, const LoadedPicture& picture, Ink ink,
                  std::vector<std::string>& notes) {
    std::size_t own = 0, lit = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        for (std::size_t i = 0; i < kDisplayPixels; ++i) {
            own += picture.frames[k].picture[i] ? 1 : 0;
            lit += picture.frames[k].picture[i] && frames[k].pixels[i] ? 1 : 0;
        }
    }
    const std::string remedy = std::string("; -ink ") + (ink == Ink::kLight ? "dark" : "light") +
                               " or a -threshold may show it better";
    if (lit == 0)
        notes.push_back("lights no pixel" + remedy);
    else if (lit == own)
        notes.push_back("lights all of the picture" + remedy);
    else if (static_cast<double>(lit) > kNearlyAll * static_cast<double>(own))
        notes.push_back("lights over 85% of the picture" + remedy);
}

bool RenderPicture(const std::string& path, const RenderOptions& options, Rendered& rendered, Progress& progress,
                   std::string& error, const PictureDecoder& decode) {
    std::shared_ptr<const LoadedPicture> picture;
    if (!decode(path, options.geometry, picture, error, progress))
        return false;
    const TonedFrames toned =
        ToneFrames(picture->frames, options.tone, PictureKind{picture->oneBit, picture->cut});
    rendered.ink = toned.ink;
    for (std::size_t k = 0; k < toned.frames.size(); ++k)
        rendered.frames.push_back(Frame{toned.frames[k], picture->animated ? picture->frames[k].delay : kStillDelay});
    ApplyDelay(options, rendered.frames);
    ApplyInverse(options, rendered.frames);
    NoteCoverage(rendered.frames, *picture, toned.ink, rendered.notes);
    if (toned.motionLost)
        rendered.notes.push_back("has frames that differ but look the same on the display; -ink, -threshold or "
                                 "-dither may keep the animation's motion");
    return true;
}

// Letters are lit; -inverse lights the background instead. A delay times
// a still text, and a scroll only where no speed is given; the hold
// lengthens a scroll's readable stops.
bool RenderText(const std::string& text, const RenderOptions& options, Rendered& rendered, std::string& error) {
    TextFrames set;
    if (!SetText(text, options.text, set, error))
        return false;
    rendered.frames = std::move(set.frames);
    rendered.notes = std::move(set.notes);
    if (rendered.frames.size() == 1 || !options.text.speedGiven)
        ApplyDelay(options, rendered.frames);
    HoldFrames(rendered.frames, set.stops, options.text.hold);
    ApplyInverse(options, rendered.frames);
    return true;
}

// A drawing's frames keep their own delays, unless the options give one.
void RenderDrawing(const std::vector<Frame>& drawing, const RenderOptions& options, Rendered& rendered) {
    rendered.frames = drawing;
    ApplyDelay(options, rendered.frames);
    ApplyInverse(options, rendered.frames);
}

}  // namespace

bool StartRendering(const char* programPath) {
    return StartPictureLoading(programPath);
}

void StopRendering() {
    StopPictureLoading();
}

bool DecodePicture(const std::string& path, const GeometryOptions& geometry,
                   std::shared_ptr<const LoadedPicture>& picture, std::string& error, Progress& progress) {
    auto loaded = std::make_shared<LoadedPicture>();
    if (!LoadPicture(path, geometry, *loaded, error, progress))
        return false;
    picture = loaded;
    return true;
}

bool Render(const RenderSource& source, const RenderOptions& options, Rendered& rendered, Progress& progress,
            std::string& error, const PictureDecoder& decode) {
    rendered = Rendered();
    switch (source.kind) {
        case ItemKind::kPicture:
        case ItemKind::kAnimation:
            if (!RenderPicture(source.path, options, rendered, progress, error, decode))
                return false;
            break;
        case ItemKind::kText:
            if (!RenderText(source.text, options, rendered, error))
                return false;
            break;
        case ItemKind::kPause:
            rendered.frames = {Frame{PixelBits(kDisplayPixels), source.pause}};
            break;
        case ItemKind::kDrawing:
            RenderDrawing(source.drawing, options, rendered);
            break;
    }
    rendered.frames = MergeRepeats(std::move(rendered.frames));
    return true;
}
