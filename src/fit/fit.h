// Where a picture goes on the 48 x 16 display, and at what size, for each
// way of fitting it. Plain geometry: the scaling itself is the loader's.
#ifndef XBM2GTB_FIT_H
#define XBM2GTB_FIT_H

#include <string>

enum class FitMode {
    kContain,  // keep the aspect ratio, show it all, centred, padded
    kCover,    // keep the aspect ratio, fill the display, centred, cropped
    kStretch,  // fill the display, whatever the aspect ratio
    kNone,     // one picture pixel to one display pixel, centred
};

bool ParseFitMode(const std::string& text, FitMode& mode);

struct Placement {
    int width = 0;   // the picture's size once scaled
    int height = 0;
    int left = 0;    // where its top-left pixel lands; negative when cropped
    int top = 0;

    // Whether a display pixel shows the picture rather than padding.
    bool Shows(int row, int column) const {
        return column >= left && column < left + width && row >= top && row < top + height;
    }
};

// `width` and `height` are the picture's, at least 1 each.
Placement PlaceOnDisplay(int width, int height, FitMode mode);

#endif
