// The effects' frames against their rules, on small fixtures: a 10 x 6
// block, lopsided so that a flip would show, and pages of a text.
#include "effects/effects.h"

#include <gtest/gtest.h>

namespace {

// A 10 x 6 block at columns 5 to 14, rows 3 to 8, with a notch in its
// top-right corner.
Bitmap Block() {
    Bitmap page(48, 16);
    for (int y = 3; y < 9; ++y)
        for (int x = 5; x < 15; ++x)
            if (!(y == 3 && x == 14))
                page.Set(x, y);
    return page;
}

EffectContent Still(const Bitmap& page) {
    EffectContent content;
    content.pages = {page};
    content.strip = StripOf(page);
    return content;
}

EffectOptions With(Effect effect, int step = 1) {
    EffectOptions options;
    options.effect = effect;
    options.step = step;
    return options;
}

EffectFrames Made(const EffectContent& content, const EffectOptions& options, const Area& area = kWholeDisplay) {
    EffectFrames made;
    std::string error;
    EXPECT_TRUE(ApplyEffect(content, options, area, nullptr, made, error)) << error;
    return made;
}

// The page moved right by `dx` and down by `dy`.
PixelBits Shifted(const Bitmap& page, int dx, int dy, const Area& area = kWholeDisplay) {
    return OnDisplay(page, dx, dy, area);
}

std::uint64_t Total(const std::vector<Frame>& frames) {
    std::uint64_t total = 0;
    for (const Frame& frame : frames)
        total += frame.delay;
    return total;
}

TEST(EffectTest, ScrollsLeftAStillsColumnsAndRightTheSameBackwards) {
    const Bitmap page = Block();
    const Bitmap strip = StripOf(page);
    ASSERT_EQ(strip.width, 10);
    // From just beyond the right edge to the last column at column 0: the
    // strip moved by these many pixels, worked out by hand.
    std::vector<int> byOne(57);
    for (int k = 0; k < 57; ++k)
        byOne[static_cast<std::size_t>(k)] = k;
    byOne.push_back(57);
    const std::pair<int, std::vector<int>> cases[] = {
        {1, byOne},
        {3, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 48, 51, 54, 57}},
        {7, {0, 7, 14, 21, 28, 35, 42, 49, 56, 57}},
    };
    for (const auto& [step, offsets] : cases) {
        SCOPED_TRACE(step);
        const EffectFrames left = Made(Still(page), With(Effect::kScrollLeft, step));
        ASSERT_EQ(left.frames.size(), offsets.size());
        for (std::size_t k = 0; k < offsets.size(); ++k) {
            EXPECT_EQ(left.frames[k].pixels, Shifted(strip, 48 - offsets[k], 0)) << k;
            const int next = k + 1 < offsets.size() ? offsets[k + 1] : offsets[k] + step;
            EXPECT_EQ(left.frames[k].delay, static_cast<std::uint64_t>(40 * (next - offsets[k]))) << k;
        }
        const EffectFrames right = Made(Still(page), With(Effect::kScrollRight, step));
        ASSERT_EQ(right.frames.size(), left.frames.size());
        for (std::size_t k = 0; k < left.frames.size(); ++k) {
            EXPECT_EQ(right.frames[k].pixels, left.frames[left.frames.size() - 1 - k].pixels) << k;
            EXPECT_EQ(right.frames[k].delay, left.frames[left.frames.size() - 1 - k].delay) << k;
        }
    }
}

// Up: a dark frame, then shifts by multiples of the step from where the
// top row first shows to where the bottom row last does, resting at 0.
TEST(EffectTest, ScrollsUpThroughStandingInPlaceAndDownTheSameBackwards) {
    const Bitmap page = Block();  // ink in rows 3 to 8
    for (const int step : {1, 5}) {
        SCOPED_TRACE(step);
        EffectOptions options = With(Effect::kScrollUp, step);
        const EffectFrames up = Made(Still(page), options);
        std::vector<int> shifts;
        for (int shift = 12 / step * step; shift >= -8; shift -= step)
            shifts.push_back(shift);
        ASSERT_EQ(up.frames.size(), shifts.size() + 1);
        EXPECT_TRUE(up.frames[0].pixels.none());
        for (std::size_t k = 0; k < shifts.size(); ++k) {
            EXPECT_EQ(up.frames[k + 1].pixels, Shifted(page, 0, shifts[k])) << shifts[k];
            const std::uint64_t held = shifts[k] == 0 ? 1000 : 0;  // the resting hold by default
            EXPECT_EQ(up.frames[k + 1].delay, 40u * static_cast<std::uint64_t>(step) + held) << shifts[k];
        }
        options.effect = Effect::kScrollDown;
        const EffectFrames down = Made(Still(page), options);
        ASSERT_EQ(down.frames.size(), up.frames.size());
        for (std::size_t k = 0; k < up.frames.size(); ++k) {
            EXPECT_EQ(down.frames[k].pixels, up.frames[up.frames.size() - 1 - k].pixels) << k;
            EXPECT_EQ(down.frames[k].delay, up.frames[up.frames.size() - 1 - k].delay) << k;
        }
    }
}

