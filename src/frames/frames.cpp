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

void AppendMerged(std::vector<Frame>& frames, Frame frame) {
    if (!frames.empty() && frames.back().pixels == frame.pixels) {
        frames.back().delay = AddDelays(frames.back().delay, frame.delay);
    } else {
        frames.push_back(std::move(frame));
    }
}

std::vector<Frame> MergeRepeats(std::vector<Frame> frames) {
    std::vector<Frame> merged;
    for (Frame& frame : frames)
        AppendMerged(merged, std::move(frame));
    return merged;
}

std::vector<std::uint64_t> ScrollDelays(const std::vector<std::int64_t>& offsets, int step, double speed) {
    const long double perPixel = 1000.0L / speed;
    std::vector<std::uint64_t> delays;
    std::uint64_t shown = 0;
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        const std::int64_t next = k + 1 < offsets.size() ? offsets[k + 1] : offsets[k] + step;
        const auto until =
            static_cast<std::uint64_t>(std::llround(perPixel * static_cast<long double>(next - offsets.front())));
        delays.push_back(until - shown);
        shown = until;
    }
    return delays;
}

void HoldFrames(std::vector<Frame>& frames, const std::vector<std::size_t>& at, std::uint64_t milliseconds) {
    for (std::size_t k : at) {
        if (k < frames.size())
            frames[k].delay = AddDelays(frames[k].delay, milliseconds);
    }
}
