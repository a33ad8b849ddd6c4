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

#include "display/display.h"

using ColumnBytes = std::vector<unsigned char>;

const std::size_t kColumnBytesSize = kDisplayPixels / 8;
const std::size_t kDelaySize = 8;
const std::size_t kDisplayFileSize = kColumnBytesSize + kDelaySize;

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

// A whole number as the programs take it on the command line (a delay, a
// count): decimal digits, optionally after one "+", nothing else, up to
// 18446744073709551615.
bool ParseWholeNumber(const std::string& text, std::uint64_t& number);

// The input path cut at the first ".xbm" (any letter case) of its last path
// component, then given the extension ".gtb": "img/Pic.XBM" -> "img/Pic.gtb".
std::string DisplayFilePath(const std::string& inputPath);

// Writes the kDisplayFileSize bytes of a display file to an open stream.
void WriteDisplayBytes(std::FILE* file, const ColumnBytes& columns, std::uint64_t delay);

// The same bytes, in memory.
std::string DisplayFileBytes(const ColumnBytes& columns, std::uint64_t delay);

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
