// The XBM reader: turns the text of an XBM (X BitMap) image into a sequence
// of pixel bits, and enforces the display's 48 x 16 size through the image's
// width and height #define lines.
#ifndef XBM2GTB_XBM_PARSER_H
#define XBM2GTB_XBM_PARSER_H

#include <cstdint>
#include <string>

#include "display/display.h"

// What the reader does with what it finds besides pixels. This one, the
// converter's, prints each message; on a width other than 48 or a height
// other than 16 it ends the process with status 1, from inside the parse.
// Another reader of XBM may say less, or stop the parse by throwing.
class XbmReporter {
public:
    virtual ~XbmReporter() = default;
    // `dimension` is "Width" or "Height".
    virtual void WrongSize(const char* dimension, std::uint64_t value) const;
    // A #define that is neither a width nor a height, its whole line.
    virtual void UnknownDefine(const std::string& line) const;
    // The text from where reading stopped, when it did not reach the end.
    virtual void StoppedAt(const char* rest) const;
};

// Parses `text` (read up to its first NUL byte) and appends 8 bits to `bits`
// for every number of its data array. Returns whether the whole text was
// understood; when it was not, reports on standard error where reading stopped.
// A width other than 48 or a height other than 16 ends the process with
// status 1 from inside the parse.
bool XBMParse(const std::string& text, PixelBits& bits);

// The same, telling what it finds to `reporter`: how the other tools read
// XBM as the converter does.
bool ParseXbm(const std::string& text, PixelBits& bits, const XbmReporter& reporter);

// Rules of the reader that other readers of XBM text share: the characters
// a name may hold besides letters and digits, the largest number it reads
// (a longer one does not match at all), and how it reads a #define's value.
const char kXbmNameSymbols[] = "_?@$:`";
const std::uint64_t kLargestXbmNumber = 0xffffffffu;
std::uint64_t XbmDefineValue(const std::string& text);

#endif
