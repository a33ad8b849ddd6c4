#include "render/render.h"

#include <algorithm>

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

// Under this share of the display lit, a picture shows hardly anything;
// over the other, it likely went the wrong way: its background lit rather
// than what stands on it.
const double kHardlyAny = 0.02;
const double kNearlyAll = 0.85;

// What may show a picture better, in the words of its options.
std::string Remedy(const RenderOptions& options, Ink ink) {
    std::vector<std::string> ways = {ink == Ink::kShape ? "-ink dark or light"
                                                         : std::string("-ink ") + (ink == Ink::kLight ? "dark" : "light")};
    if (options.tone.dither != Dither::kNone)
        ways.push_back("another -dither");
    ways.push_back(options.tone.automatic ? "a -threshold" : "another -threshold");
    std::string remedy;
    for (std::size_t i = 0; i < ways.size(); ++i)
        remedy += (i == 0 ? "" : i + 1 == ways.size() ? " or " : ", ") + ways[i];
    return remedy + " may show it better";
}

// Whether every frame lights all of the picture's own area and nothing
// else: a solid block where a smaller picture was.
bool LightsJustItsArea(const std::vector<Frame>& frames, const LoadedPicture& picture) {
    for (std::size_t k = 0; k < frames.size(); ++k)
        for (std::size_t i = 0; i < kDisplayPixels; ++i)
            if (frames[k].pixels[i] != picture.frames[k].picture[i])
                return false;
    return true;
}

// Judged on the frames as they will show, -inverse and all, over the
// display (the fullest frame of an animation, and its emptiest): hardly
// anything lit, or nearly everything, or a solid block, is likely a matter
// of ink or threshold. After -inverse, that is what was asked.
void NoteCoverage(const std::vector<Frame>& frames, const LoadedPicture& picture, const RenderOptions& options,
                  Ink ink, std::vector<std::string>& notes) {
    std::size_t most = 0, least = kDisplayPixels;
    for (const Frame& frame : frames) {
        most = std::max(most, frame.pixels.count());
        least = std::min(least, frame.pixels.count());
    }
    const auto percent = [](std::size_t pixels) {
        return std::to_string((pixels * 100 + kDisplayPixels / 2) / kDisplayPixels) + "%";
    };
    const std::string why = options.inverse ? ", the negative -inverse asked for" : "; " + Remedy(options, ink);
    if (most == 0)
        notes.push_back("lights no pixel" + why);
    else if (static_cast<double>(most) < kHardlyAny * kDisplayPixels)
        notes.push_back("lights only " + std::to_string(most) + (most == 1 ? " pixel" : " pixels") + why);
    else if (static_cast<double>(least) > kNearlyAll * kDisplayPixels)
        notes.push_back("lights " + percent(least) + " of the display" + why);
    else if (LightsJustItsArea(frames, picture))
        notes.push_back("lights all of the picture" + why);
}

bool Moves(const RenderOptions& options) {
    return options.effect.effect != Effect::kNone;
}

const std::uint64_t* GivenDelay(const RenderOptions& options) {
    return options.delay ? &*options.delay : nullptr;
}

// The frames of the effect on a still: its area as the one page, and its
// ink's columns as the strip.
bool StillWithEffect(const PixelBits& still, const RenderOptions& options, const Area& area, Rendered& rendered,
                     std::string& error) {
    EffectContent content;
    content.pages = {FromDisplay(still, area)};
    content.strip = StripOf(content.pages[0]);
    EffectFrames made;
    if (!ApplyEffect(content, options.effect, area, GivenDelay(options), made, error))
        return false;
    rendered.frames = std::move(made.frames);
    return true;
}

// An effect needs a still: an animation of one frame is one.
bool EffectOnFrames(const std::string& what, const RenderOptions& options, const Area& area, Rendered& rendered,
                    std::string& error) {
    if (rendered.frames.size() > 1) {
        error = "-effect " + std::string(EffectName(options.effect.effect)) + " needs a still, and " + what +
                " has " + std::to_string(rendered.frames.size()) + " frames";
        return false;
    }
    const PixelBits still = rendered.frames[0].pixels;
    return StillWithEffect(still, options, area, rendered, error);
}

