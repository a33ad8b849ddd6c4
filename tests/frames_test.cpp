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

}  // namespace
