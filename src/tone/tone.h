// Turns a grey 48 x 16 frame into lit and dark pixels: a threshold (fixed,
// or Otsu's, found from the picture itself) or one of three dithers. Works
// on how lit each pixel should be in linear light, and looks only at the
// picture's own pixels: padding stays dark and never sways a threshold.
#ifndef XBM2GTB_TONE_H
#define XBM2GTB_TONE_H

#include <cstdint>
#include <vector>

#include "display/display.h"

// One frame as the loader hands it on. Over the area of each display
// pixel: how much light the picture gives, in linear light, counting a
// transparent part as giving none; and how much of the pixel the picture
// covers (its alpha: 1 where opaque, 0 in the padding).
struct GreyFrame {
    std::vector<float> light;   // kDisplayPixels values row by row, 0 to 1
    std::vector<float> cover;   // kDisplayPixels values, 0 to 1, never below light
    std::vector<bool> picture;  // which pixels are the picture's, not padding
    std::uint64_t delay = 0;    // milliseconds, as the picture gives it
};

// Which side of the picture lights the display: its dark parts (black on
// white) or its light ones (a white logo). Transparent parts never do.
enum class Ink { kDark, kLight };

enum class Dither { kNone, kFloydSteinberg, kAtkinson, kBayer };

struct ToneOptions {
    Ink ink = Ink::kDark;
    bool automatic = true;   // Otsu's threshold
    double threshold = 0.5;  // when not automatic: lit above this
    Dither dither = Dither::kNone;
};

// The threshold that best splits `values` in two (Otsu's method), halfway
// between the two classes; 0.5 when they are all alike, so that a plain
// dark picture is lit and a plain light one dark.
double OtsuThreshold(std::vector<float> values);

PixelBits ToneFrame(const GreyFrame& frame, const ToneOptions& options);

#endif
