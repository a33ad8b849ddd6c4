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

// The part of a clip taken, on the clip's clock in microseconds, and how
// many frames a second at most it shows (0: every frame of its own).
struct ClipSpan {
    std::int64_t start = 0;
    std::int64_t end = INT64_MAX;  // exclusive
    double rate = 0;
};

// Chooses a clip's frames by their times, as they are decoded, one after
// another. Each frame shows from its own time until the next frame's; a
// frame before the span's start shows from the start, and one running past
// its end stops there. Under a cap on the rate, the display shows, at each
// tick of 1/rate from the start, the frame showing at that moment: a frame
// no tick falls on is dropped (and need not be scaled), one that several
// ticks fall on shows for all of them. Delays are carried as they round,
// so that the kept frames last as long as the part of the clip they show.
class FramePicker {
public:
    explicit FramePicker(const ClipSpan& span) : span_(span) {}

    // The next frame shows from `time`. Returns the delay of the frame
    // before it, in milliseconds, when that one is kept; 0 when it is
    // dropped (or shows for less than half a millisecond), or when there
    // was none.
    std::uint64_t Next(std::int64_t time);
    // The clip ends at `time`: the delay of its last frame, as Next's.
    std::uint64_t End(std::int64_t time) { return Next(time); }
    // Whether no frame from here on shows: the last one known starts at or
    // past the span's end.
    bool Done() const { return pending_ && pendingTime_ >= span_.end; }

private:
    // The first moment from `time` on at which the display changes to what
    // shows then: `time` itself, or under a cap the next tick.
    std::int64_t Shown(std::int64_t time) const;

    ClipSpan span_;
    bool pending_ = false;
    std::int64_t pendingTime_ = 0;
    bool started_ = false;
    std::int64_t first_ = 0;  // where the first kept frame starts showing
    CarriedRounding clock_;
};

// A length cut into as few pieces of at most `longest` as it takes, as even
// as they come (so that none is much shorter than the rest).
std::vector<std::uint64_t> SplitLength(std::uint64_t length, std::uint64_t longest);

#endif
