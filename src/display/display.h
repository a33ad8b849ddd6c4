// The Glowtab display: 48 x 16 one-bit pixels, and how a picture of it is
// held in memory. What every unit that handles pixels needs, and nothing
// of the display file's layout.
#ifndef XBM2GTB_DISPLAY_H
#define XBM2GTB_DISPLAY_H

#include <cstddef>
#include <string>
#include <vector>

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

// The pixels as 16 rows of 48 characters, `lit` or `dark` each.
inline std::vector<std::string> PixelRows(const PixelBits& pixels, char lit, char dark) {
    std::vector<std::string> rows(kDisplayHeight, std::string(kDisplayWidth, dark));
    for (int row = 0; row < kDisplayHeight; ++row)
        for (int column = 0; column < kDisplayWidth; ++column)
            if (pixels[PixelIndex(row, column)])
                rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = lit;
    return rows;
}

// The pixels of 16 rows of 48 characters, lit where a row holds `lit`.
inline PixelBits PixelsFromRows(const std::vector<std::string>& rows, char lit) {
    PixelBits pixels(kDisplayPixels);
    for (int row = 0; row < kDisplayHeight && row < static_cast<int>(rows.size()); ++row)
        for (int column = 0; column < kDisplayWidth && column < static_cast<int>(rows[static_cast<std::size_t>(row)].size()); ++column)
            pixels[PixelIndex(row, column)] = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == lit;
    return pixels;
}

#endif