// A page wider than the display comes up at its start, scrolls left to its
// end, resting at both, and leaves from there.
TEST(EffectTest, ScrollsAWordWiderThanThePageAcrossItWhileInPlace) {
    Bitmap wide(60, 16);
    for (int x = 0; x < 60; ++x)
        wide.Set(x, 8 + x % 2);
    EffectContent content;
    content.pages = {wide};
    EffectOptions options = With(Effect::kScrollUp, 5);
    options.hold = 300;
    options.holdGiven = true;
    const EffectFrames up = Made(content, options);
    // Dark; coming up 5 rows (ink in rows 8 and 9); in place from 0 to -12
    // (its end at the right edge), 5 pixels a step and then 2; leaving 5 up.
    std::vector<std::pair<int, int>> places = {{0, 5}, {0, 0}, {-5, 0}, {-10, 0}, {-12, 0}, {-12, -5}};
    ASSERT_EQ(up.frames.size(), places.size() + 1);
    for (std::size_t k = 0; k < places.size(); ++k)
        EXPECT_EQ(up.frames[k + 1].pixels, Shifted(wide, places[k].first, places[k].second)) << k;
    EXPECT_EQ(up.frames[2].delay, 200u + 300u);  // resting at its start
    EXPECT_EQ(up.frames[4].delay, 80u);          // the last, shorter step: 2 pixels
    EXPECT_EQ(up.frames[5].delay, 200u + 300u);  // resting at its end
    EXPECT_EQ(up.frames[6].delay, 200u);
    EXPECT_EQ(up.stops, (std::vector<std::size_t>{2, 5}));
    options.effect = Effect::kScrollDown;
    const EffectFrames down = Made(content, options);
    ASSERT_EQ(down.frames.size(), up.frames.size());
    for (std::size_t k = 0; k < up.frames.size(); ++k)
        EXPECT_EQ(down.frames[k].pixels, up.frames[up.frames.size() - 1 - k].pixels) << k;
}

TEST(EffectTest, BlinksOnAndOffItsCount) {
    EffectOptions options = With(Effect::kBlink);
    options.blinkOn = 300;
    options.blinkOff = 200;
    options.blinks = 2;
    const Bitmap page = Block();
    const EffectFrames blink = Made(Still(page), options);
    ASSERT_EQ(blink.frames.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(blink.frames[k].pixels, k % 2 == 0 ? Shifted(page, 0, 0) : PixelBits(kDisplayPixels)) << k;
        EXPECT_EQ(blink.frames[k].delay, k % 2 == 0 ? 300u : 200u) << k;
    }
}

// Wipe: from the page's first column of ink, frame k shows the columns
// left of it plus k times the step, until all of it shows; laser: a lit
// column at the edge, across the whole display to its last column, the
// page left of it, then the page.
TEST(EffectTest, WipesAndLasersFromTheLeft) {
    const Bitmap page = Block();  // ink in columns 5 to 14
    const auto leftOf = [&](int edge, int beam) {
        Bitmap part(48, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 48; ++x)
                if (x == beam || (x < edge && page.Lit(x, y)))
                    part.Set(x, y);
        return Shifted(part, 0, 0);
    };
    const EffectFrames wipe = Made(Still(page), With(Effect::kWipe, 4));
    ASSERT_EQ(wipe.frames.size(), 4u);  // edges 5, 9, 13, 17
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(wipe.frames[k].pixels, leftOf(5 + 4 * static_cast<int>(k), -1)) << k;
        EXPECT_EQ(wipe.frames[k].delay, k == 3 ? 160u + 1000u : 160u) << k;
    }
    const EffectFrames laser = Made(Still(page), With(Effect::kLaser, 10));
    ASSERT_EQ(laser.frames.size(), 6u);  // beams at 0, 10, 20, 30, 40; then the page
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_EQ(laser.frames[k].pixels, leftOf(10 * static_cast<int>(k), 10 * static_cast<int>(k))) << k;
    EXPECT_EQ(laser.frames[5].pixels, Shifted(page, 0, 0));
    EXPECT_EQ(laser.frames[5].delay, 400u + 1000u);
    const EffectFrames fine = Made(Still(page), With(Effect::kLaser, 1));
    ASSERT_EQ(fine.frames.size(), 49u);  // beams at 0 to 47; then the page
    EXPECT_EQ(fine.frames[47].pixels, leftOf(47, 47));
}

