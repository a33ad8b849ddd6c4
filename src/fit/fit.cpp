#include "fit/fit.h"

#include <algorithm>
#include <cmath>

#include "command_line/choice.h"
#include "display/display.h"

namespace {

int ScaledSide(int side, double scale) {
    return std::max(1, static_cast<int>(std::lround(side * scale)));
}

// Centred, leaning left and up by half a pixel when the space is odd;
// floor division keeps that true when the picture is larger and cropped.
int CentredStart(int space, int size) {
    const int difference = space - size;
    return difference >= 0 ? difference / 2 : -((-difference + 1) / 2);
}

}  // namespace

bool ParseFitMode(const std::string& text, FitMode& mode) {
    static const std::pair<const char*, FitMode> kModes[] = {{"contain", FitMode::kContain},
                                                             {"cover", FitMode::kCover},
                                                             {"stretch", FitMode::kStretch},
                                                             {"none", FitMode::kNone}};
    return ParseChoice(text, kModes, mode);
}

Placement PlaceOnDisplay(int width, int height, FitMode mode) {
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
    placement.left = CentredStart(kDisplayWidth, placement.width);
    placement.top = CentredStart(kDisplayHeight, placement.height);
    return placement;
}
