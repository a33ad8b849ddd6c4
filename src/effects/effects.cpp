#include "effects/effects.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

const std::pair<Effect, const char*> kNames[] = {
    {Effect::kNone, "none"},           {Effect::kScrollLeft, "scroll-left"}, {Effect::kScrollRight, "scroll-right"},
    {Effect::kScrollUp, "scroll-up"},  {Effect::kScrollDown, "scroll-down"}, {Effect::kBlink, "blink"},
    {Effect::kWipe, "wipe"},           {Effect::kLaser, "laser"},            {Effect::kSnow, "snow"},
};

// The hold of an effect that comes to rest, unless one is given.
const std::uint64_t kRestingHold = 1000;

// One frame of an effect before it is drawn: what it shows, how far the
// effect moves from it to the next (in pixels, rows or steps of time),
// and whether the hold lengthens it. Drawn only once the count is known
// to be within the limit.
struct Shot {
    std::function<PixelBits()> draw;
    std::int64_t distance = 0;
    bool rests = false;
    std::uint64_t fixedDelay = 0;  // for a blink: its own milliseconds, not a distance
};

using Shots = std::vector<Shot>;

PixelBits Dark() {
    return PixelBits(kDisplayPixels);
}

// ---- Horizontal scrolls ----

// Where a scroll's frames stand: how far the strip has moved from just
// beyond the right edge of the area, one step at a time, the last frame the
// one whose ink's last column stands at the area's first column (so the last
// step may be shorter). With a hold, the readable stops (the start at the
// left edge; the end at the right edge of a strip wider than the area) are
// frames of their own whatever the step.
Shots ScrollAcross(const Bitmap& strip, const Area& area, int step, bool holds) {
    const InkSpan ink = ColumnsOfInk(strip);
    const std::int64_t last = area.width - 1 + ink.end;
    std::vector<std::int64_t> stops = {area.width + ink.start};
    if (ink.end - ink.start > area.width)
        stops.push_back(ink.end);
    std::vector<std::int64_t> offsets;
    for (std::int64_t offset = 0; offset < last; offset += step)
        offsets.push_back(offset);
    offsets.push_back(last);
    if (holds) {
        offsets.insert(offsets.end(), stops.begin(), stops.end());
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    }
    Shots shots;
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        const int left = area.width - static_cast<int>(offsets[k]);
        const std::int64_t next = k + 1 < offsets.size() ? offsets[k + 1] : offsets[k] + step;
        const bool stop = std::find(stops.begin(), stops.end(), offsets[k]) != stops.end();
        shots.push_back({[&strip, left, area] { return OnDisplay(strip, left, 0, area); }, next - offsets[k], stop});
    }
    return shots;
}

// The same frames the other way round, each keeping its own time.
Shots Reversed(Shots shots) {
    std::reverse(shots.begin(), shots.end());
    return shots;
}

// ---- Vertical scrolls ----

// Multiples of `step` from the largest at most `high` down to the
// smallest at least `low`.
std::vector<int> ShiftsDown(int high, int low, int step) {
    std::vector<int> shifts;
    const int first = high >= 0 ? high / step * step : -((-high + step - 1) / step * step);
    for (int shift = first; shift >= low; shift -= step)
        shifts.push_back(shift);
    return shifts;
}

// One page coming up from below: a dark frame, then the page shifted down
// by multiples of the step, from where its top ink row first shows at the
// bottom, through standing in place (held), to where its bottom ink row
// last shows at the top. A page wider than the area scrolls left from its
// start to its end while in place, resting at both.
Shots PageUp(const Bitmap& page, const Area& area, int step) {
    Shots shots;
    shots.push_back({Dark, step, false});
    const InkSpan rows = RowsOfInk(page);
    if (rows.end == 0)
        return shots;
    const InkSpan columns = ColumnsOfInk(page);
    const int endLeft = page.width > area.width ? area.width - columns.end : 0;
    const auto at = [&page, area](int left, int shift) {
        return [&page, area, left, shift] { return OnDisplay(page, left, shift, area); };
    };
    for (int shift : ShiftsDown(area.height - 1 - rows.start, 1, step))
        shots.push_back({at(0, shift), step, false});
    // In place: from its start to its end, the last step perhaps shorter.
    std::vector<int> lefts;
    for (int left = 0; left > endLeft; left -= step)
        lefts.push_back(left);
    lefts.push_back(endLeft);
    for (std::size_t k = 0; k < lefts.size(); ++k) {
        const int distance = k + 1 < lefts.size() ? lefts[k] - lefts[k + 1] : step;
        shots.push_back({at(lefts[k], 0), distance, k == 0 || k + 1 == lefts.size()});
    }
    for (int shift : ShiftsDown(-step, -(rows.end - 1), step))
        shots.push_back({at(endLeft, shift), step, false});
    return shots;
}

