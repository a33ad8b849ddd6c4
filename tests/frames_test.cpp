// How frames are settled: neighbours that look the same merged, delays
// added up to what a display file holds.
#include "frames/frames.h"

#include <gtest/gtest.h>

namespace {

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

// Delays add up to the most a count holds, and no further.
TEST(TotalDelayTest, StopsAtTheLargestCount) {
    const std::uint64_t most = 18446744073709551615u;
    EXPECT_EQ(AddDelays(most - 5, 3), most - 2);
    EXPECT_EQ(AddDelays(most - 5, 9), most);
    EXPECT_EQ(TotalDelay({FrameOf(1, most - 1), FrameOf(2, 1), FrameOf(3, 7)}), most);
    EXPECT_EQ(TotalDelay({FrameOf(1, 40), FrameOf(2, 2)}), 42u);
}

// Each frame's delay for a clip decoded one frame after another, frames
// at `times` µs and the clip ending at `end`: 0 for one dropped.
std::vector<std::uint64_t> Picked(const ClipSpan& span, const std::vector<std::int64_t>& times, std::int64_t end) {
    FramePicker picker(span);
    std::vector<std::uint64_t> delays;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const std::uint64_t delay = picker.Next(times[i]);
        if (i > 0)
            delays.push_back(delay);
    }
    delays.push_back(picker.End(end));
    return delays;
}

using Delays = std::vector<std::uint64_t>;

// Each frame shows until the next one's time, rounded so that the whole
// lasts the clip's time; a part of the clip starts and stops where asked,
// mid-frame; a cap on the rate keeps the frame showing at each tick.
TEST(FramePickerTest, ChoosesFramesByTheirTimes) {
    const ClipSpan whole;
    EXPECT_EQ(Picked(whole, {0, 10000, 250000, 260000}, 1000000), (Delays{10, 240, 10, 740}));  // uneven
    EXPECT_EQ(Picked(whole, {0, 33333, 66667}, 100000), (Delays{33, 34, 33}));              // carried
    EXPECT_EQ(Picked(whole, {0, 200, 33333}, 66667), (Delays{0, 33, 34}));  // under half a ms: its time carries

    ClipSpan part;
    part.start = 50000;
    part.end = 130000;
    EXPECT_EQ(Picked(part, {0, 40000, 80000, 120000}, 160000), (Delays{0, 30, 40, 10}));

    ClipSpan capped;
    capped.rate = 25;
    std::vector<std::int64_t> thirty;
    for (int k = 0; k < 6; ++k)
        thirty.push_back(k * 1000000LL / 30 + (k % 3 == 2 ? 1 : 0));  // 0, 33333, 66667, 100000 ...
    EXPECT_EQ(Picked(capped, thirty, 200000), (Delays{40, 40, 40, 40, 40, 0}));
    // Under a cap, a frame shows from the first tick on it.
    EXPECT_EQ(Picked(capped, {0, 50000, 150000}, 200000), (Delays{80, 80, 40}));
}

TEST(FramePickerTest, IsDoneOnceAFrameStartsPastTheEnd) {
    ClipSpan part;
    part.end = 100000;
    FramePicker picker(part);
    picker.Next(0);
    EXPECT_FALSE(picker.Done());
    EXPECT_EQ(picker.Next(99999), 100u);
    EXPECT_FALSE(picker.Done());
    EXPECT_EQ(picker.Next(100000), 0u);  // 1 µs: nothing to show
    EXPECT_TRUE(picker.Done());
}

}  // namespace
