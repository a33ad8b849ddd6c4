// The Glowtab display: 48 x 16 one-bit pixels, and how a picture of it is
// held in memory. What every unit that handles pixels needs, and nothing
// of the display file's layout.
#ifndef XBM2GTB_DISPLAY_H
#define XBM2GTB_DISPLAY_H

#include <cstddef>

#include <boost/dynamic_bitset.hpp>

// Pixels row by row, left to right: pixel (row r, column c) is bit r * 48 + c.
using PixelBits = boost::dynamic_bitset<unsigned char>;

const int kDisplayWidth = 48;
const int kDisplayHeight = 16;
const std::size_t kDisplayPixels = kDisplayWidth * kDisplayHeight;

// Where pixel (row, column) stands in a PixelBits sequence.
inline std::size_t PixelIndex(int row, int column) {
    return static_cast<std::size_t>(row * kDisplayWidth + column);
}

#endif