bool RenderPicture(const std::string& path, const RenderOptions& options, Rendered& rendered, Progress& progress,
                   std::string& error, const PictureDecoder& decode) {
    std::shared_ptr<const LoadedPicture> picture;
    if (!decode(path, options.geometry, picture, error, progress))
        return false;
    const TonedFrames toned =
        ToneFrames(picture->frames, options.tone, PictureKind{picture->oneBit, &picture->whole});
    rendered.ink = toned.ink;
    for (std::size_t k = 0; k < toned.frames.size(); ++k)
        rendered.frames.push_back(Frame{toned.frames[k], picture->animated ? picture->frames[k].delay : kStillDelay});
    ApplyInverse(options, rendered.frames);
    NoteCoverage(rendered.frames, *picture, options, toned.ink, rendered.notes);
    ApplyInverse(options, rendered.frames);  // undone: inverse is the last step of every item
    if (toned.motionLost)
        rendered.notes.push_back("has frames that differ but look the same on the display; -ink, -threshold or "
                                 "-dither may keep the animation's motion");
    if (Moves(options))
        return EffectOnFrames(path, options, AreaOf(options.geometry), rendered, error);
    ApplyDelay(options, rendered.frames);
    return true;
}

// A text that fits stands still, timed by the delay; one that does not
// scrolls as it reads, left or (Hebrew, Arabic) right, unless an effect is
// asked for.
bool RenderText(const std::string& text, const RenderOptions& options, Rendered& rendered, std::string& error) {
    const Area area = AreaOf(options.geometry);
    const Effect effect = options.effect.effect;
    const TextUse use = ShowsPages(effect) ? TextUse::kPages : Moves(options) ? TextUse::kStrip : TextUse::kStillOrStrip;
    // No scroll within the frame limit moves a wider strip.
    const std::int64_t widest = static_cast<std::int64_t>(kMostFrames) * options.effect.step;
    TextPieces pieces;
    if (!LayOutText(text, options.text, area, use, widest, pieces, error))
        return false;
    rendered.notes = std::move(pieces.notes);
    if (use == TextUse::kStillOrStrip && pieces.fits) {
        rendered.frames = {Frame{OnDisplay(pieces.still, 0, 0, area), kStillDelay}};
        ApplyDelay(options, rendered.frames);
        return true;
    }
    EffectContent content;
    content.strip = std::move(pieces.strip);
    content.pages = std::move(pieces.pages);
    content.rightToLeft = pieces.rightToLeft;
    EffectFrames made;
    if (!ApplyEffect(content, options.effect, area, GivenDelay(options), made, error))
        return false;
    rendered.frames = std::move(made.frames);
    return true;
}

// A drawing's frames keep their own delays, unless the options give one.
// Under the marquee, its outer ring is the border's.
bool RenderDrawing(const std::vector<Frame>& drawing, const RenderOptions& options, Rendered& rendered,
                   std::string& error) {
    const Area area = AreaOf(options.geometry);
    rendered.frames = drawing;
    for (Frame& frame : rendered.frames)
        frame.pixels = OnDisplay(FromDisplay(frame.pixels, area), 0, 0, area);
    if (Moves(options))
        return EffectOnFrames("the drawing", options, area, rendered, error);
    ApplyDelay(options, rendered.frames);
    return true;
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
        case ItemKind::kGallery:  // its entry's drawing
            if (!RenderDrawing(source.drawing, options, rendered, error))
                return false;
            break;
    }
    if (source.kind != ItemKind::kPause && options.effect.marquee &&
        !AddMarquee(rendered.frames, options.effect.marqueeDelay, error))
        return false;
    ApplyInverse(options, rendered.frames);
    rendered.frames = MergeRepeats(std::move(rendered.frames));
    return true;
}
