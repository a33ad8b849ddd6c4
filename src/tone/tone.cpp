#include "tone/tone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Mid grey in linear light (sRGB 128): lighter than this is light.
const double kMidGrey = 0.2140;

// The ink chosen, and for a shape on transparency the detail inside it
// that stays dark: the tones on one side of `split`.
struct InkRule {
    Ink ink = Ink::kDark;
    double split = kMidGrey;
    bool detail = false;
    bool detailDark = false;
};

// How lit each pixel should be, 0 to 1: its light or its lack of it,
// within the part of it that the picture covers.
struct InkFrame {
    std::vector<float> ink;
    std::vector<bool> picture;
};

// How much a pixel lights, by the ink: its light, its lack of light, or
// for a shape how much of it the shape covers (none where the detail is).
float InkValue(const GreyFrame& frame, std::size_t i, const InkRule& rule) {
    switch (rule.ink) {
        case Ink::kLight: return frame.light[i];
        case Ink::kShape: {
            const bool onDetail = rule.detail && frame.cover[i] > 0 &&
                                  (frame.light[i] / frame.cover[i] <= rule.split) == rule.detailDark;
            return onDetail ? 0.0f : frame.cover[i];
        }
        case Ink::kAuto:
        case Ink::kDark: break;
    }
    return frame.cover[i] - frame.light[i];
}

InkFrame InkOf(const GreyFrame& frame, const InkRule& rule) {
    InkFrame inked{std::vector<float>(kDisplayPixels), frame.picture};
    for (std::size_t i = 0; i < kDisplayPixels; ++i)
        inked.ink[i] = InkValue(frame, i, rule);
    return inked;
}

std::vector<float> OwnValues(const std::vector<InkFrame>& frames) {
    std::vector<float> values;
    for (const InkFrame& frame : frames) {
        for (std::size_t i = 0; i < kDisplayPixels; ++i) {
            if (frame.picture[i])
                values.push_back(frame.ink[i]);
        }
    }
    return values;
}

PixelBits Threshold(const InkFrame& frame, double threshold) {
    PixelBits pixels(kDisplayPixels);
    for (std::size_t i = 0; i < kDisplayPixels; ++i)
        pixels[i] = frame.picture[i] && frame.ink[i] > threshold;
    return pixels;
}

struct Spread {
    int dx;
    int dy;
    double share;
};

// Error diffusion over the picture's own pixels, left to right, top to
// bottom: each pixel's rounding error goes to neighbours not yet visited.
PixelBits Diffuse(const InkFrame& frame, const std::vector<Spread>& spreads) {
    std::vector<double> value(frame.ink.begin(), frame.ink.end());
    PixelBits pixels(kDisplayPixels);
    for (int row = 0; row < kDisplayHeight; ++row) {
        for (int column = 0; column < kDisplayWidth; ++column) {
            const std::size_t at = PixelIndex(row, column);
            if (!frame.picture[at])
                continue;
            const bool lit = value[at] > 0.5;
            pixels[at] = lit;
            const double error = value[at] - (lit ? 1.0 : 0.0);
            for (const Spread& spread : spreads) {
                const int r = row + spread.dy;
                const int c = column + spread.dx;
                if (r < kDisplayHeight && c >= 0 && c < kDisplayWidth &&
                    frame.picture[PixelIndex(r, c)])
                    value[PixelIndex(r, c)] += error * spread.share;
            }
        }
    }
    return pixels;
}

// A 4 x 4 Bayer matrix: thresholds spread evenly over (0, 1).
PixelBits Ordered(const InkFrame& frame) {
    static const int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    PixelBits pixels(kDisplayPixels);
    for (int row = 0; row < kDisplayHeight; ++row) {
        for (int column = 0; column < kDisplayWidth; ++column) {
            const std::size_t at = PixelIndex(row, column);
            const double threshold = (kMatrix[row % 4][column % 4] + 0.5) / 16.0;
            pixels[at] = frame.picture[at] && frame.ink[at] > threshold;
        }
    }
    return pixels;
}

}  // namespace

