// Effects as LED name badges know them, on anything that stands still (a
// picture, a drawing, a text): scrolls in four directions, blink, wipe,
// laser and snow, and a running border on top of any. Each turns what it
// shows into frames with their delays, p pixels a frame at the speed given;
// a pass ends as a scroll does, so that a looping display shows one dark
// frame between two passes.
#ifndef XBM2GTB_EFFECTS_H
#define XBM2GTB_EFFECTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "display/bitmap.h"
#include "frames/frames.h"

enum class Effect { kNone, kScrollLeft, kScrollRight, kScrollUp, kScrollDown, kBlink, kWipe, kLaser, kSnow };

// Pixels a second: a character of an 8-pixel font then crosses the display
// in two seconds, three characters coming into view each second.
const double kDefaultSpeed = 25;

struct EffectOptions {
    Effect effect = Effect::kNone;
    int step = 1;              // pixels from one frame to the next
    double speed = kDefaultSpeed;
    bool speedGiven = false;   // a delay given then times nothing that moves
    std::uint64_t hold = 0;
    bool holdGiven = false;
    std::uint64_t blinkOn = 500;  // milliseconds lit, then dark
    std::uint64_t blinkOff = 500;
    std::uint64_t blinks = 3;
    bool marquee = false;
    std::uint64_t marqueeDelay = 100;  // milliseconds a step of the border

    // The hold as given, or the effect's own: a second for an effect that
    // comes to rest (vertical scrolls, wipe, laser, snow), none for a
    // horizontal scroll.
    std::uint64_t Hold() const;
};

// The effect as the options name it ("scroll-up"), and back.
const char* EffectName(Effect effect);
bool EffectFromName(const std::string& name, Effect& effect);
const std::vector<Effect>& AllEffects();

// Whether an effect shows pages (standing still at some time), rather
// than a strip moving across.
bool ShowsPages(Effect effect);

// What an effect shows, in an area of the display (all of it, or inside
// the marquee).
struct EffectContent {
    // For a horizontal scroll: the content's columns side by side, as high
    // as the area, from its first column to its last.
    Bitmap strip;
    // For the rest: pages as large as the area, shown in turn; a text too
    // wide for the area comes in pages of its words, and a word wider than
    // the area makes a page of its own width, which a vertical scroll moves
    // across.
    std::vector<Bitmap> pages;
    // A text that reads right to left scrolls right unless an effect is
    // asked for, its start, at the strip's right, coming in first.
    bool rightToLeft = false;
};

struct EffectFrames {
    std::vector<Frame> frames;
    std::vector<std::size_t> stops;  // frames where a horizontal scroll reads, which the hold lengthens
};

// The frames of `options.effect` on `content` in `area`, each step shown
// for `step` pixels at the speed (or for `delay`, when one is given and no
// speed is), the hold added where the effect comes to rest. False, with a
// one-line reason, when they would be more than kMostFrames or the
// content does not suit the effect.
bool ApplyEffect(const EffectContent& content, const EffectOptions& options, const Area& area,
                 const std::uint64_t* delay, EffectFrames& made, std::string& error);

// A still's columns from its first ink to its last, for a horizontal scroll.
Bitmap StripOf(const Bitmap& page);

// The running border: a dotted ring on the display's outer 124 pixels,
// two lit and two dark, turning clockwise one pixel every `marqueeDelay`
// ms, on its own clock over `frames`, which keep their own times: a frame
// is cut where the border steps. A still shows whole turns of 4 steps (at
// least one, as many as its time is nearest), so that its loop has no
// seam. False when that makes more than kMostFrames.
bool AddMarquee(std::vector<Frame>& frames, std::uint64_t marqueeDelay, std::string& error);

// The 124 pixels of the display's outer ring, clockwise from the top-left.
std::vector<std::size_t> OuterRing();

#endif