// Snow: every lit pixel comes down its own column, never below its place,
// the lowest row landing first; the last frame is the page.
TEST(EffectTest, LetsSnowFallIntoPlaceLowestRowsFirst) {
    const Bitmap page = Block();
    for (const int step : {1, 3}) {
        SCOPED_TRACE(step);
        const EffectFrames snow = Made(Still(page), With(Effect::kSnow, step));
        ASSERT_GT(snow.frames.size(), 3u);
        EXPECT_TRUE(snow.frames.front().pixels.none());
        EXPECT_EQ(snow.frames.back().pixels, Shifted(page, 0, 0));
        EXPECT_EQ(snow.frames.back().delay, 40u * static_cast<std::uint64_t>(step) + 1000u);
        std::vector<int> landed(16, -1);  // the frame from which each row stays in place
        for (std::size_t k = 0; k < snow.frames.size(); ++k) {
            const PixelBits& pixels = snow.frames[k].pixels;
            for (int column = 0; column < 48; ++column) {
                int lowestPlace = -1, count = 0, placed = 0;
                for (int row = 0; row < 16; ++row) {
                    lowestPlace = page.Lit(column, row) ? row : lowestPlace;
                    placed += page.Lit(column, row) ? 1 : 0;
                }
                for (int row = 0; row < 16; ++row) {
                    if (!pixels[PixelIndex(row, column)])
                        continue;
                    ++count;
                    EXPECT_LE(row, lowestPlace) << "frame " << k << " column " << column;
                }
                EXPECT_LE(count, placed) << "frame " << k << " column " << column;
            }
        }
        for (int row = 3; row < 9; ++row) {
            for (std::size_t k = snow.frames.size(); k-- > 0;) {
                bool inPlace = true;
                for (int column = 5; column < 15; ++column)
                    inPlace = inPlace && snow.frames[k].pixels[PixelIndex(row, column)] == page.Lit(column, row);
                if (!inPlace)
                    break;
                landed[static_cast<std::size_t>(row)] = static_cast<int>(k);
            }
        }
        for (int row = 3; row < 8; ++row)
            EXPECT_GT(landed[static_cast<std::size_t>(row)], landed[static_cast<std::size_t>(row) + 1]) << row;
    }
}

