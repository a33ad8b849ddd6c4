#include "tone/tone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Mid grey in linear light (sRGB 128): lighter than this is light.
const double kMidGrey = 0.2140;

// How lit each pixel should be, 0 to 1: its light or its lack of it,
// within the part of it that the picture covers.
struct InkFrame {
    std::vector<float> ink;
    std::vector<bool> picture;
};

InkFrame InkOf(const GreyFrame& frame, Ink ink) {
    InkFrame inked{std::vector<float>(kDisplayPixels), frame.picture};
    for (std::size_t i = 0; i < kDisplayPixels; ++i)
        inked.ink[i] = ink == Ink::kLight ? frame.light[i] : frame.cover[i] - frame.light[i];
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

struct Tally {
    std::size_t all = 0;
    std::size_t counted = 0;

    void Add(bool counts) {
        ++all;
        counted += counts ? 1 : 0;
    }
    bool AtLeast(double share) const { return all > 0 && static_cast<double>(counted) >= share * static_cast<double>(all); }
    bool OverHalf() const { return 2 * counted > all; }
};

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

std::vector<InkFrame> InkOf(const std::vector<GreyFrame>& frames, Ink ink) {
    std::vector<InkFrame> inked;
    for (const GreyFrame& frame : frames)
        inked.push_back(InkOf(frame, ink));
    return inked;
}

// Where the picture's border is mostly transparent, the opaque pixels are
// the picture: light or dark by their own colour, the coverage taken off.
Ink InkOnTransparency(const std::vector<GreyFrame>& frames) {
    Tally light;
    for (const GreyFrame& frame : frames)
        for (std::size_t i = 0; i < kDisplayPixels; ++i)
            if (frame.picture[i] && frame.cover[i] >= 0.5f)
                light.Add(frame.light[i] / frame.cover[i] > kMidGrey);
    return light.OverHalf() ? Ink::kLight : Ink::kDark;
}

}  // namespace

Ink ChooseInk(const std::vector<GreyFrame>& frames, double split, bool transparentBorder) {
    if (frames.empty())
        return Ink::kDark;
    if (transparentBorder)
        return InkOnTransparency(frames);
    const std::vector<bool> border = BorderOf(frames[0].picture);
    Tally clearBorder, darkBorder, dark;
    for (const GreyFrame& frame : frames) {
        for (std::size_t i = 0; i < kDisplayPixels; ++i) {
            if (!frame.picture[i])
                continue;
            const bool darkSide = frame.cover[i] - frame.light[i] > split;
            dark.Add(darkSide);
            if (border[i]) {
                clearBorder.Add(frame.cover[i] < 0.5f);
                darkBorder.Add(darkSide);
            }
        }
    }
    if (clearBorder.AtLeast(0.5))
        return InkOnTransparency(frames);
    const bool someLight = dark.counted < dark.all;  // a plain dark picture has nothing light to show
    return darkBorder.AtLeast(0.9) && dark.OverHalf() && someLight ? Ink::kLight : Ink::kDark;
}

TonedFrames ToneFrames(const std::vector<GreyFrame>& frames, const ToneOptions& options, PictureKind kind) {
    TonedFrames toned;
    toned.ink = options.ink;
    if (toned.ink == Ink::kAuto) {
        // The split the decision is made against is the one the tone uses:
        // Otsu's over the dark side, a fixed threshold, or a dither's half.
        const double split = options.dither != Dither::kNone ? 0.5
                             : options.automatic               ? OtsuThreshold(OwnValues(InkOf(frames, Ink::kDark)))
                                                               : options.threshold;
        toned.ink = kind.oneBit ? Ink::kDark : ChooseInk(frames, split, kind.transparentBorder);
    }
    const std::vector<InkFrame> inked = InkOf(frames, toned.ink);
    const double threshold = options.automatic && options.dither == Dither::kNone ? OtsuThreshold(OwnValues(inked))
                                                                                  : options.threshold;
    for (const InkFrame& frame : inked)
        toned.frames.push_back(ToneFrame(frame, options.dither, threshold));
    return toned;
}
