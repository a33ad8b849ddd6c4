/*
 * Computes where a picture lands in an area of the display and at what size, leaving the scaling
 * itself to the caller. PlaceOnDisplay picks the scaled size for the fit mode, then offsets it
 * within the area by gravity, Across giving the horizontal lean and Down the vertical one.
 * FitOnDisplay adds the default: a picture that fits, when no fit or sampling is asked for, is
 * enlarged by the largest whole factor and marked for nearest-pixel scaling.
 */
#include "fit/fit.h"

#include <algorithm>
#include <cmath>


namespace {

// At least 1, so a thin picture shrunk hard keeps a side: 3 * 0.1 rounds to 0 and becomes 1.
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
    // Space 48, size 45: difference 3, start 1, leaving 2 on the right. Space 16, size 21:
    // difference -5, start -3, cutting 3 rows above and 2 below.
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

Placement PlaceOnDisplay(int width, int height, FitMode mode, Gravity gravity, const Area& area) {
    const double across = static_cast<double>(area.width) / width;
    const double down = static_cast<double>(area.height) / height;
    Placement placement;
    placement.area = area;
    switch (mode) {
        case FitMode::kContain: {
            // 96 x 64 into 48 x 16: across 0.5, down 0.25, scale 0.25 gives 24 x 16; the min keeps
            // rounding from spilling past the area.
            const double scale = std::min(across, down);
            placement.width = std::min(area.width, ScaledSide(width, scale));
            placement.height = std::min(area.height, ScaledSide(height, scale));
            break;
        }
        case FitMode::kCover: {
            // 96 x 64 into 48 x 16: scale 0.5 gives 48 x 32, cropped by Start; the max keeps
            // rounding from leaving a gap.
            const double scale = std::max(across, down);
            placement.width = std::max(area.width, ScaledSide(width, scale));
            placement.height = std::max(area.height, ScaledSide(height, scale));
            break;
        }
        case FitMode::kStretch:
            placement.width = area.width;
            placement.height = area.height;
            break;
        case FitMode::kNone:
            placement.width = width;
            placement.height = height;
            break;
    }
    placement.left = area.left + Start(area.width, placement.width, Across(gravity));
    placement.top = area.top + Start(area.height, placement.height, Down(gravity));
    return placement;
}

Area AreaOf(const GeometryOptions& options) {
    return options.inset ? kInsideBorder : kWholeDisplay;
}

Fitting FitOnDisplay(int width, int height, const GeometryOptions& options) {
    const Area area = AreaOf(options);
    Fitting fitting;
    fitting.nearest = options.sample;
    // A fit asked for, nearest sampling, or a picture larger than the area uses the mode as given.
    if (options.fitGiven || options.sample || width > area.width || height > area.height) {
        fitting.placement = PlaceOnDisplay(width, height, options.fit, options.gravity, area);
        return fitting;
    }
    // A 12 x 8 picture in a 48 x 16 area: min(4, 2) is 2, placing it at 24 x 16 with kNone so no
    // further scaling happens.
    const int scale = std::min(area.width / width, area.height / height);
    fitting.placement = PlaceOnDisplay(width * scale, height * scale, FitMode::kNone, options.gravity, area);
    fitting.nearest = true;
    return fitting;
}
