// Turns grey 48 x 16 frames into lit and dark pixels: which side of the
// picture is ink, then a threshold (fixed, or Otsu's, found from the
// picture itself) or one of three dithers. Works in linear light, and
// looks only at the picture's own pixels: padding stays dark and never
// sways a threshold. An animation is toned as one picture, so that the
// same source pixels come out the same in every frame.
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
// white) or its light ones (a white logo, a dark screenshot's text).
// Transparent parts never do. Auto decides from the picture.
enum class Ink { kAuto, kDark, kLight };

enum class Dither { kNone, kFloydSteinberg, kAtkinson, kBayer };

struct ToneOptions {
    Ink ink = Ink::kAuto;
    bool automatic = true;   // Otsu's threshold
    double threshold = 0.5;  // when not automatic: lit above this
    Dither dither = Dither::kNone;
};

// The ink that stands out from the background. Where the picture's border
// is mostly transparent, the transparent area is the background, and the
// ink is light when the opaque pixels are mostly light. Otherwise dark is
// the ink, unless the picture is plainly light on dark: 90 % of its border
// and over half of all its pixels on the dark side of `split` (between 0,
// light, and 1, dark), and some on the light side.
Ink ChooseInk(const std::vector<GreyFrame>& frames, double split, bool transparentBorder = false);

// The threshold that best splits `values` in two (Otsu's method), halfway
// between the two classes; 0.5 when they are all alike, so that a plain
// dark picture is lit and a plain light one dark.
double OtsuThreshold(std::vector<float> values);

struct TonedFrames {
    std::vector<PixelBits> frames;
    Ink ink = Ink::kDark;  // as chosen, never kAuto
};

// What is known of a picture beyond its grey frames.
struct PictureKind {
    bool oneBit = false;               // its set pixels are its ink by definition (XBM, PBM)
    bool transparentBorder = false;    // its border was transparent, though cut away by -trim
};

// Tones every frame: auto takes the dark side of a one-bit picture, and
// reads a border cut away as transparent.
TonedFrames ToneFrames(const std::vector<GreyFrame>& frames, const ToneOptions& options,
                       PictureKind kind = PictureKind());

#endif
