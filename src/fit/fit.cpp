#include "fit/fit.h"

#include <algorithm>
#include <cmath>

#include "display/display.h"

namespace {

int ScaledSide(int side, double scale) {
    return std::max(1, static_cast<int>(std::lround(side * scale)));
}

enum class Lean { kStart, kCentre, kEnd };

// Centred, leaning left and up by half a pixel when the space is odd;
// floor division keeps that true when the picture is larger and cropped.
int Start(int space, int size, Lean lean) {
    const int difference = space - size;
    switch (lean) {
        case Lean::kStart: return 0;
        case Lean::kEnd: return difference;
        case Lean::kCentre: break;
    }
    return difference >= 0 ? difference / 2 : -((-difference + 1) / 2);
}

Lean Across(Gravity gravity) {
    switch (gravity) {
        case Gravity::kWest: case Gravity::kNorthWest: case Gravity::kSouthWest: return Lean::kStart;
        case Gravity::kEast: case Gravity::kNorthEast: case Gravity::kSouthEast: return Lean::kEnd;
        default: return Lean::kCentre;
    }
}

Lean Down(Gravity gravity) {
    switch (gravity) {
        case Gravity::kNorth: case Gravity::kNorthEast: case Gravity::kNorthWest: return Lean::kStart;
        case Gravity::kSouth: case Gravity::kSouthEast: case Gravity::kSouthWest: return Lean::kEnd;
        default: return Lean::kCentre;
    }
}

}  // namespace

Placement PlaceOnDisplay(int width, int height, FitMode mode, Gravity gravity) {
    const double across = static_cast<double>(kDisplayWidth) / width;
    const double down = static_cast<double>(kDisplayHeight) / height;
    Placement placement;
    switch (mode) {
        case FitMode::kContain: {
            const double scale = std::min(across, down);
            placement.width = std::min(kDisplayWidth, ScaledSide(width, scale));
            placement.height = std::min(kDisplayHeight, ScaledSide(height, scale));
            break;
        }
        case FitMode::kCover: {
            const double scale = std::max(across, down);
            placement.width = std::max(kDisplayWidth, ScaledSide(width, scale));
            placement.height = std::max(kDisplayHeight, ScaledSide(height, scale));
            break;
        }
        case FitMode::kStretch:
            placement.width = kDisplayWidth;
            placement.height = kDisplayHeight;
            break;
        case FitMode::kNone:
            placement.width = width;
            placement.height = height;
            break;
    }
    placement.left = Start(kDisplayWidth, placement.width, Across(gravity));
    placement.top = Start(kDisplayHeight, placement.height, Down(gravity));
    return placement;
}

Fitting FitOnDisplay(int width, int height, const GeometryOptions& options) {
    Fitting fitting;
    fitting.nearest = options.sample;
    if (options.fitGiven || options.sample || width > kDisplayWidth || height > kDisplayHeight) {
        fitting.placement = PlaceOnDisplay(width, height, options.fit, options.gravity);
        return fitting;
    }
    const int scale = std::min(kDisplayWidth / width, kDisplayHeight / height);
    fitting.placement = PlaceOnDisplay(width * scale, height * scale, FitMode::kNone, options.gravity);
    fitting.nearest = true;
    return fitting;
}
