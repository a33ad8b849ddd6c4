// The timing an animation of the board carries: GIF's hundredths chosen so
// that every picture starts within 5 ms of its frame, WebP's milliseconds
// exact; long frames split, identical neighbours merged.
#include "board_animation/board_animation.h"

#include <gtest/gtest.h>
#include <vips/vips8>

namespace {

PixelBits Lit(int pixel) {
    PixelBits pixels(kDisplayPixels);
    pixels[static_cast<std::size_t>(pixel)] = true;
    return pixels;
}

// Frames of the given delays, each different from the one before.
std::vector<Frame> Frames(const std::vector<std::uint64_t>& delays) {
    std::vector<Frame> frames;
    for (std::size_t k = 0; k < delays.size(); ++k)
        frames.push_back({Lit(static_cast<int>(k % 700)), delays[k]});
    return frames;
}

TEST(AnimationTimingTest, StartsEveryGifPictureWithinFiveMillisecondsOfItsFrame) {
    // A scroll at 30 pixels a second: 33 or 34 ms a frame, never a whole
    // number of hundredths, and a long stop between.
    std::vector<std::uint64_t> delays = {3000};
    for (int k = 0; k < 300; ++k)
        delays.push_back(k % 3 == 2 ? 34 : 33);
    delays.push_back(1005);
    const std::vector<TimedPicture> pictures = AnimationTiming(Frames(delays), AnimationFormat::kGif);
    ASSERT_EQ(pictures.size(), delays.size());
    std::uint64_t trueStart = 0, start = 0;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        EXPECT_EQ(pictures[k].milliseconds % 10, 0u) << k;
        EXPECT_LE(start > trueStart ? start - trueStart : trueStart - start, 5u) << k;
        start += pictures[k].milliseconds;
        trueStart += delays[k];
    }
    EXPECT_LE(start > trueStart ? start - trueStart : trueStart - start, 5u);
}

TEST(AnimationTimingTest, KeepsWebpMillisecondsExactly) {
    const std::vector<std::uint64_t> delays = {3000, 33, 34, 11, 40};
    const std::vector<TimedPicture> pictures = AnimationTiming(Frames(delays), AnimationFormat::kWebp);
    ASSERT_EQ(pictures.size(), delays.size());
    for (std::size_t k = 0; k < delays.size(); ++k)
        EXPECT_EQ(pictures[k].milliseconds, delays[k]) << k;
    // 10 ms or less players stretch to 100: the frame before shows on.
    const std::vector<TimedPicture> shorter = AnimationTiming(Frames({40, 10, 3, 50}), AnimationFormat::kWebp);
    ASSERT_EQ(shorter.size(), 2u);
    EXPECT_EQ(shorter[0].milliseconds, 53u);
    EXPECT_EQ(shorter[1].milliseconds, 50u);
}

TEST(AnimationTimingTest, MergesSplitsAndLeavesOutWhatAFormatCannotShow) {
    std::vector<Frame> frames = Frames({100, 200});
    frames.push_back(frames[1]);                    // the same again: one picture of 400 ms
    frames.push_back({Lit(5), 0});                  // no time at all: nothing
    frames.push_back({Lit(6), 1000000});            // longer than a GIF delay: two pictures
    frames.push_back({Lit(7), 12});                 // under two hundredths: in a GIF the one before shows on
    frames.push_back({Lit(8), 20000000});           // longer than a WebP delay: two pictures
    const std::vector<TimedPicture> gif = AnimationTiming(frames, AnimationFormat::kGif);
    ASSERT_EQ(gif.size(), 4u + 31u);  // 2,000,000 hundredths in 31 pieces of at most 65,535
    EXPECT_EQ(gif[1].milliseconds, 400u);
    EXPECT_EQ(gif[2].pixels, Lit(6));
    EXPECT_EQ(gif[2].milliseconds + gif[3].milliseconds, 1000010u);  // and the 12 ms left out, rounded
    EXPECT_LE(gif[2].milliseconds, 655350u);
    EXPECT_EQ(gif[4].pixels, Lit(8));
    const std::vector<TimedPicture> webp = AnimationTiming(frames, AnimationFormat::kWebp);
    ASSERT_EQ(webp.size(), 6u);
    EXPECT_EQ(webp[3].milliseconds, 12u);
    EXPECT_EQ(webp[4].milliseconds + webp[5].milliseconds, 20000000u);
    EXPECT_LE(webp[4].milliseconds, 16777215u);
}

// A frame too short for players is still an animation when it is all
// there is: it shows for the shortest time they show.
TEST(AnimationTimingTest, KeepsALoneShortFrame) {
    const std::vector<TimedPicture> gif = AnimationTiming(Frames({4}), AnimationFormat::kGif);
    ASSERT_EQ(gif.size(), 1u);
    EXPECT_EQ(gif[0].milliseconds, 20u);
    const std::vector<TimedPicture> webp = AnimationTiming(Frames({4}), AnimationFormat::kWebp);
    ASSERT_EQ(webp.size(), 1u);
    EXPECT_EQ(webp[0].milliseconds, 11u);
    std::string bytes, error;
    EXPECT_TRUE(EncodeBoardAnimation(Frames({4}), AnimationOptions(), bytes, error)) << error;
    EXPECT_FALSE(EncodeBoardAnimation(Frames({0, 0}), AnimationOptions(), bytes, error));
    EXPECT_EQ(error, "there is nothing to show: every frame lasts 0 ms");
}

// Each LED is drawn from its own pixel, the corners' too: a picture of the
// board decoded again has the lit colour at the centre of exactly the LEDs
// whose pixels are set.
TEST(BoardAnimationTest, DrawsEachLedFromItsOwnPixel) {
    PixelBits pixels(kDisplayPixels);
    for (int index : {0, 47, 720, 767, 5 * 48 + 9})
        pixels[static_cast<std::size_t>(index)] = true;
    AnimationOptions options;
    options.format = AnimationFormat::kWebp;
    options.scale = 4;
    std::string bytes, error;
    ASSERT_TRUE(EncodeBoardAnimation({{pixels, 500}}, options, bytes, error)) << error;
    const vips::VImage board = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    ASSERT_EQ(board.width(), BoardWidth(4));
    for (int row = 0; row < kDisplayHeight; ++row) {
        for (int column = 0; column < kDisplayWidth; ++column) {
            const std::vector<double> colour = board.getpoint(LedCentre(column, 4), LedCentre(row, 4));
            const Rgb wanted = pixels[PixelIndex(row, column)] ? kLitLed : kDarkLed;
            EXPECT_EQ(colour[0], wanted.r) << row << " " << column;
            EXPECT_EQ(colour[1], wanted.g) << row << " " << column;
        }
    }
}

TEST(AnimationTimingTest, RefusesAnAnimationPastItsLimits) {
    std::string bytes, error;
    AnimationOptions options;
    EXPECT_FALSE(EncodeBoardAnimation(Frames(std::vector<std::uint64_t>(10001, 50)), options, bytes, error));
    EXPECT_EQ(error, "the animation would have 10001 frames, over the limit of 10000");
    options.scale = 32;
    EXPECT_FALSE(EncodeBoardAnimation(Frames(std::vector<std::uint64_t>(200, 50)), options, bytes, error));
    EXPECT_EQ(error, "the animation would have 200 frames of 1568 x 544 pixels, over the limit of 100 million "
                     "pixels in all; take a smaller -scale");
}

}  // namespace
