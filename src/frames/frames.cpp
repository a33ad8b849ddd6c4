#include "frames/frames.h"

#include <algorithm>
#include <limits>

std::vector<Frame> MergeRepeats(std::vector<Frame> frames) {
    std::vector<Frame> merged;
    for (Frame& frame : frames) {
        if (!merged.empty() && merged.back().pixels == frame.pixels) {
            const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - merged.back().delay;
            merged.back().delay += std::min(room, frame.delay);
        } else {
            merged.push_back(std::move(frame));
        }
    }
    return merged;
}