// ---- Effects that come to rest ----

// Only the columns of the page left of `edge`, and a lit beam at `beam`
// (when not negative).
PixelBits PartOf(const Bitmap& page, const Area& area, int edge, int beam) {
    PixelBits pixels = OnDisplay(page, 0, 0, area);
    for (int row = 0; row < area.height; ++row)
        for (int column = 0; column < area.width; ++column) {
            const std::size_t at = PixelIndex(area.top + row, area.left + column);
            pixels[at] = column == beam || (column < edge && pixels[at]);
        }
    return pixels;
}

// Revealed from the left, `step` columns a frame, from the page's first
// column of ink (the dark margin before it takes no time), until the whole
// page shows; it then rests.
Shots Wipe(const Bitmap& page, const Area& area, int step) {
    const InkSpan ink = ColumnsOfInk(page);
    Shots shots;
    for (int edge = ink.start;; edge += step) {
        const int end = ink.end;
        shots.push_back({[&page, area, edge] { return PartOf(page, area, edge, -1); }, step, edge >= end});
        if (edge >= end)
            return shots;
    }
}

// A lit beam crossing the area from its first column to its last, the
// page shown left of it; then the page, resting.
Shots Laser(const Bitmap& page, const Area& area, int step) {
    Shots shots;
    for (int beam = 0; beam < area.width; beam += step)
        shots.push_back({[&page, area, beam] { return PartOf(page, area, beam, beam); }, step, false});
    shots.push_back({[&page, area] { return OnDisplay(page, 0, 0, area); }, step, true});
    return shots;
}

// When the pixel of `row` and `column` starts to fall: the lowest row of
// ink first, each row above it 4 steps later, a column's place in three
// adding 0 to 2 so that the flakes of one row do not fall as one line.
// Each row then lands after every row below it.
int FallStart(int row, int column, int bottom) {
    return 4 * (bottom - row) + column % 3;
}

// The page's lit pixels as they stand `time` steps into the fall: each
// enters above the area and comes down its own column a row a step,
// stopping at its place.
PixelBits Fallen(const Bitmap& page, const Area& area, int bottom, int time) {
    Bitmap shown(area.width, area.height);
    for (int row = 0; row < area.height; ++row)
        for (int column = 0; column < area.width; ++column)
            if (page.Lit(column, row))
                shown.Set(column, std::min(row, time - FallStart(row, column, bottom) - 1));
    return OnDisplay(shown, 0, 0, area);
}

Shots Snow(const Bitmap& page, const Area& area, int step) {
    const InkSpan rows = RowsOfInk(page);
    const int bottom = rows.end - 1;
    int landed = 0;  // when the last pixel is in place
    for (int row = rows.start; row < rows.end; ++row)
        for (int column = 0; column < area.width; ++column)
            if (page.Lit(column, row))
                landed = std::max(landed, FallStart(row, column, bottom) + row + 1);
    Shots shots;
    for (int time = 0;; time += step) {
        shots.push_back({[&page, area, bottom, time] { return Fallen(page, area, bottom, time); }, step,
                         time >= landed});
        if (time >= landed)
            return shots;
    }
}

Shots Blink(const Bitmap& page, const Area& area, const EffectOptions& options) {
    Shots shots;
    for (std::uint64_t time = 0; time < options.blinks; ++time) {
        shots.push_back({[&page, area] { return OnDisplay(page, 0, 0, area); }, 0, false, options.blinkOn});
        shots.push_back({Dark, 0, false, options.blinkOff});
    }
    return shots;
}

// ---- Putting it together ----

