// The road from an item to its frames, on pictures decoded here: delays,
// -inverse, merging, and the notes on a result likely not wanted.
#include "render/render.h"

#include <gtest/gtest.h>

#include "progress/progress.h"

namespace {

// A grey frame, its picture covering columns [left, right) of every row:
// black where `black` says, white elsewhere.
GreyFrame Frame48(int left, int right, const std::function<bool(int, int)>& black, std::uint64_t delay = 0) {
    GreyFrame frame;
    for (int row = 0; row < kDisplayHeight; ++row)
        for (int column = 0; column < kDisplayWidth; ++column) {
            const bool own = column >= left && column < right;
            frame.cover.push_back(own ? 1.0f : 0.0f);
            frame.light.push_back(own && !black(row, column) ? 1.0f : 0.0f);
            frame.picture.push_back(own);
        }
    frame.delay = delay;
    return frame;
}

// Renders `frames` as if decoded from a file, with `options`.
bool RenderFrames(const std::vector<GreyFrame>& frames, const RenderOptions& options, Rendered& rendered,
                  std::string& error) {
    auto loaded = std::make_shared<LoadedPicture>();
    loaded->frames = frames;
    loaded->animated = frames.size() > 1;
    const PictureDecoder decode = [&](const std::string&, const GeometryOptions&,
                                      std::shared_ptr<const LoadedPicture>& picture, std::string&, Progress&) {
        picture = loaded;
        return true;
    };
    RenderSource source;
    source.kind = frames.size() > 1 ? ItemKind::kAnimation : ItemKind::kPicture;
    source.path = "p.png";
    NoProgress quiet;
    return Render(source, options, rendered, quiet, error, decode);
}

std::string NoteOf(const std::vector<GreyFrame>& frames, const RenderOptions& options) {
    Rendered rendered;
    std::string error;
    EXPECT_TRUE(RenderFrames(frames, options, rendered, error)) << error;
    return rendered.notes.empty() ? "" : rendered.notes.front();
}

const auto kNone = [](int, int) { return false; };
const auto kAll = [](int, int) { return true; };

// Under 2% of the display (15 of 768 pixels) or over 85% in every frame,
// or a solid block where the picture was: a note naming what may help.
TEST(RenderTest, NotesAResultLikelyNotWanted) {
    const auto dots = [](int count) {
        return [count](int row, int column) { return row * kDisplayWidth + column < count; };
    };
    RenderOptions dark;
    dark.tone.ink = Ink::kDark;
    RenderOptions fixed = dark;
    fixed.tone.automatic = false;
    fixed.tone.threshold = 0.5;
    RenderOptions dithered = dark;
    dithered.tone.dither = Dither::kAtkinson;
    RenderOptions inverted = dark;
    inverted.inverse = true;
    const struct {
        std::vector<GreyFrame> frames;
        RenderOptions options;
        std::string note;
    } kCases[] = {
        {{Frame48(0, 48, kNone)}, dark, "lights no pixel; -ink light or a -threshold may show it better"},
        {{Frame48(0, 48, dots(15))}, dark, "lights only 15 pixels; -ink light or a -threshold may show it better"},
        {{Frame48(0, 48, dots(1))}, fixed, "lights only 1 pixel; -ink light or another -threshold may show it better"},
        {{Frame48(0, 48, dots(16))}, dark, ""},
        {{Frame48(0, 48, dots(15))}, dithered,
         "lights only 15 pixels; -ink light, another -dither or a -threshold may show it better"},
        {{Frame48(0, 48, [](int, int column) { return column >= 7; })}, dark,
         "lights 85% of the display; -ink light or a -threshold may show it better"},
        {{Frame48(0, 48, [](int, int column) { return column >= 8; })}, dark, ""},  // 83%
        {{Frame48(0, 48, kNone)}, inverted, "lights 100% of the display, the negative -inverse asked for"},
        {{Frame48(16, 32, kAll)}, dark, "lights all of the picture; -ink light or a -threshold may show it better"},
        // An animation: its fullest frame says whether it lights hardly
        // anything, its emptiest whether nearly everything.
        {{Frame48(0, 48, dots(10), 100), Frame48(0, 48, dots(40), 100)}, dark, ""},
        {{Frame48(0, 48, dots(10), 100), Frame48(0, 48, dots(12), 100)}, dark,
         "lights only 12 pixels; -ink light or a -threshold may show it better"},
        {{Frame48(0, 48, kAll, 100), Frame48(0, 48, dots(600), 100)}, dark, ""},
    };
    for (const auto& each : kCases)
        EXPECT_EQ(NoteOf(each.frames, each.options), each.note) << each.note;
}

// A still shows for the still delay unless -delay says; an animation keeps
// its own delays, merging frames that come out alike; -inverse negates.
TEST(RenderTest, TimesMergesAndInvertsAPicturesFrames) {
    RenderOptions options;
    options.tone.ink = Ink::kDark;
    Rendered rendered;
    std::string error;
    const auto half = [](int, int column) { return column < 24; };
    ASSERT_TRUE(RenderFrames({Frame48(0, 48, half)}, options, rendered, error)) << error;
    ASSERT_EQ(rendered.frames.size(), 1u);
    EXPECT_EQ(rendered.frames[0].delay, kStillDelay);
    EXPECT_TRUE(rendered.frames[0].pixels[PixelIndex(0, 0)]);
    EXPECT_FALSE(rendered.frames[0].pixels[PixelIndex(0, 24)]);

    options.delay = 250;
    options.inverse = true;
    ASSERT_TRUE(RenderFrames({Frame48(0, 48, half)}, options, rendered, error)) << error;
    EXPECT_EQ(rendered.frames[0].delay, 250u);
    EXPECT_FALSE(rendered.frames[0].pixels[PixelIndex(0, 0)]);
    EXPECT_TRUE(rendered.frames[0].pixels[PixelIndex(15, 47)]);

    RenderOptions own;
    own.tone.ink = Ink::kDark;
    const auto other = [](int, int column) { return column >= 24; };
    ASSERT_TRUE(RenderFrames({Frame48(0, 48, half, 30), Frame48(0, 48, half, 70), Frame48(0, 48, other, 120)}, own,
                             rendered, error))
        << error;
    ASSERT_EQ(rendered.frames.size(), 2u);
    EXPECT_EQ(rendered.frames[0].delay, 100u);  // the two alike, as one
    EXPECT_EQ(rendered.frames[1].delay, 120u);
}

// A pause is a dark display for its time; a drawing keeps its frames'
// delays, or takes -delay, and -inverse negates it.
TEST(RenderTest, RendersPausesAndDrawings) {
    NoProgress quiet;
    std::string error;
    Rendered rendered;
    RenderSource pause;
    pause.kind = ItemKind::kPause;
    pause.pause = 700;
    ASSERT_TRUE(Render(pause, RenderOptions(), rendered, quiet, error)) << error;
    ASSERT_EQ(rendered.frames.size(), 1u);
    EXPECT_EQ(rendered.frames[0].pixels.count(), 0u);
    EXPECT_EQ(rendered.frames[0].delay, 700u);

    RenderSource drawing;
    drawing.kind = ItemKind::kDrawing;
    PixelBits dot(kDisplayPixels);
    dot[PixelIndex(3, 40)] = true;
    drawing.drawing = {Frame{dot, 120}, Frame{PixelBits(kDisplayPixels), 80}};
    ASSERT_TRUE(Render(drawing, RenderOptions(), rendered, quiet, error)) << error;
    ASSERT_EQ(rendered.frames.size(), 2u);
    EXPECT_EQ(rendered.frames[0].pixels, dot);
    EXPECT_EQ(rendered.frames[0].delay, 120u);
    EXPECT_EQ(rendered.frames[1].delay, 80u);

    RenderOptions options;
    options.delay = 500;
    options.inverse = true;
    ASSERT_TRUE(Render(drawing, options, rendered, quiet, error)) << error;
    ASSERT_EQ(rendered.frames.size(), 2u);
    EXPECT_EQ(rendered.frames[0].pixels.count(), kDisplayPixels - 1);
    EXPECT_FALSE(rendered.frames[0].pixels[PixelIndex(3, 40)]);
    EXPECT_EQ(rendered.frames[1].delay, 500u);
}

// An effect needs a still: an animation is refused in one sentence naming
// its file; a text too wide scrolls.
TEST(RenderTest, PutsEffectsOnStillsOnly) {
    RenderOptions options;
    options.effect.effect = Effect::kWipe;
    Rendered rendered;
    std::string error;
    EXPECT_FALSE(RenderFrames({Frame48(0, 48, kAll, 100), Frame48(0, 48, kNone, 100)}, options, rendered, error));
    EXPECT_EQ(error.rfind("-effect wipe needs a still, and p.png", 0), 0u) << error;

    RenderSource text;
    text.kind = ItemKind::kText;
    text.text = "a text far too long for one display";
    NoProgress quiet;
    ASSERT_TRUE(Render(text, RenderOptions(), rendered, quiet, error)) << error;
    EXPECT_GT(rendered.frames.size(), 48u);
    EXPECT_EQ(rendered.frames.front().pixels.count(), 0u);  // it comes in from beyond the edge
}

}  // namespace
