/*
 * Converts between row-by-row pixel bits and the display file's column bytes, splits and builds
 * the file's bytes, derives the output path from the picture's, and prints a hexadecimal listing.
 * Encoding and decoding share ColumnBitOf, so each is the inverse of the other. The writers lay
 * the delay out low byte first, the order DecodeDisplayFile reads back. WriteDisplayFile opens a
 * PendingFile, fills it, finishes it and only then installs it.
 */
#include "display_file/display_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include <boost/bind/bind.hpp>
// The program never changes its locale, so digits need no grouping rules:
// without this the conversion would start the C++ locale machinery, a good
// part of a small run's start.
#define BOOST_LEXICAL_CAST_ASSUME_C_LOCALE
#include <boost/lexical_cast/try_lexical_convert.hpp>
#include <boost/ref.hpp>

#include "message/message.h"
#include "replace_file/replace_file.h"

namespace {

const int kListingBytesPerLine = 8;

// The one place that knows where a pixel lives in the column bytes.
struct ColumnBit {
    std::size_t byte;
    unsigned bit;
};

// Each column owns two bytes, upper rows first: row 10, column 3 gives byte 2*3 + 10/8 = 7, bit 10
// % 8 = 2.
ColumnBit ColumnBitOf(int row, int column) {
    return {static_cast<std::size_t>(2 * column + row / 8), static_cast<unsigned>(row % 8)};
}

// Each char goes to std::tolower as unsigned char, since a negative value other than EOF is
// undefined for it; the length never changes, so a position found in the copy holds in the
// original.
std::string AsciiLowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

ColumnBytes EncodeColumns(const PixelBits& pixels) {
    ColumnBytes columns(kColumnBytesSize, 0);
    for (int row = 0; row < kDisplayHeight; ++row) {
        for (int column = 0; column < kDisplayWidth; ++column) {
            if (!pixels[PixelIndex(row, column)])
                continue;
            const ColumnBit at = ColumnBitOf(row, column);
            columns[at.byte] = static_cast<unsigned char>(columns[at.byte] | (1u << at.bit));
        }
    }
    return columns;
}

PixelBits DecodeColumns(const ColumnBytes& columns) {
    PixelBits pixels(kDisplayPixels);
    for (int row = 0; row < kDisplayHeight; ++row) {
        for (int column = 0; column < kDisplayWidth; ++column) {
            const ColumnBit at = ColumnBitOf(row, column);
            pixels[PixelIndex(row, column)] = ((columns[at.byte] >> at.bit) & 1u) != 0;
        }
    }
    return pixels;
}

DisplayFile DecodeDisplayFile(const std::string& bytes) {
    DisplayFile file;
    // The bytes must hold at least kDisplayFileSize; the columns are the first kColumnBytesSize of
    // them and the delay the kDelaySize after.
    file.columns.assign(bytes.begin(), bytes.begin() + kColumnBytesSize);
    for (std::size_t i = 0; i < kDelaySize; ++i)
        file.delay |= std::uint64_t{static_cast<unsigned char>(bytes[kColumnBytesSize + i])} << (8 * i);
    return file;
}

bool ParseWholeNumber(const std::string& text, std::uint64_t& number) {
    // The form is checked first: the number converter alone would also
    // take "-1" and wrap it round.
    const std::size_t digitsStart = text.compare(0, 1, "+") == 0 ? 1 : 0;
    return text.size() > digitsStart &&
           text.find_first_not_of("0123456789", digitsStart) == std::string::npos &&
           boost::conversion::try_lexical_convert(text, number);
}

std::string DisplayFilePath(const std::string& inputPath) {
    // Only the file's own name is searched: a folder named "old.xbm" must not
    // send the output out of the folder the picture is in.
    const std::size_t lastSlash = inputPath.rfind('/');
    const std::size_t nameStart = lastSlash == std::string::npos ? 0 : lastSlash + 1;
    // With no ".xbm" in the name, find gives npos and the whole path is kept, "pic.png" becoming
    // "pic.png.gtb"; in "a.xbm.xbm" the first match cuts, giving "a.gtb".
    const std::size_t extension = AsciiLowerCase(inputPath).find(".xbm", nameStart);
    return inputPath.substr(0, extension) + ".gtb";
}

void WriteByteToFile(unsigned char value, std::FILE* file) {
    std::fwrite(&value, 1, 1, file);
}

void WriteDisplayBytes(std::FILE* file, const ColumnBytes& columns, std::uint64_t delay) {
    std::for_each(columns.begin(), columns.end(),
                  boost::bind(&WriteByteToFile, boost::placeholders::_1, file));
    unsigned char delayBytes[kDelaySize];
    // The delay goes low byte first, as DecodeDisplayFile and DisplayFileBytes have it.
    for (std::size_t i = 0; i < kDelaySize; ++i)
        delayBytes[i] = static_cast<unsigned char>(delay >> (8 * i));
    std::fwrite(delayBytes, sizeof delayBytes, 1, file);
}

std::string DisplayFileBytes(const ColumnBytes& columns, std::uint64_t delay) {
    std::string bytes(columns.begin(), columns.end());
    for (std::size_t i = 0; i < kDelaySize; ++i)
        bytes += static_cast<char>(static_cast<unsigned char>(delay >> (8 * i)));
    return bytes;
}

bool WriteDisplayFile(const std::string& path, const ColumnBytes& columns,
                      std::uint64_t delay) {
    // "Error, can't create file: PATH: reason", or "can't write file: ...".
    std::string error;
    const std::unique_ptr<PendingFile> file = PendingFile::Open(path, error, Durability::kRenameOnly, "file: " + path);
    if (file != nullptr) {
        WriteDisplayBytes(file->stream(), columns, delay);
        // Install runs only once Finish has succeeded; either failure leaves its reason in error.
        if (file->Finish(error) && file->Install(error))
            return true;
    }
    WriteLine(stderr, "Error, " + error);
    return false;
}

void PrintByte(unsigned char value, int perLine, std::uint64_t& remaining,
               int& column) {
    // The last byte gets no comma and ends its line; column wraps every perLine entries, so 96
    // bytes at 8 a line make 12 lines.
    --remaining;
    std::string separator = remaining != 0 ? ", " : "";
    ++column;
    if (column % perLine == 0 || remaining == 0) {
        separator += "\n";
        column = 0;
    }
    char entry[19];
    std::snprintf(entry, sizeof entry, "0x%02x%s", value, separator.c_str());
    std::fputs(entry, stdout);
}

void PrintListing(const ColumnBytes& columns) {
    std::uint64_t remaining = columns.size();
    int column = 0;
    // boost::bind copies what it binds, so the counters go through boost::ref for each call to see
    // the previous call's changes.
    std::for_each(columns.begin(), columns.end(),
                  boost::bind(&PrintByte, boost::placeholders::_1,
                              kListingBytesPerLine, boost::ref(remaining),
                              boost::ref(column)));
}
