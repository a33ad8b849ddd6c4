// How grey frames become lit and dark pixels: the threshold the picture
// itself gives, and the three dithers, on the picture's own pixels only.
#include "tone/tone.h"

#include <gtest/gtest.h>

namespace {

GreyFrame Uniform(float ink, int firstColumn = 0, int lastColumn = 47) {
    GreyFrame frame;
    for (int row = 0; row < kDisplayHeight; ++row) {
        for (int column = 0; column < kDisplayWidth; ++column) {
            const bool own = column >= firstColumn && column <= lastColumn;
            frame.light.push_back(own ? 1.0f - ink : 0.0f);  // dark ink: the lack of light
            frame.cover.push_back(own ? 1.0f : 0.0f);
            frame.picture.push_back(own);
        }
    }
    return frame;
}

// One frame toned on its own, the dark side as ink.
PixelBits ToneOne(const GreyFrame& frame, ToneOptions options) {
    options.ink = Ink::kDark;
    return ToneFrames({frame}, options).frames.at(0);
}

TEST(OtsuThresholdTest, SplitsBetweenTheClasses) {
    EXPECT_DOUBLE_EQ(OtsuThreshold({0.25f, 0.25f, 0.75f}), 0.5);
    EXPECT_DOUBLE_EQ(OtsuThreshold({0.5f, 0.5f, 0.5f}), 0.5);
    EXPECT_DOUBLE_EQ(OtsuThreshold({}), 0.5);
    // Adjacent values still split between them.
    EXPECT_FLOAT_EQ(static_cast<float>(OtsuThreshold({0.5f, 0.5f, 0.503f})), 0.5015f);
    // Two tight groups far apart, with a stray value near the lower one.
    const double split = OtsuThreshold({0.1f, 0.1f, 0.12f, 0.2f, 0.9f, 0.92f, 0.9f});
    EXPECT_GT(split, 0.2);
    EXPECT_LT(split, 0.9);
}

// A shape on transparency: rows 4 to 11, columns 8 to 39, of tone
// `shapeTone`, covering `cover` of each pixel; inside it the `inner` box of
// tone `innerTone` (light premultiplied by cover, as the loader gives it).
struct Box { int top, left, bottom, right; };

GreyFrame ShapeOnTransparency(float shapeTone, Box inner, float innerTone, float cover) {
    GreyFrame frame;
    for (int row = 0; row < kDisplayHeight; ++row)
        for (int column = 0; column < kDisplayWidth; ++column) {
            const bool shape = row >= 4 && row < 12 && column >= 8 && column < 40;
            const bool in = row >= inner.top && row <= inner.bottom && column >= inner.left && column <= inner.right;
            frame.cover.push_back(shape ? cover : 0.0f);
            frame.light.push_back(shape ? cover * (in ? innerTone : shapeTone) : 0.0f);
            frame.picture.push_back(true);
        }
    return frame;
}

std::size_t LitIn(const PixelBits& pixels, Box box) {
    std::size_t lit = 0;
    for (int row = box.top; row <= box.bottom; ++row)
        for (int column = box.left; column <= box.right; ++column)
            lit += pixels[PixelIndex(row, column)];
    return lit;
}

// On transparency every tone of the shape lights, whatever its colours
// (two snakes, a folder's two panels); a much smaller group inside it is
// its detail and stays dark (a face's eyes, a badge's letters), judged by
// each pixel's own colour, its light divided by its cover.
TEST(ChooseInkTest, LightsAShapeOnTransparencyInAllItsTonesButTheDetailInside) {
    const Box kShape{4, 8, 11, 39}, kEye{6, 12, 9, 19}, kHalf{4, 24, 11, 39}, kRim{4, 8, 4, 39};
    const struct {
        float shapeTone;
        Box inner;
        float innerTone;
        float cover;
        std::size_t innerLit;  // of the inner box's pixels
    } kCases[] = {
        {1.0f, kEye, 0.0f, 1.0f, 0},     // white face, black eye
        {0.0f, kEye, 1.0f, 1.0f, 0},     // black face, white eye
        {1.0f, kEye, 0.0f, 0.6f, 0},     // a translucent white face still has its eye
        {0.05f, kHalf, 0.6f, 1.0f, 128}, // two panels of about the same size: both light
        {1.0f, kRim, 0.0f, 1.0f, 32},    // a dark rim is part of the shape, not its detail
        {1.0f, kEye, 1.0f, 0.15f, 32},   // a faint shape of one tone lights whole
    };
    for (const auto& each : kCases) {
        const GreyFrame frame = ShapeOnTransparency(each.shapeTone, each.inner, each.innerTone, each.cover);
        const TonedFrames toned = ToneFrames({frame}, ToneOptions());
        EXPECT_EQ(toned.ink, Ink::kShape);
        const PixelBits& pixels = toned.frames.at(0);
        const std::size_t innerPixels = static_cast<std::size_t>((each.inner.bottom - each.inner.top + 1) *
                                                                 (each.inner.right - each.inner.left + 1));
        EXPECT_EQ(LitIn(pixels, each.inner), each.innerLit) << each.shapeTone << " " << each.cover;
        EXPECT_EQ(LitIn(pixels, kShape), 256 - innerPixels + each.innerLit) << each.shapeTone << " " << each.cover;
        EXPECT_EQ(pixels.count(), LitIn(pixels, kShape));  // nothing on the transparency
    }
}

TEST(ToneFrameTest, ThresholdsOnlyThePicturesOwnPixels) {
    // A plain grey is one class: lit when more dark than light.
    ToneOptions options;
    EXPECT_EQ(ToneOne(Uniform(0.25f, 8, 15), options).count(), 0u);
    EXPECT_EQ(ToneOne(Uniform(0.75f, 8, 15), options).count(), 8u * 16u);
    options.automatic = false;
    options.threshold = 0.25;
    EXPECT_EQ(ToneOne(Uniform(0.25f, 8, 15), options).count(), 0u);  // lit only above it
    options.threshold = 0.24;
    EXPECT_EQ(ToneOne(Uniform(0.25f, 8, 15), options).count(), 8u * 16u);
}

TEST(ToneFrameTest, DithersAHalfGreyToHalfTheOwnPixels) {
    for (Dither dither : {Dither::kFloydSteinberg, Dither::kAtkinson, Dither::kBayer}) {
        ToneOptions options;
        options.dither = dither;
        const PixelBits pixels = ToneOne(Uniform(0.5f, 16, 31), options);
        std::size_t outside = 0;
        for (int row = 0; row < kDisplayHeight; ++row)
            for (int column = 0; column < kDisplayWidth; ++column)
                outside += (column < 16 || column > 31) && pixels[PixelIndex(row, column)];
        EXPECT_EQ(outside, 0u);
        EXPECT_NEAR(static_cast<double>(pixels.count()), 128.0, 12.0);
    }
}

// Floyd and Steinberg's weights, worked out here: 7/16 to the right, then
// 3/16, 5/16 and 1/16 to the row below, left to right, top to bottom.
PixelBits FloydSteinbergByHand(const GreyFrame& frame) {
    std::vector<double> value(kDisplayPixels);
    for (std::size_t i = 0; i < kDisplayPixels; ++i)
        value[i] = frame.cover[i] - frame.light[i];
    PixelBits pixels(kDisplayPixels);
    const struct { int dx, dy; double share; } kSpreads[] = {{1, 0, 7 / 16.0}, {-1, 1, 3 / 16.0},
                                                             {0, 1, 5 / 16.0}, {1, 1, 1 / 16.0}};
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 48; ++column) {
            const std::size_t at = PixelIndex(row, column);
            pixels[at] = value[at] > 0.5;
            const double error = value[at] - (pixels[at] ? 1.0 : 0.0);
            for (const auto& spread : kSpreads) {
                const int r = row + spread.dy, c = column + spread.dx;
                if (r < 16 && c >= 0 && c < 48)
                    value[PixelIndex(r, c)] += error * spread.share;
            }
        }
    return pixels;
}

