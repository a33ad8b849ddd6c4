/*
 * Implements the timing rules declared in frames.h. FramePicker remembers the previous frame's
 * start, maps both times to the moments they show on the display, and gives CarriedRounding each
 * end measured from the first kept frame, so its delays add up to the rounded span.
 */
#include "frames/frames.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Clamps b to the room left above a, so AddDelays(max - 5, 10) stops at the largest count instead
// of wrapping around.
std::uint64_t AddDelays(std::uint64_t a, std::uint64_t b) {
    return a + std::min(b, std::numeric_limits<std::uint64_t>::max() - a);
}

std::uint64_t TotalDelay(const std::vector<Frame>& frames) {
    std::uint64_t total = 0;
    for (const Frame& frame : frames)
        total = AddDelays(total, frame.delay);
    return total;
}

bool MergesInto(const std::vector<Frame>& frames, const Frame& frame) {
    return !frames.empty() && frames.back().pixels == frame.pixels;
}

void AppendMerged(std::vector<Frame>& frames, Frame frame) {
    if (MergesInto(frames, frame))
        frames.back().delay = AddDelays(frames.back().delay, frame.delay);
    else
        frames.push_back(std::move(frame));
}

std::vector<Frame> MergeRepeats(std::vector<Frame> frames) {
    std::vector<Frame> merged;
    for (Frame& frame : frames)
        AppendMerged(merged, std::move(frame));
    return merged;
}

std::uint64_t NearestSteps(std::uint64_t milliseconds, std::uint64_t step) {
    // Rounds half up through (step + 1) / 2: with step 10, 15 ms gives 1 + 1 = 2 and 14 ms gives
    // 1.
    return milliseconds / step + (milliseconds % step >= (step + 1) / 2 ? 1 : 0);
}

std::uint64_t CarriedRounding::Until(long double end) {
    const auto until = static_cast<std::uint64_t>(std::llround(end));
    // Ends of 0.4, 1.6 and 2.4 give delays of 0, 2 and 0. Each delay is the rounded end less what
    // was already given, and it never goes below zero.
    const std::uint64_t delay = until - std::min(until, shown_);
    shown_ = std::max(shown_, until);
    return delay;
}

std::int64_t FramePicker::Shown(std::int64_t time) const {
    const std::int64_t from = std::max(time, span_.start);
    if (span_.rate <= 0)
        return std::min(from, span_.end);
    // The first tick at or after `from`: tick k falls at start + k / rate.
    const long double perTick = 1e6L / span_.rate;
    const auto tick = static_cast<std::int64_t>(std::ceil((from - span_.start) / perTick - 1e-9L));
    const auto at = span_.start + static_cast<std::int64_t>(std::llround(tick * perTick));
    return std::min(at, span_.end);
}

std::uint64_t FramePicker::Next(std::int64_t time) {
    const bool had = pending_;
    const std::int64_t from = Shown(pendingTime_), until = Shown(time);
    pending_ = true;
    pendingTime_ = time;
    // The first call only records a time. A frame whose shown moment is not after the previous
    // one's got no tick, so it returns 0.
    if (!had || until <= from)
        return 0;
    if (!started_) {
        started_ = true;
        first_ = from;
    }
    return clock_.Until(static_cast<long double>(until - first_) / 1000.0L);
}

std::vector<std::uint64_t> SplitLength(std::uint64_t length, std::uint64_t longest) {
    // A length of 250 with longest 100 makes 3 pieces of 84, 83 and 83; a length of 0 still gives
    // one piece of 0.
    const std::uint64_t pieces = std::max<std::uint64_t>(1, length / longest + (length % longest != 0 ? 1 : 0));
    std::vector<std::uint64_t> lengths;
    for (std::uint64_t piece = 0; piece < pieces; ++piece)
        lengths.push_back(length / pieces + (piece < length % pieces ? 1 : 0));
    return lengths;
}