double OtsuThreshold(std::vector<float> values) {
    // A frame has at most 768 values: sorting them gives Otsu's split
    // exactly, between two neighbouring values, with no histogram bins.
    std::sort(values.begin(), values.end());
    double sumAll = 0;
    for (float value : values)
        sumAll += value;
    const double total = static_cast<double>(values.size());
    double sumBelow = 0, best = -1, threshold = 0.5;
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        sumBelow += values[i];
        if (values[i] == values[i + 1])
            continue;
        const double below = static_cast<double>(i + 1);
        const double above = total - below;
        const double gap = sumBelow / below - (sumAll - sumBelow) / above;
        const double variance = below * above * gap * gap;  // between the two classes
        if (variance > best) {
            best = variance;
            threshold = (static_cast<double>(values[i]) + values[i + 1]) / 2;
        }
    }
    return threshold;
}

namespace {

PixelBits ToneFrame(const InkFrame& frame, Dither dither, double threshold) {
    switch (dither) {
        case Dither::kFloydSteinberg:
            return Diffuse(frame, {{1, 0, 7 / 16.0}, {-1, 1, 3 / 16.0}, {0, 1, 5 / 16.0},
                                   {1, 1, 1 / 16.0}});
        case Dither::kAtkinson:
            return Diffuse(frame, {{1, 0, 1 / 8.0}, {2, 0, 1 / 8.0}, {-1, 1, 1 / 8.0},
                                   {0, 1, 1 / 8.0}, {1, 1, 1 / 8.0}, {0, 2, 1 / 8.0}});
        case Dither::kBayer:
            return Ordered(frame);
        case Dither::kNone:
            break;
    }
    return Threshold(frame, threshold);
}

std::vector<InkFrame> InkOf(const std::vector<GreyFrame>& frames, const InkRule& rule) {
    std::vector<InkFrame> inked;
    for (const GreyFrame& frame : frames)
        inked.push_back(InkOf(frame, rule));
    return inked;
}

// A tone and how much of the picture it covers.
struct Weighted {
    float tone;
    double weight;
};

// Otsu's split of weighted tones: the split that makes the weighted
// variance between the two groups largest.
double WeightedSplit(std::vector<Weighted> tones) {
    std::sort(tones.begin(), tones.end(), [](const Weighted& a, const Weighted& b) { return a.tone < b.tone; });
    double weightAll = 0, sumAll = 0;
    for (const Weighted& each : tones) {
        weightAll += each.weight;
        sumAll += each.weight * each.tone;
    }
    double weightBelow = 0, sumBelow = 0, best = -1, split = 0.5;
    for (std::size_t i = 0; i + 1 < tones.size(); ++i) {
        weightBelow += tones[i].weight;
        sumBelow += tones[i].weight * tones[i].tone;
        const double weightAbove = weightAll - weightBelow;
        if (tones[i].tone == tones[i + 1].tone || weightBelow <= 0 || weightAbove <= 0)
            continue;
        const double gap = sumBelow / weightBelow - (sumAll - sumBelow) / weightAbove;
        const double variance = weightBelow * weightAbove * gap * gap;
        if (variance > best) {
            best = variance;
            split = (static_cast<double>(tones[i].tone) + tones[i + 1].tone) / 2;
        }
    }
    return split;
}

// Tones that lie this close together are one: no split between them.
const double kOneTone = 0.08;

}  // namespace

