// The frames that go onto the display, each with its delay, and the steps
// that settle them before they are written.
#ifndef XBM2GTB_FRAMES_H
#define XBM2GTB_FRAMES_H

#include <cstdint>
#include <vector>

#include "display/display.h"

struct Frame {
    PixelBits pixels;
    std::uint64_t delay = 0;  // milliseconds
};

// How long a still picture, text or drawing shows unless told.
const std::uint64_t kStillDelay = 1000;

// a + b, or the largest count when the sum would not fit.
std::uint64_t AddDelays(std::uint64_t a, std::uint64_t b);

// Frames that look the same one after another become one, showing for all
// their delays together (up to the largest delay a display file holds).
std::vector<Frame> MergeRepeats(std::vector<Frame> frames);

// How long the frames show together, in milliseconds (at most the
// largest count).
std::uint64_t TotalDelay(const std::vector<Frame>& frames);

// Adds `frame` at the end, merged into the last frame when they look the same.
void AppendMerged(std::vector<Frame>& frames, Frame frame);

// The delays of a scroll at `speed` pixels a second whose frames stand
// `offsets` pixels on from its start (rising), the last shown for one
// more `step`: each frame shows until the next one's place is reached,
// rounded so that the rounding never adds up.
std::vector<std::uint64_t> ScrollDelays(const std::vector<std::int64_t>& offsets, int step, double speed);

// Adds `milliseconds` to each of the frames `at` (up to the largest delay
// a display file holds).
void HoldFrames(std::vector<Frame>& frames, const std::vector<std::size_t>& at, std::uint64_t milliseconds);

#endif
