// The frames that go onto the display, each with its delay, and every rule
// of their timing, which the effects, shows, animations written, playback
// and the studio's page all take from here: how long a still shows, how
// many frames one thing may make, how long a player waits at most, how
// identical neighbours merge, how times are rounded without drifting and
// how a long frame is split.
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

// The most frames one thing may make: an animation read, a text's scroll,
// an effect, a drawing, an animation written.
const std::size_t kMostFrames = 10000;

// The longest a player (gtbview -play, the studio's page) waits on one
// frame, however long its delay: a longer wait looks like a hang.
const std::uint64_t kLongestWait = 60000;

// a + b, or the largest count when the sum would not fit.
std::uint64_t AddDelays(std::uint64_t a, std::uint64_t b);

// Frames that look the same one after another become one, showing for all
// their delays together (up to the largest delay a display file holds).
std::vector<Frame> MergeRepeats(std::vector<Frame> frames);

// Adds `frame` at the end, merged into the last frame when they look the same.
void AppendMerged(std::vector<Frame>& frames, Frame frame);

// Whether `frame` would merge into the last of `frames`.
bool MergesInto(const std::vector<Frame>& frames, const Frame& frame);

// How long the frames show together, in milliseconds (at most the
// largest count).
std::uint64_t TotalDelay(const std::vector<Frame>& frames);

// `milliseconds` as a count of whole `step`s, the nearest one (half up):
// where a frame starting then starts, on a clock that ticks each `step`.
std::uint64_t NearestSteps(std::uint64_t milliseconds, std::uint64_t step);

// Delays for frames whose true ends fall between whole milliseconds: each
// delay runs from the last end, as rounded, to its own end rounded, so
// that the rounding never adds up however many frames follow.
class CarriedRounding {
public:
    // The delay of a frame that ends `end` milliseconds after the first began.
    std::uint64_t Until(long double end);

private:
    std::uint64_t shown_ = 0;
};

// A length cut into as few pieces of at most `longest` as it takes, as even
// as they come (so that none is much shorter than the rest).
std::vector<std::uint64_t> SplitLength(std::uint64_t length, std::uint64_t longest);

#endif
