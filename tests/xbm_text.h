// Test helpers that build XBM texts and the display bytes they must give,
// worked out from the XBM bytes directly rather than through the program.
#ifndef XBM2GTB_TESTS_XBM_TEXT_H
#define XBM2GTB_TESTS_XBM_TEXT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// 96 bytes that differ from their neighbours: start, start + step, ...
inline Bytes Pattern(unsigned step = 29, unsigned start = 3) {
    Bytes bytes;
    for (unsigned i = 0; i < 96; ++i)
        bytes.push_back(static_cast<unsigned char>(start + i * step));
    return bytes;
}

// 96 zero bytes with single bytes set: {{index, value}, ...}.
inline Bytes PictureWith(std::initializer_list<std::pair<int, unsigned char>> set) {
    Bytes bytes(96, 0);
    for (const auto& entry : set)
        bytes[static_cast<std::size_t>(entry.first)] = entry.second;
    return bytes;
}

// A picture that no mirroring, flipping or turning leaves the same: row r
// lights columns 0 to 3r + 2, and the top row also its last pixel.
inline bool StaircaseLit(int row, int column) {
    return column <= 3 * row + 2 || (row == 0 && column == 47);
}

// The 96 XBM bytes of the picture that `lit(row, column)` describes.
inline Bytes BytesWhereLit(const std::function<bool(int, int)>& lit) {
    Bytes xbm(96, 0);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 48; ++column)
            if (lit(row, column))
                xbm[static_cast<std::size_t>(row * 6 + column / 8)] |=
                    static_cast<unsigned char>(1u << (column % 8));
    return xbm;
}

inline Bytes Staircase() {
    return BytesWhereLit(StaircaseLit);
}

// The layout XBM editors write: two defines, the declaration at the start of
// the next line, twelve numbers a line.
inline std::string XbmText(const Bytes& bytes, const std::string& name = "img") {
    std::string text = "#define " + name + "_width 48\n#define " + name +
                       "_height 16\nstatic unsigned char " + name + "_bits[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "0x%02x", bytes[i]);
        text += (i % 12 == 0 ? "\n   " : " ") + std::string(number) +
                (i + 1 < bytes.size() ? "," : "};\n");
    }
    return text;
}

// The numbers of an XBM text's array, for a picture the test did not make.
inline Bytes XbmBytes(const std::string& text) {
    Bytes bytes;
    for (std::size_t at = text.find('{'); (at = text.find("0x", at)) != std::string::npos; at += 2)
        bytes.push_back(static_cast<unsigned char>(std::strtoul(text.c_str() + at, nullptr, 16)));
    return bytes;
}

// XBM rows are 6 bytes of 8 pixels, leftmost pixel in bit 0; a display
// column is 2 bytes of 8 rows, top row in bit 0.
inline Bytes ExpectedColumns(const Bytes& xbm) {
    Bytes columns;
    for (int column = 0; column < 48; ++column) {
        for (int half = 0; half < 2; ++half) {
            unsigned byte = 0;
            for (int n = 0; n < 8; ++n) {
                const int row = half * 8 + n;
                const unsigned xbmByte = xbm[static_cast<std::size_t>(row * 6 + column / 8)];
                byte |= ((xbmByte >> (column % 8)) & 1u) << n;
            }
            columns.push_back(static_cast<unsigned char>(byte));
        }
    }
    return columns;
}

inline std::string ExpectedDisplayFile(const Bytes& xbm, std::uint64_t delay) {
    const Bytes columns = ExpectedColumns(xbm);
    std::string file(columns.begin(), columns.end());
    for (int i = 0; i < 8; ++i)
        file += static_cast<char>((delay >> (8 * i)) & 0xff);
    return file;
}

// Reading a display file back, from the layout alone: whether it lights
// pixel (row, column), and its delay.
inline bool LitIn(const std::string& file, int row, int column) {
    const unsigned char byte = static_cast<unsigned char>(file.at(static_cast<std::size_t>(2 * column + row / 8)));
    return ((byte >> (row % 8)) & 1u) != 0;
}

inline std::uint64_t DelayIn(const std::string& file) {
    std::uint64_t delay = 0;
    for (int i = 7; i >= 0; --i)
        delay = delay << 8 | static_cast<unsigned char>(file.at(static_cast<std::size_t>(96 + i)));
    return delay;
}

const char* const kParseFailed =
    "Failed to parse file, make sure it is an .xbm (X-Bitmap) file!\n";

// Lines of eight "0x.." entries joined by ", "; a line that is not the last
// keeps its trailing ", ".
inline std::string ExpectedListing(const Bytes& columns) {
    std::string listing;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        char entry[8];
        std::snprintf(entry, sizeof entry, "0x%02x", columns[i]);
        listing += entry;
        if (i + 1 < columns.size())
            listing += ", ";
        if (i % 8 == 7 || i + 1 == columns.size())
            listing += "\n";
    }
    return listing;
}

#endif