// What reaches past the limit says which effect and what to change.
std::string TooManyFrames(const EffectOptions& options, std::size_t count) {
    if (options.effect == Effect::kNone)  // a text too wide, scrolling as texts always have
        return "the text would scroll over more than " + std::to_string(kMostFrames) +
               " frames; shorten it or take a larger -step";
    const std::string remedy = options.effect == Effect::kBlink ? "take fewer -blinks" : "take a larger -step";
    return "-effect " + std::string(EffectName(options.effect)) + " would make " + std::to_string(count) +
           " frames, over the limit of " + std::to_string(kMostFrames) + "; " + remedy +
           (ShowsPages(options.effect) ? " or a shorter text" : "");
}

bool PageShots(const EffectContent& content, const EffectOptions& options, const Area& area, Shots& shots,
               std::string& error) {
    for (const Bitmap& page : content.pages) {
        if (page.width > area.width && options.effect != Effect::kScrollUp &&
            options.effect != Effect::kScrollDown) {
            error = "-effect " + std::string(EffectName(options.effect)) + ": a word is " +
                    std::to_string(page.width) + " pixels wide, wider than the display (" +
                    "scroll-left or scroll-up show it)";
            return false;
        }
        Shots page_shots;
        switch (options.effect) {
            case Effect::kScrollUp: page_shots = PageUp(page, area, options.step); break;
            case Effect::kScrollDown: page_shots = Reversed(PageUp(page, area, options.step)); break;
            case Effect::kBlink: page_shots = Blink(page, area, options); break;
            case Effect::kWipe: page_shots = Wipe(page, area, options.step); break;
            case Effect::kLaser: page_shots = Laser(page, area, options.step); break;
            case Effect::kSnow: page_shots = Snow(page, area, options.step); break;
            default: break;
        }
        shots.insert(shots.end(), page_shots.begin(), page_shots.end());
        if (shots.size() > kMostFrames) {
            error = TooManyFrames(options, shots.size());
            return false;
        }
    }
    return true;
}

// Each shot's delay: its distance at the speed, the rounding spread so
// that the whole takes its full time; or the delay given; and the hold.
void Time(const Shots& shots, const EffectOptions& options, const std::uint64_t* delay, EffectFrames& made) {
    const bool byDelay = delay != nullptr && !options.speedGiven;
    const long double perPixel = 1000.0L / options.speed;
    std::int64_t travelled = 0;
    CarriedRounding clock;
    for (std::size_t k = 0; k < shots.size(); ++k) {
        const Shot& shot = shots[k];
        std::uint64_t time = shot.fixedDelay;
        if (shot.fixedDelay == 0 && shot.distance > 0) {
            travelled += shot.distance;
            const std::uint64_t moved = clock.Until(perPixel * static_cast<long double>(travelled));
            time = byDelay ? *delay : moved;
        }
        if (shot.rests) {
            time = AddDelays(time, options.Hold());
            made.stops.push_back(k);
        }
        made.frames.push_back(Frame{shot.draw(), time});
    }
}

}  // namespace

std::uint64_t EffectOptions::Hold() const {
    if (holdGiven)
        return hold;
    const bool rests = effect != Effect::kNone && effect != Effect::kScrollLeft && effect != Effect::kScrollRight &&
                       effect != Effect::kBlink;
    return rests ? kRestingHold : 0;
}

const char* EffectName(Effect effect) {
    for (const auto& [known, name] : kNames) {
        if (known == effect)
            return name;
    }
    return "";
}

bool EffectFromName(const std::string& name, Effect& effect) {
    for (const auto& [known, knownName] : kNames) {
        if (name == knownName) {
            effect = known;
            return true;
        }
    }
    return false;
}

const std::vector<Effect>& AllEffects() {
    static const std::vector<Effect> effects = [] {
        std::vector<Effect> all;
        for (const auto& named : kNames)
            all.push_back(named.first);
        return all;
    }();
    return effects;
}

bool ShowsPages(Effect effect) {
    return effect != Effect::kNone && effect != Effect::kScrollLeft && effect != Effect::kScrollRight;
}

Bitmap StripOf(const Bitmap& page) {
    const InkSpan ink = ColumnsOfInk(page);
    Bitmap strip(ink.end - ink.start, page.height);
    for (int y = 0; y < page.height; ++y)
        for (int x = ink.start; x < ink.end; ++x)
            if (page.Lit(x, y))
                strip.Set(x - ink.start, y);
    return strip;
}

