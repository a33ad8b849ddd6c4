// Turns grey 48 x 16 frames into lit and dark pixels: which side of the
// picture is ink, then a threshold (fixed, or Otsu's, found from the
// picture itself) or one of three dithers. Works in linear light, and
// looks only at the picture's own pixels: padding stays dark and never
// sways a threshold. An animation is toned as one picture, so that the
// same source pixels come out the same in every frame, with a split that
// keeps its motion.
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
// white) or its light ones (a dark screenshot's text). Transparent parts
// never do. Auto decides from the picture; on transparency it chooses the
// shape: all the picture covers lights, of whatever tones, but a detail of
// other tones inside it (a face's eyes, a badge's letters).
enum class Ink { kAuto, kDark, kLight, kShape };

enum class Dither { kNone, kFloydSteinberg, kAtkinson, kBayer };

struct ToneOptions {
    Ink ink = Ink::kAuto;
    bool automatic = true;   // Otsu's threshold
    double threshold = 0.5;  // when not automatic: how far from the background a pixel must be to light
    Dither dither = Dither::kNone;
};

// What is known of a picture beyond its grey frames.
struct PictureKind {
    bool oneBit = false;  // its set pixels are its ink by definition (XBM, PBM)
    // The picture whole, as the default fit shows it, which the ink is
    // decided from whatever crops, pads or trims the frames toned; null for
    // the frames themselves.
    const std::vector<GreyFrame>* whole = nullptr;
};

// The ink: what stands out from the background. Every pixel counts by how
// much of it the picture covers, its tones falling in two groups (Otsu's
// split of the covered tones). On transparency, the shape; on an opaque
// picture, the side its ground is not on: the ground being its largest
// smooth region when one is clearly largest (a sky, a page), else its
// border when that is plainly dark.
Ink ChooseInk(const std::vector<GreyFrame>& frames);

// The threshold that best splits `values` in two (Otsu's method), halfway
// between the two classes; 0.5 when they are all alike, so that a plain
// dark picture is lit and a plain light one dark.
double OtsuThreshold(std::vector<float> values);

struct TonedFrames {
    std::vector<PixelBits> frames;
    Ink ink = Ink::kDark;         // as chosen, never kAuto
    bool motionLost = false;      // most frames that differ came out the same, whatever the split
};

// Tones every frame: auto takes the dark side of a one-bit picture. An
// animation's automatic threshold is the one nearest Otsu's that keeps
// frames that differ apart.
TonedFrames ToneFrames(const std::vector<GreyFrame>& frames, const ToneOptions& options,
                       const PictureKind& kind = PictureKind());

#endif