TEST(ToneFrameTest, DithersARampWithFloydAndSteinbergsWeights) {
    GreyFrame ramp = Uniform(0);
    for (int row = 0; row < kDisplayHeight; ++row)
        for (int column = 0; column < kDisplayWidth; ++column)
            ramp.light[PixelIndex(row, column)] = 1.0f - static_cast<float>(column * 16 + row) / 767.0f;
    ToneOptions options;
    options.dither = Dither::kFloydSteinberg;
    const PixelBits dithered = ToneOne(ramp, options);
    EXPECT_EQ(dithered, FloydSteinbergByHand(ramp));
    EXPECT_NEAR(static_cast<double>(dithered.count()), 384.0, 8.0);
}

// At a fifth grey, the 4 x 4 matrix lights the 3 cells whose thresholds lie
// below it (0, 1 and 2 of 16): not where the matrix turned would put them.
TEST(ToneFrameTest, DithersWithTheBayerMatrixTheRightWayRound) {
    ToneOptions options;
    options.dither = Dither::kBayer;
    const PixelBits dithered = ToneOne(Uniform(0.2f), options);
    for (int row = 0; row < kDisplayHeight; ++row)
        for (int column = 0; column < kDisplayWidth; ++column) {
            const bool expected = (row % 4 == 0 && column % 4 == 0) || (row % 4 == 2 && column % 4 == 2) ||
                                  (row % 4 == 0 && column % 4 == 2);
            EXPECT_EQ(dithered[PixelIndex(row, column)], expected) << row << ", " << column;
        }
}

}  // namespace