bool ApplyEffect(const EffectContent& content, const EffectOptions& options, const Area& area,
                 const std::uint64_t* delay, EffectFrames& made, std::string& error) {
    made = EffectFrames();
    Shots shots;
    if (!ShowsPages(options.effect)) {
        const bool holds = options.Hold() > 0;
        shots = ScrollAcross(content.strip, area, options.step, holds);
        if (options.effect == Effect::kScrollRight || (options.effect == Effect::kNone && content.rightToLeft))
            shots = Reversed(std::move(shots));
        if (shots.size() > kMostFrames) {
            error = TooManyFrames(options, shots.size());
            return false;
        }
    } else if (!PageShots(content, options, area, shots, error)) {
        return false;
    }
    Time(shots, options, delay, made);
    return true;
}

std::vector<std::size_t> OuterRing() {
    std::vector<std::size_t> ring;
    for (int column = 0; column < kDisplayWidth; ++column)
        ring.push_back(PixelIndex(0, column));
    for (int row = 1; row < kDisplayHeight; ++row)
        ring.push_back(PixelIndex(row, kDisplayWidth - 1));
    for (int column = kDisplayWidth - 2; column >= 0; --column)
        ring.push_back(PixelIndex(kDisplayHeight - 1, column));
    for (int row = kDisplayHeight - 2; row >= 1; --row)
        ring.push_back(PixelIndex(row, 0));
    return ring;
}

namespace {

// The ring's dots at `step`: pixel i is lit when (i - step) mod 4 < 2.
void DrawRing(PixelBits& pixels, const std::vector<std::size_t>& ring, std::uint64_t step) {
    const std::uint64_t kTurn = 4;
    for (std::size_t i = 0; i < ring.size(); ++i)
        pixels[ring[i]] = (i + ring.size() * kTurn - step % kTurn) % kTurn < 2;
}

}  // namespace

bool AddMarquee(std::vector<Frame>& frames, std::uint64_t marqueeDelay, std::string& error) {
    const std::uint64_t kTurn = 4;  // the dots' pattern repeats every 4 steps
    const std::uint64_t total = TotalDelay(frames);
    // A still shows whole turns of the border, so that its loop has no seam;
    // what moves keeps its own time, the border stepping on its own clock.
    const bool still = frames.size() == 1;
    const std::uint64_t turns = std::max<std::uint64_t>(1, NearestSteps(total, kTurn * marqueeDelay));
    const std::uint64_t end = still ? turns * kTurn * marqueeDelay : total;
    // Every moment something changes: a frame starts, or the border steps.
    std::vector<std::pair<std::uint64_t, std::size_t>> changes;  // a time, and the frame shown from then
    std::uint64_t time = 0;
    for (std::size_t k = 0; k < frames.size(); time = AddDelays(time, frames[k].delay), ++k)
        changes.push_back({time, k});
    const std::uint64_t steps = end / marqueeDelay + (end % marqueeDelay != 0 ? 1 : 0);
    if (steps > kMostFrames) {
        error = "-marquee would make " + std::to_string(steps) + " frames (one each " + std::to_string(marqueeDelay) +
                " ms), over the limit of " + std::to_string(kMostFrames) + "; take a longer -marquee-delay";
        return false;
    }
    for (std::uint64_t step = 1; step < steps; ++step)
        changes.push_back({step * marqueeDelay, frames.size()});
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::vector<std::size_t> ring = OuterRing();
    std::vector<Frame> bordered;
    std::size_t shown = 0;
    for (std::size_t c = 0; c < changes.size(); ++c) {
        if (changes[c].second < frames.size())
            shown = changes[c].second;
        const std::uint64_t until = c + 1 < changes.size() ? changes[c + 1].first : end;
        if (until <= changes[c].first || changes[c].first >= end)
            continue;  // another change at the same moment, or past the end
        Frame frame{frames[shown].pixels, until - changes[c].first};
        DrawRing(frame.pixels, ring, changes[c].first / marqueeDelay);
        bordered.push_back(std::move(frame));
    }
    if (bordered.size() > kMostFrames) {
        error = "-marquee would make " + std::to_string(bordered.size()) + " frames beside the content's, over the "
                "limit of " + std::to_string(kMostFrames) + "; take a longer -marquee-delay";
        return false;
    }
    frames = std::move(bordered);
    return true;
}
