// One-bit pictures of any size, for what is drawn before it goes onto the
// display (a text's strip, a page an effect shows), and the part of the
// display they are shown in.
#ifndef XBM2GTB_BITMAP_H
#define XBM2GTB_BITMAP_H

#include <algorithm>
#include <vector>

#include "display/display.h"

// A rectangle of the display: all of it, or what a one-pixel border
// leaves inside it.
struct Area {
    int left = 0;
    int top = 0;
    int width = kDisplayWidth;
    int height = kDisplayHeight;

    bool Holds(int row, int column) const {
        return row >= top && row < top + height && column >= left && column < left + width;
    }
};

const Area kWholeDisplay = {0, 0, kDisplayWidth, kDisplayHeight};
const Area kInsideBorder = {1, 1, kDisplayWidth - 2, kDisplayHeight - 2};

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<bool> bits;  // row by row

    Bitmap() = default;
    Bitmap(int width, int height)
        : width(width), height(height), bits(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

    bool Lit(int x, int y) const {
        return x >= 0 && x < width && y >= 0 && y < height &&
               bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    // Lights (x, y); a pixel outside is dropped.
    void Set(int x, int y) {
        if (x >= 0 && x < width && y >= 0 && y < height)
            bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = true;
    }
};

// The display with `bitmap` drawn into `area`, its top-left pixel at
// (left, top) of the area; what falls outside the area is cut.
inline PixelBits OnDisplay(const Bitmap& bitmap, int left, int top, const Area& area) {
    PixelBits pixels(kDisplayPixels);
    for (int row = 0; row < area.height; ++row)
        for (int column = 0; column < area.width; ++column)
            if (bitmap.Lit(column - left, row - top))
                pixels[PixelIndex(area.top + row, area.left + column)] = true;
    return pixels;
}

// The area of the display as a bitmap of its own.
inline Bitmap FromDisplay(const PixelBits& pixels, const Area& area) {
    Bitmap bitmap(area.width, area.height);
    for (int row = 0; row < area.height; ++row)
        for (int column = 0; column < area.width; ++column)
            if (pixels[PixelIndex(area.top + row, area.left + column)])
                bitmap.Set(column, row);
    return bitmap;
}

// The columns a bitmap's ink spans: from its first lit column to one past
// its last; 0 and 0 when nothing is lit. And the rows likewise.
struct InkSpan {
    int start = 0;
    int end = 0;
};

inline InkSpan ColumnsOfInk(const Bitmap& bitmap) {
    InkSpan span{bitmap.width, 0};
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            if (bitmap.Lit(x, y)) {
                span.start = std::min(span.start, x);
                span.end = std::max(span.end, x + 1);
            }
    return span.end == 0 ? InkSpan() : span;
}

inline InkSpan RowsOfInk(const Bitmap& bitmap) {
    InkSpan span{bitmap.height, 0};
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            if (bitmap.Lit(x, y)) {
                span.start = std::min(span.start, y);
                span.end = std::max(span.end, y + 1);
            }
    return span.end == 0 ? InkSpan() : span;
}

#endif
