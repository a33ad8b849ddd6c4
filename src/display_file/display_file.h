// The Glowtab display file (.gtb): 96 column bytes followed by the delay in
// milliseconds as 8 little-endian bytes, 104 bytes in all. This unit encodes
// a 48 x 16 picture into column bytes, names the file, writes it, and prints
// the bytes as a hexadecimal listing.
#ifndef XBM2GTB_DISPLAY_FILE_H
#define XBM2GTB_DISPLAY_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/dynamic_bitset.hpp>

// Pixels row by row, left to right: pixel (row r, column c) is bit r * 48 + c.
using PixelBits = boost::dynamic_bitset<unsigned char>;
using ColumnBytes = std::vector<unsigned char>;

const int kDisplayWidth = 48;
const int kDisplayHeight = 16;
const std::size_t kDisplayPixels = kDisplayWidth * kDisplayHeight;
const std::size_t kColumnBytesSize = kDisplayPixels / 8;
const std::size_t kDelaySize = 8;
const std::size_t kDisplayFileSize = kColumnBytesSize + kDelaySize;

// Where pixel (row, column) stands in a PixelBits sequence.
inline std::size_t PixelIndex(int row, int column) {
    return static_cast<std::size_t>(row * kDisplayWidth + column);
}

// For each column from left to right, two bytes: rows 0-7, then rows 8-15.
// Bit n of a byte is the pixel of row 8k + n, where k is the byte's half.
// `pixels` must hold kDisplayPixels bits.
ColumnBytes EncodeColumns(const PixelBits& pixels);

// The inverse of EncodeColumns: kDisplayPixels bits, row by row.
PixelBits DecodeColumns(const ColumnBytes& columns);

// A display file's two fields.
struct DisplayFile {
    ColumnBytes columns;
    std::uint64_t delay = 0;
};

// Splits the kDisplayFileSize bytes of a display file into its fields.
DisplayFile DecodeDisplayFile(const std::string& bytes);

// A delay as the programs take it on the command line: decimal digits,
// optionally after one "+", nothing else, up to 18446744073709551615.
bool ParseDelay(const std::string& text, std::uint64_t& delay);

// The input path cut at the first ".xbm" (any letter case) of its last path
// component, then given the extension ".gtb": "img/Pic.XBM" -> "img/Pic.gtb".
std::string DisplayFilePath(const std::string& inputPath);

// Writes the kDisplayFileSize bytes of a display file to an open stream.
void WriteDisplayBytes(std::FILE* file, const ColumnBytes& columns, std::uint64_t delay);

const char kDisplayFileExtension[] = ".gtb";

// What the display files of a picture in another format are named after:
// its path without the last extension of its file name ("img/Cat.png" ->
// "img/Cat").
std::string PictureStem(const std::string& picturePath);

// The file of frame `number` (counted from 1) of `count`: "stem-001.gtb".
// Numbers have as many digits as `count` needs, at least three, so the
// files sort in playing order.
std::string FramePath(const std::string& stem, std::size_t number, std::size_t count,
                      const std::string& extension = kDisplayFileExtension);

// Whether `name`, a file name, is a numbered frame of `stemName`: the stem,
// "-", three or more digits, then the extension.
bool IsFramePathOf(const std::string& name, const std::string& stemName,
                   const std::string& extension = kDisplayFileExtension);

// Creates or safely replaces `path` with the column bytes and the delay. On
// failure, reports on standard error and returns false; an existing file is
// then left as it was.
bool WriteDisplayFile(const std::string& path, const ColumnBytes& columns,
                      std::uint64_t delay);

// Prints the column bytes as "0x.." entries, eight to a line, to standard output.
void PrintListing(const ColumnBytes& columns);

// The per-byte steps behind WriteDisplayBytes and PrintListing.
void WriteByteToFile(unsigned char value, std::FILE* file);
void PrintByte(unsigned char value, int perLine, std::uint64_t& remaining,
               int& column);

#endif