// The border: pixel i of the ring, clockwise from the top-left, is lit in
// frame k when (i - k) mod 4 < 2; each frame change falls on its steps.
TEST(EffectTest, RunsTheMarqueeRoundTheContent) {
    const std::vector<std::size_t> ring = OuterRing();
    ASSERT_EQ(ring.size(), 124u);
    EXPECT_EQ(ring[0], PixelIndex(0, 0));
    EXPECT_EQ(ring[47], PixelIndex(0, 47));
    EXPECT_EQ(ring[48], PixelIndex(1, 47));
    EXPECT_EQ(ring[63], PixelIndex(15, 46));
    EXPECT_EQ(ring[123], PixelIndex(1, 0));

    PixelBits content(kDisplayPixels), other(kDisplayPixels);
    content[PixelIndex(5, 5)] = true;
    other[PixelIndex(6, 6)] = true;
    // What moves keeps its own times: frames at 0, 240 and 360 ms, the
    // border stepping at 100, 200 and 300; each change starts a frame.
    std::vector<Frame> frames = {{content, 240}, {other, 120}, {content, 30}};
    std::string error;
    ASSERT_TRUE(AddMarquee(frames, 100, error)) << error;
    const std::uint64_t delays[] = {100, 100, 40, 60, 60, 30};
    const std::uint64_t steps[] = {0, 1, 2, 2, 3, 3};
    const bool showsOther[] = {false, false, false, true, true, false};
    ASSERT_EQ(frames.size(), 6u);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].delay, delays[k]) << k;
        for (std::size_t i = 0; i < ring.size(); ++i)
            EXPECT_EQ(frames[k].pixels[ring[i]], (i + 4 * 124 - steps[k]) % 4 < 2) << k << " " << i;
        EXPECT_EQ(frames[k].pixels[PixelIndex(5, 5)], !showsOther[k]) << k;
        EXPECT_EQ(frames[k].pixels[PixelIndex(6, 6)], showsOther[k]) << k;
    }
    // A still shows whole turns of four steps, however short: its loop has
    // no seam.
    for (const auto& [time, turns] : {std::make_pair(1000u, 3u), std::make_pair(40u, 1u), std::make_pair(600u, 2u)}) {
        std::vector<Frame> still = {{content, time}};
        ASSERT_TRUE(AddMarquee(still, 100, error)) << error;
        ASSERT_EQ(still.size(), 4u * turns) << time;
        for (std::size_t k = 0; k < still.size(); ++k) {
            EXPECT_EQ(still[k].delay, 100u);
            EXPECT_EQ(still[k].pixels[ring[k % 4]], true) << k;
            EXPECT_EQ(still[k].pixels[ring[(k + 2) % 4]], false) << k;
        }
    }
    std::vector<Frame> long_still = {{content, 20000000}};
    EXPECT_FALSE(AddMarquee(long_still, 100, error));
    EXPECT_EQ(error, "-marquee would make 200000 frames (one each 100 ms), over the limit of 10000; take a longer "
                     "-marquee-delay");
}

// Inside the marquee the effect works in the 46 x 14 within.
TEST(EffectTest, WorksInsideTheBorder) {
    Bitmap page(46, 14);
    page.Set(0, 0);
    page.Set(45, 13);
    const EffectFrames up = Made(Still(page), With(Effect::kScrollUp, 13), kInsideBorder);
    // Ink in rows 0 and 13 of the 14: shifts 13, 0, -13.
    ASSERT_EQ(up.frames.size(), 4u);
    PixelBits placed(kDisplayPixels);
    placed[PixelIndex(1, 1)] = placed[PixelIndex(14, 46)] = true;
    EXPECT_EQ(up.frames[2].pixels, placed);
    PixelBits entering(kDisplayPixels);
    entering[PixelIndex(14, 1)] = true;
    EXPECT_EQ(up.frames[1].pixels, entering);
}

TEST(EffectTest, RefusesMoreFramesThanTheLimit) {
    Bitmap page(48, 16);
    page.Set(0, 0);
    EffectOptions options = With(Effect::kBlink);
    options.blinks = 5000;
    EffectContent content;
    content.pages = {page};
    EffectFrames made;
    std::string error;
    EXPECT_TRUE(ApplyEffect(content, options, kWholeDisplay, nullptr, made, error));  // exactly the limit
    EXPECT_EQ(made.frames.size(), 10000u);
    content.pages = std::vector<Bitmap>(2, page);
    EXPECT_FALSE(ApplyEffect(content, options, kWholeDisplay, nullptr, made, error));
    EXPECT_EQ(error, "-effect blink would make 20000 frames, over the limit of 10000; take fewer -blinks or a "
                     "shorter text");
    const Bitmap wide(49, 16);
    content.pages = {wide};
    EXPECT_FALSE(ApplyEffect(content, With(Effect::kWipe), kWholeDisplay, nullptr, made, error));
    EXPECT_EQ(error, "-effect wipe: a word is 49 pixels wide, wider than the display (scroll-left or scroll-up show it)");
}

// The timing: a given delay replaces the speed's, each step; the whole
// adds up to the sum of the delays.
TEST(EffectTest, TimesEachStepByTheSpeedOrTheDelayGiven) {
    EffectOptions options = With(Effect::kWipe, 1);
    options.speed = 30;
    const EffectFrames wipe = Made(Still(Block()), options);
    EXPECT_EQ(Total(wipe.frames), 1000u + (11 * 1000 + 15) / 30);  // 11 columns at 30 a second, and the hold
    const std::uint64_t delay = 70;
    EffectFrames timed;
    std::string error;
    ASSERT_TRUE(ApplyEffect(Still(Block()), With(Effect::kWipe, 1), kWholeDisplay, &delay, timed, error));
    for (std::size_t k = 0; k + 1 < timed.frames.size(); ++k)
        EXPECT_EQ(timed.frames[k].delay, 70u);
}

}  // namespace
