// Turns a grey 48 x 16 frame into lit and dark pixels: a threshold (fixed,
// or Otsu's, found from the picture itself) or one of three dithers. Works
// on how lit each pixel should be in linear light, and looks only at the
// picture's own pixels: padding stays dark and never sways a threshold.
#ifndef XBM2GTB_TONE_H
#define XBM2GTB_TONE_H

#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"

// One frame as the loader hands it on.
struct GreyFrame {
    std::vector<float> ink;     // kDisplayPixels values row by row, 0 dark to 1 lit
    std::vector<bool> picture;  // which pixels are the picture's, not padding
    std::uint64_t delay = 0;    // milliseconds, as the picture gives it
};

enum class Dither { kNone, kFloydSteinberg, kAtkinson, kBayer };

struct ToneOptions {
    bool automatic = true;   // Otsu's threshold
    double threshold = 0.5;  // when not automatic: lit above this
    Dither dither = Dither::kNone;
};

bool ParseDither(const std::string& text, Dither& dither);

// "auto", or a percentage from 0 to 100 ("50", "37.5", "60%").
bool ParseThreshold(const std::string& text, ToneOptions& options);

// The threshold that best splits `values` in two (Otsu's method), halfway
// between the two classes; 0.5 when they are all alike, so that a plain
// dark picture is lit and a plain light one dark.
double OtsuThreshold(std::vector<float> values);

PixelBits ToneFrame(const GreyFrame& frame, const ToneOptions& options);

#endif
