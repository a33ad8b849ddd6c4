#include "frames/frames.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    return milliseconds / step + (milliseconds % step >= (step + 1) / 2 ? 1 : 0);
}

std::uint64_t CarriedRounding::Until(long double end) {
    const auto until = static_cast<std::uint64_t>(std::llround(end));
    const std::uint64_t delay = until - std::min(until, shown_);
    shown_ = std::max(shown_, until);
    return delay;
}

std::vector<std::uint64_t> SplitLength(std::uint64_t length, std::uint64_t longest) {
    const std::uint64_t pieces = std::max<std::uint64_t>(1, length / longest + (length % longest != 0 ? 1 : 0));
    std::vector<std::uint64_t> lengths;
    for (std::uint64_t piece = 0; piece < pieces; ++piece)
        lengths.push_back(length / pieces + (piece < length % pieces ? 1 : 0));
    return lengths;
}
