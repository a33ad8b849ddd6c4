// Unit tests of the steps of gtbmake that need no picture library: where a
// picture goes on the display, how grey becomes lit and dark, how frames
// are settled, and how a text is wrapped.
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "display_file/display_file.h"
#include "text_layout/wrap.h"
#include "fit/fit.h"
#include "frames/frames.h"
#include "tone/tone.h"

namespace {

struct PlaceCase {
    int width, height;
    FitMode mode;
    Placement expected;
};

TEST(PlaceOnDisplayTest, ScalesAndCentresInEachMode) {
    const PlaceCase cases[] = {
        {48, 16, FitMode::kContain, {48, 16, 0, 0}},
        {480, 160, FitMode::kContain, {48, 16, 0, 0}},
        {96, 16, FitMode::kContain, {48, 8, 0, 4}},
        {16, 16, FitMode::kContain, {16, 16, 16, 0}},
        {6000, 4000, FitMode::kContain, {24, 16, 12, 0}},
        {1, 1, FitMode::kContain, {16, 16, 16, 0}},
        {1000, 1, FitMode::kContain, {48, 1, 0, 7}},  // never thinner than a pixel
        {25, 16, FitMode::kContain, {25, 16, 11, 0}},  // an odd gap leans left
        {96, 16, FitMode::kCover, {96, 16, -24, 0}},
        {16, 16, FitMode::kCover, {48, 48, 0, -16}},
        {49, 16, FitMode::kCover, {49, 16, -1, 0}},   // an odd excess is cut on the left
        {10, 100, FitMode::kStretch, {48, 16, 0, 0}},
        {24, 8, FitMode::kNone, {24, 8, 12, 4}},
        {100, 30, FitMode::kNone, {100, 30, -26, -7}},
    };
    for (const PlaceCase& c : cases) {
        const Placement placement = PlaceOnDisplay(c.width, c.height, c.mode);
        EXPECT_EQ(placement.width, c.expected.width) << c.width << "x" << c.height;
        EXPECT_EQ(placement.height, c.expected.height) << c.width << "x" << c.height;
        EXPECT_EQ(placement.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(placement.top, c.expected.top) << c.width << "x" << c.height;
    }
}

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

Frame FrameOf(int litPixel, std::uint64_t delay) {
    Frame frame;
    frame.pixels.resize(kDisplayPixels);
    frame.pixels.set(static_cast<std::size_t>(litPixel));
    frame.delay = delay;
    return frame;
}

TEST(MergeRepeatsTest, JoinsOnlyNeighboursThatLookTheSame) {
    const std::vector<Frame> merged = MergeRepeats(
        {FrameOf(1, 100), FrameOf(1, 250), FrameOf(2, 70), FrameOf(1, 5), FrameOf(1, 18446744073709551615u)});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].delay, 350u);
    EXPECT_EQ(merged[1].delay, 70u);
    EXPECT_EQ(merged[2].delay, 18446744073709551615u);  // the longest a display file holds
}

// The plain dynamic programme over every split, which the wrapping must
// agree with, ties included: widest[k][i] is the narrowest widest line of
// the first i words on k lines, and the first split that reaches it wins.
std::vector<std::size_t> WrapByEverySplit(const std::vector<std::int64_t>& widths, std::int64_t space,
                                          std::size_t count) {
    const std::size_t n = widths.size(), lines = std::min(count, n);
    if (lines <= 1)
        return {0};
    auto width = [&](std::size_t from, std::size_t to) {
        std::int64_t sum = space * static_cast<std::int64_t>(to - from - 1);
        for (std::size_t i = from; i < to; ++i)
            sum += widths[i];
        return sum;
    };
    const std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    std::vector<std::vector<std::int64_t>> widest(lines + 1, std::vector<std::int64_t>(n + 1, kNone));
    std::vector<std::vector<std::size_t>> start(lines + 1, std::vector<std::size_t>(n + 1, 0));
    widest[0][0] = 0;
    for (std::size_t k = 1; k <= lines; ++k)
        for (std::size_t i = k; i <= n; ++i)
            for (std::size_t j = k - 1; j < i; ++j)
                if (widest[k - 1][j] != kNone && std::max(widest[k - 1][j], width(j, i)) < widest[k][i]) {
                    widest[k][i] = std::max(widest[k - 1][j], width(j, i));
                    start[k][i] = j;
                }
    std::vector<std::size_t> starts(lines);
    for (std::size_t k = lines, i = n; k > 0; i = start[k][i], --k)
        starts[k - 1] = start[k][i];
    return starts;
}

TEST(WrapWordsTest, MakesTheWidestLineNarrowestAsEverySplitWould) {
    std::mt19937 random(16);
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<std::int64_t> widths(random() % 14 + 1);
        for (std::int64_t& width : widths)
            width = static_cast<std::int64_t>(random() % (trial % 3 == 0 ? 3 : 40)) + 1;  // ties, often
        const std::int64_t space = static_cast<std::int64_t>(random() % 6);
        const std::size_t count = random() % 17 + 1;
        ASSERT_EQ(WrapWords(widths, space, count), WrapByEverySplit(widths, space, count))
            << "trial " << trial;
    }
}

TEST(WrapWordsTest, WrapsManyWordsQuickly) {
    const std::vector<std::int64_t> widths(65535, 10);
    const std::vector<std::size_t> starts = WrapWords(widths, 5, 16);
    ASSERT_EQ(starts.size(), 16u);
    EXPECT_EQ(starts[1], 4095u);  // 65,535 words: the first line has one fewer than the others
    EXPECT_EQ(starts[15], 61439u);
}

}  // namespace
