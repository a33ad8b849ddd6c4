#include "tone/tone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>


namespace {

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

std::vector<float> OwnValues(const InkFrame& frame) {
    std::vector<float> values;
    for (std::size_t i = 0; i < kDisplayPixels; ++i) {
        if (frame.picture[i])
            values.push_back(frame.ink[i]);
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

PixelBits ToneFrame(const GreyFrame& grey, const ToneOptions& options) {
    const InkFrame frame = InkOf(grey, options.ink);
    switch (options.dither) {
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
    const double threshold = options.automatic ? OtsuThreshold(OwnValues(frame)) : options.threshold;
    return Threshold(frame, threshold);
}