namespace {

// Whether a pixel stands in the outermost rows or columns of the picture's
// own area (the padding around it is not the picture).
std::vector<bool> BorderOf(const std::vector<bool>& picture) {
    int top = kDisplayHeight, bottom = -1, left = kDisplayWidth, right = -1;
    for (int row = 0; row < kDisplayHeight; ++row)
        for (int column = 0; column < kDisplayWidth; ++column)
            if (picture[PixelIndex(row, column)]) {
                top = std::min(top, row);
                bottom = std::max(bottom, row);
                left = std::min(left, column);
                right = std::max(right, column);
            }
    std::vector<bool> border(kDisplayPixels, false);
    for (int row = 0; row < kDisplayHeight; ++row)
        for (int column = 0; column < kDisplayWidth; ++column)
            border[PixelIndex(row, column)] = picture[PixelIndex(row, column)] &&
                                              (row == top || row == bottom || column == left || column == right);
    return border;
}

// The picture's tones as the choice of ink weighs them.
struct Tones {
    std::vector<Weighted> covered;  // every covered tone, by how much it covers
    std::vector<Weighted> border;   // those of the outermost pixels
    double uncovered = 0;           // how much the picture leaves transparent
};

Tones TonesOf(const std::vector<GreyFrame>& frames) {
    Tones tones;
    for (const GreyFrame& frame : frames) {
        const std::vector<bool> border = BorderOf(frame.picture);
        for (std::size_t i = 0; i < kDisplayPixels; ++i) {
            if (!frame.picture[i])
                continue;
            tones.uncovered += 1.0 - frame.cover[i];
            if (frame.cover[i] <= 0)
                continue;
            const Weighted tone{frame.light[i] / frame.cover[i], frame.cover[i]};
            tones.covered.push_back(tone);
            if (border[i])
                tones.border.push_back(tone);
        }
    }
    return tones;
}

// How much of `tones` lies on the dark side of `split`, and how much on the light.
std::pair<double, double> DarkAndLight(const std::vector<Weighted>& tones, double split) {
    double dark = 0, light = 0;
    for (const Weighted& each : tones)
        (each.tone > split ? light : dark) += each.weight;
    return {dark, light};
}

// The ground of an opaque picture: a smooth region that is clearly the
// largest (twice the next, a fifth of the picture at least), as a sky or a
// page is; else the dark side when this much of the area and of the
// border is dark; else the light side, black on white being what pictures
// mostly are.
const double kClearlyLargest = 2;
const double kLargeRegion = 0.2;
const double kDarkPicture = 0.6;
const double kPlainBorder = 0.5;

// A group of tones this much smaller than the other stands on it, as
// letters on a badge or text on a page, ...
const double kContentShare = 0.5;
// ... and most of it lies inside the shape, not at its rim.
const double kInside = 0.5;

// How much of a group of tones (the darker side of `split`, or the
// lighter) lies inside the shape: its pixels whose four neighbours are all
// mostly covered, as letters on a badge are. A faint rim around a shape
// on transparency, or its soft edge, borders the transparency instead.
double ShareInside(const std::vector<GreyFrame>& frames, double split, bool darkSide) {
    const float kCovered = 0.5f;
    double inside = 0, all = 0;
    for (const GreyFrame& frame : frames) {
        const auto covered = [&](int row, int column) {
            return row >= 0 && row < kDisplayHeight && column >= 0 && column < kDisplayWidth &&
                   frame.cover[PixelIndex(row, column)] >= kCovered;
        };
        for (int row = 0; row < kDisplayHeight; ++row)
            for (int column = 0; column < kDisplayWidth; ++column) {
                const std::size_t at = PixelIndex(row, column);
                if (!frame.picture[at] || frame.cover[at] <= 0 ||
                    (frame.light[at] / frame.cover[at] > split) == darkSide)
                    continue;
                all += frame.cover[at];
                if (covered(row - 1, column) && covered(row + 1, column) && covered(row, column - 1) &&
                    covered(row, column + 1))
                    inside += frame.cover[at];
            }
    }
    return all > 0 ? inside / all : 0;
}

}  // namespace

