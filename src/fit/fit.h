// Where a picture goes on the 48 x 16 display, and at what size, for each
// way of fitting it. Plain geometry: the scaling itself is the loader's.
#ifndef XBM2GTB_FIT_H
#define XBM2GTB_FIT_H

#include <cstdint>

#include "display/bitmap.h"

enum class FitMode {
    kContain,  // keep the aspect ratio, show it all, padded
    kCover,    // keep the aspect ratio, fill the display, cropped
    kStretch,  // fill the display, whatever the aspect ratio
    kNone,     // one picture pixel to one display pixel
};

// Which side a picture leans to where it is padded, or keeps where it is
// cropped: centred on each axis unless a side is named.
enum class Gravity {
    kCentre, kNorth, kSouth, kEast, kWest, kNorthEast, kNorthWest, kSouthEast, kSouthWest,
};

// The part of a video taken, and how many frames a second it shows at
// most: its own rate up to kVideoRate unless `fps` says.
struct ClipOptions {
    double fps = 0;             // 0: the clip's own rate, up to kVideoRate
    std::int64_t start = 0;     // microseconds into the clip
    std::int64_t duration = 0;  // microseconds; 0: to its end

    bool Given() const { return fps > 0 || start > 0 || duration > 0; }
};

const double kVideoRate = 25;

// What decoding and fitting a picture depend on.
struct GeometryOptions {
    FitMode fit = FitMode::kContain;
    bool fitGiven = false;   // a fit was asked for, rather than left to the picture
    Gravity gravity = Gravity::kCentre;
    bool trim = false;       // crop the border that is transparent or the border's colour first
    bool sample = false;     // nearest pixel instead of an area average, for pixel art
    bool keepMargin = false; // keep a transparent margin, which is otherwise cut
    bool inset = false;      // placed inside a one-pixel border (the marquee's)
    ClipOptions clip;        // for a video
};

// Where the picture goes: the whole display, or inside the border.
Area AreaOf(const GeometryOptions& options);

struct Placement {
    int width = 0;   // the picture's size once scaled
    int height = 0;
    int left = 0;    // where its top-left pixel lands; negative when cropped
    int top = 0;
    Area area;       // the part of the display it is placed in, and cut to

    // Whether a display pixel shows the picture rather than padding.
    bool Shows(int row, int column) const {
        return column >= left && column < left + width && row >= top && row < top + height && area.Holds(row, column);
    }
};

// `width` and `height` are the picture's, at least 1 each.
Placement PlaceOnDisplay(int width, int height, FitMode mode, Gravity gravity = Gravity::kCentre,
                         const Area& area = kWholeDisplay);

// Where the picture goes with `options`, and whether it is scaled by the
// nearest pixel. A picture that fits the display at a whole scale (1 and
// up), when neither a fit nor -sample is asked for, goes at the largest
// such scale by the nearest pixel, so that pixel art stays crisp.
struct Fitting {
    Placement placement;
    bool nearest = false;
};
Fitting FitOnDisplay(int width, int height, const GeometryOptions& options);

#endif