namespace {

// The largest region of one frame's pixels whose tones run smoothly into
// each other (neighbours closer than one tone): how much of it there is,
// whether it is on the light side of `split`, how large the next largest
// is, and how much picture there is in all.
struct Region {
    double size = 0;
    bool light = false;
    double next = 0;
    double all = 0;
};

Region LargestSmoothRegion(const GreyFrame& frame, double split) {
    const float kCovered = 0.5f;
    const auto tone = [&](std::size_t at) { return frame.light[at] / frame.cover[at]; };
    Region largest;
    std::vector<bool> seen(kDisplayPixels, false);
    for (std::size_t start = 0; start < kDisplayPixels; ++start) {
        if (seen[start] || !frame.picture[start] || frame.cover[start] < kCovered)
            continue;
        std::vector<std::size_t> pending = {start};
        seen[start] = true;
        double size = 0, sum = 0;
        while (!pending.empty()) {
            const std::size_t at = pending.back();
            pending.pop_back();
            size += 1;
            sum += tone(at);
            const int row = static_cast<int>(at) / kDisplayWidth, column = static_cast<int>(at) % kDisplayWidth;
            for (const auto& [down, across] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int r = row + down, c = column + across;
                if (r < 0 || r >= kDisplayHeight || c < 0 || c >= kDisplayWidth)
                    continue;
                const std::size_t next = PixelIndex(r, c);
                if (seen[next] || !frame.picture[next] || frame.cover[next] < kCovered ||
                    std::abs(tone(next) - tone(at)) >= kOneTone)
                    continue;
                seen[next] = true;
                pending.push_back(next);
            }
        }
        largest.all += size;
        if (size > largest.size) {
            largest.next = largest.size;
            largest.size = size;
            largest.light = sum / size > split;
        } else {
            largest.next = std::max(largest.next, size);
        }
    }
    return largest;
}

// Whether a frame's ground is plainly dark without a clear region: most
// of its area and of its outermost pixels on the dark side, as a dark
// screenshot's are. A black frame drawn round a white picture is not.
bool PlainlyDark(const GreyFrame& frame, double split) {
    const Tones tones = TonesOf({frame});
    const auto [dark, light] = DarkAndLight(tones.covered, split);
    const auto [darkBorder, lightBorder] = DarkAndLight(tones.border, split);
    return dark >= kDarkPicture * (dark + light) && darkBorder >= kPlainBorder * (darkBorder + lightBorder);
}

// Whether an opaque picture's ground is on the light side of `split`.
// Each frame of an animation says what it can, and most frames decide: a
// frame of black between two drawings is no sign of a dark ground.
bool GroundIsLight(const std::vector<GreyFrame>& frames, double split) {
    std::size_t lightVotes = 0, darkVotes = 0, plainlyDark = 0;
    for (const GreyFrame& frame : frames) {
        const Region region = LargestSmoothRegion(frame, split);
        if (region.size >= kClearlyLargest * region.next && region.size >= kLargeRegion * region.all)
            ++(region.light ? lightVotes : darkVotes);
        plainlyDark += PlainlyDark(frame, split) ? 1 : 0;
    }
    if (2 * lightVotes > frames.size())
        return true;
    if (2 * darkVotes > frames.size())
        return false;
    return 2 * plainlyDark <= frames.size();
}

InkRule DecideInk(const std::vector<GreyFrame>& frames) {
    const Tones tones = TonesOf(frames);
    InkRule rule;
    if (tones.covered.empty())
        return rule;
    float darkest = tones.covered.front().tone, lightest = darkest;
    for (const Weighted& each : tones.covered) {
        darkest = std::min(darkest, each.tone);
        lightest = std::max(lightest, each.tone);
    }
    // One tone over everything covered: it is a group of its own, light or
    // dark by itself.
    const bool oneTone = lightest - darkest < kOneTone;
    rule.split = oneTone ? kMidGrey : WeightedSplit(tones.covered);
    const auto [dark, light] = DarkAndLight(tones.covered, rule.split);
    if (tones.uncovered >= dark + light) {
        // Something on transparency: the shape lights, all of its tones,
        // but a much smaller group inside it, which shows as its detail.
        rule.ink = Ink::kShape;
        const bool shapeIsLight = light >= dark;
        const double smaller = std::min(dark, light), larger = std::max(dark, light);
        rule.detail = !oneTone && smaller > 0 && smaller <= kContentShare * larger &&
                      ShareInside(frames, rule.split, shapeIsLight) >= kInside;
        rule.detailDark = shapeIsLight;
        return rule;
    }
    // A plain picture has nothing on it to light: it stays dark ink, so
    // that a plain dark picture lights and a plain light one does not.
    rule.ink = !oneTone && !GroundIsLight(frames, rule.split) ? Ink::kLight : Ink::kDark;
    return rule;
}

}  // namespace

Ink ChooseInk(const std::vector<GreyFrame>& frames) {
    return DecideInk(frames).ink;
}

namespace {

std::vector<PixelBits> Thresholded(const std::vector<InkFrame>& inked, double threshold) {
    std::vector<PixelBits> frames;
    for (const InkFrame& frame : inked)
        frames.push_back(Threshold(frame, threshold));
    return frames;
}

// A change in the picture smaller than this is not motion worth keeping.
const float kVisible = 0.1f;

// The splits an animation's threshold is chosen from: between neighbouring
// values of its ink (at most a few hundred of them), and Otsu's own.
std::vector<double> CandidateSplits(const std::vector<InkFrame>& inked, double otsu) {
    std::vector<float> values = OwnValues(inked);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    const std::size_t kMostSplits = 256;
    const std::size_t stride = std::max<std::size_t>(1, values.size() / kMostSplits);
    std::vector<double> splits = {otsu};
    for (std::size_t i = 0; i + 1 < values.size(); i += stride)
        splits.push_back((static_cast<double>(values[i]) + values[i + 1]) / 2);
    std::sort(splits.begin(), splits.end());
    splits.erase(std::unique(splits.begin(), splits.end()), splits.end());
    return splits;
}

// What each split keeps of an animation's motion. A pixel going from ink a
// to ink b (a < b) shows the change for the splits s with a <= s < b.
struct MotionKept {
    std::vector<std::size_t> framesLost;   // changes from frame to frame that come out the same
    std::vector<std::size_t> pixelsShown;  // pixels whose visible change the display shows
    std::size_t changes = 0;               // frames that differ visibly from the one before
};

MotionKept MotionOf(const std::vector<InkFrame>& inked, const std::vector<double>& splits) {
    const auto indexOf = [&](float value) {
        return static_cast<std::size_t>(std::lower_bound(splits.begin(), splits.end(), value) - splits.begin());
    };
    MotionKept kept;
    kept.framesLost.assign(splits.size(), 0);
    std::vector<long> shown(splits.size() + 1, 0);  // as differences from one split to the next
    for (std::size_t k = 1; k < inked.size(); ++k) {
        std::vector<int> covered(splits.size() + 1, 0);
        bool changed = false;
        for (std::size_t i = 0; i < kDisplayPixels; ++i) {
            if (!inked[k].picture[i])
                continue;
            const float a = std::min(inked[k - 1].ink[i], inked[k].ink[i]);
            const float b = std::max(inked[k - 1].ink[i], inked[k].ink[i]);
            if (a == b)
                continue;
            const std::size_t from = indexOf(a), to = indexOf(b);
            ++covered[from];
            --covered[to];
            if (b - a > kVisible) {
                changed = true;
                ++shown[from];
                --shown[to];
            }
        }
        if (!changed)
            continue;
        ++kept.changes;
        int depth = 0;
        for (std::size_t s = 0; s < splits.size(); ++s) {
            depth += covered[s];
            kept.framesLost[s] += depth == 0 ? 1 : 0;
        }
    }
    long running = 0;
    kept.pixelsShown.assign(splits.size(), 0);
    for (std::size_t s = 0; s < splits.size(); ++s) {
        running += shown[s];
        kept.pixelsShown[s] = static_cast<std::size_t>(running);
    }
    return kept;
}

// An animation's threshold: Otsu's, unless another split keeps more of
// its motion. Fewest frames lost first; among those, a split that shows at
// least half as much of the moving pixels as the best one does (so that a
// still grey track is not lit with the arc going round it), nearest
// Otsu's. `lost` and `changed` say how much motion that still loses.
double KeepingMotion(const std::vector<InkFrame>& inked, double otsu, std::size_t& lost, std::size_t& changed) {
    const std::vector<double> splits = CandidateSplits(inked, otsu);
    const MotionKept kept = MotionOf(inked, splits);
    changed = kept.changes;
    lost = *std::min_element(kept.framesLost.begin(), kept.framesLost.end());
    std::size_t mostShown = 0;
    for (std::size_t s = 0; s < splits.size(); ++s)
        if (kept.framesLost[s] == lost)
            mostShown = std::max(mostShown, kept.pixelsShown[s]);
    double best = otsu;
    bool found = false;
    for (std::size_t s = 0; s < splits.size(); ++s) {
        if (kept.framesLost[s] != lost || 2 * kept.pixelsShown[s] < mostShown)
            continue;
        if (!found || std::abs(splits[s] - otsu) < std::abs(best - otsu))
            best = splits[s];
        found = true;
    }
    return best;
}

}  // namespace

TonedFrames ToneFrames(const std::vector<GreyFrame>& frames, const ToneOptions& options, const PictureKind& kind) {
    TonedFrames toned;
    InkRule rule;
    rule.ink = options.ink;
    if (options.ink == Ink::kAuto)
        rule = kind.oneBit ? InkRule() : DecideInk(kind.whole != nullptr && !kind.whole->empty() ? *kind.whole : frames);
    toned.ink = rule.ink;
    const std::vector<InkFrame> inked = InkOf(frames, rule);
    if (options.dither != Dither::kNone) {
        for (const InkFrame& frame : inked)
            toned.frames.push_back(ToneFrame(frame, options.dither, 0.5));
        return toned;
    }
    double threshold = options.threshold;
    if (options.automatic) {
        threshold = OtsuThreshold(OwnValues(inked));
        std::size_t lost = 0, changed = 0;
        if (inked.size() > 1)
            threshold = KeepingMotion(inked, threshold, lost, changed);
        // Most of its motion gone whatever the split: the user should hear.
        toned.motionLost = changed > 0 && 2 * lost > changed;
    }
    toned.frames = Thresholded(inked, threshold);
    return toned;
}
