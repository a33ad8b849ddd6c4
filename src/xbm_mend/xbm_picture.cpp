/*
 * Turns XBM text into a width, a height and a grid of 0/1 pixels. ReadXbmPicture scans the items
 * once, taking size defines wherever they stand and keeping only the first array. CompleteSize
 * then fills in any side the defines left at zero from the array's number count, and the size is
 * checked against `largest`. ReadBits then walks the numbers a second time with BodyScanner. On a
 * failure after the size is known, the picture keeps that size but has no pixels.
 */
#include "xbm_mend/xbm_picture.h"

#include "xbm_mend/xbm_scan.h"
#include "xbm_parser/xbm_parser.h"

namespace {

bool Fail(const std::string& name, const std::string& why, std::string& error) {
    error = name + ": the XBM can't be read: " + why;
    return false;
}

// Fills the pixels from the array's numbers: each row starts on a new
// number, the leftmost pixel in the lowest bit.
bool ReadBits(const std::string& text, const ArrayDeclaration& array, XbmPicture& picture,
              const std::string& name, std::string& error) {
    // A row starts on a fresh number, so it takes the width over the bits per number, rounded up:
    // a 10 x 4 byte picture needs 2 numbers a row, exactly 8 in all.
    const unsigned bitsPerNumber = array.shorts ? 16 : 8;
    const std::uint64_t perRow = (picture.width + bitsPerNumber - 1) / bitsPerNumber;
    if (array.body.numbers != perRow * picture.height)
        return Fail(name, "it holds " + std::to_string(array.body.numbers) + " numbers, " +
                              std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                              " pixels need " + std::to_string(perRow * picture.height),
                    error);
    picture.pixels.assign(picture.width * picture.height, 0);
    BodyScanner scanner(text, array.header.end);
    // The body already passed ReadBody during the scan, so restarting at header.end meets no
    // error.
    ScanError ignored;  // the array was read once already
    std::uint64_t index = 0;
    for (BodyToken token; scanner.Next(token, ignored) && token.kind != BodyToken::Kind::kClose;) {
        if (token.kind != BodyToken::Kind::kNumber)
            continue;
        // With 2 numbers a row and width 10, index 5 is row 2 from pixel 8, and the bit loop stops
        // after bit 1; higher bits of a number are dropped.
        const std::uint64_t row = index / perRow, first = index % perRow * bitsPerNumber;
        for (unsigned bit = 0; bit < bitsPerNumber && first + bit < picture.width; ++bit)
            picture.pixels[row * picture.width + first + bit] = (token.value >> bit) & 1u;
        ++index;
    }
    return true;
}

// The size the array's numbers give when the defines leave it open: a
// width alone sets the height; no size at all is the display's, when the
// numbers fill it exactly (as the converter reads such a file).
bool CompleteSize(const ArrayDeclaration& array, XbmPicture& picture, const std::string& name, std::string& error) {
    const unsigned bitsPerNumber = array.shorts ? 16 : 8;
    const std::uint64_t numbers = array.body.numbers;
    if (picture.width == 0 && picture.height == 0) {
        // Bytes must number 96 (48 / 8 * 16), and 16-bit numbers must number 48.
        const std::uint64_t displayNumbers = 48 / bitsPerNumber * 16;
        if (numbers != displayNumbers)
            return Fail(name, "no width and height, and its " + std::to_string(numbers) +
                                  " numbers are not the 48 x 16 pixels taken then", error);
        picture.width = 48;
        picture.height = 16;
    } else if (picture.height == 0) {
        const std::uint64_t perRow = (picture.width + bitsPerNumber - 1) / bitsPerNumber;
        if (numbers == 0 || numbers % perRow != 0)
            return Fail(name, "no height, and its " + std::to_string(numbers) + " numbers are no whole number of " +
                                  std::to_string(picture.width) + "-pixel rows", error);
        // Width 10 in bytes is 2 numbers a row, so 40 numbers make height 20 and 41 fail.
        picture.height = numbers / perRow;
    } else if (picture.width == 0) {
        if (numbers == 0 || numbers % picture.height != 0)
            return Fail(name, "no width, and its " + std::to_string(numbers) + " numbers are no whole number of " +
                                  "numbers for each of its " + std::to_string(picture.height) + " rows", error);
        // The width comes out a whole number of numbers wide: 32 bytes over 16 rows give width 16.
        picture.width = numbers / picture.height * bitsPerNumber;
    }
    return true;
}

// Only names ending in _width or _height count, and a later one overwrites an earlier one.
void ReadDefine(const std::string& text, const XbmItem& item, XbmPicture& picture) {
    const std::string define = text.substr(item.defineName.begin, item.defineName.size());
    const std::uint64_t value = XbmDefineValue(text.substr(item.defineValue.begin, item.defineValue.size()));
    if (EndsWith(define, "_width"))
        picture.width = value;
    else if (EndsWith(define, "_height"))
        picture.height = value;
}

}  // namespace

bool ReadXbmPicture(const std::string& text, const std::string& name, std::uint64_t largest,
                    XbmPicture& picture, std::string& error) {
    picture = XbmPicture();
    // Text starting with these three bytes is scanned from offset 3.
    const std::size_t start = text.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    XbmScanner scanner(text, start);
    ScanError scanError;
    bool found = false;
    ArrayDeclaration array;
    // The defines may stand before the array or after it: the first array
    // is the picture, the defines anywhere give its size.
    XbmItem item;
    bool read = true;
    while ((read = scanner.Next(item, scanError)) && item.kind != XbmItem::Kind::kEnd) {
        if (item.kind == XbmItem::Kind::kDefine) {
            ReadDefine(text, item, picture);
        } else if (item.kind == XbmItem::Kind::kArray && !found) {
            found = true;
            array = item.array;
        }
    }
    // A scan error is reported only when it came before any array; after the first array it just
    // ends the loop.
    if (!found) {
        return read ? Fail(name, "no array of pixels", error)
                   : Fail(name, "line " + std::to_string(LineOf(text, scanError.at)) + ": " + scanError.message, error);
    }
    if (!CompleteSize(array, picture, name, error))
        return false;
    if (picture.width > largest || picture.height > largest || picture.width * picture.height > largest) {
        error = name + ": the picture is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                " pixels, over the limit of 100 million pixels a frame";
        return false;
    }
    return ReadBits(text, array, picture, name, error);
}
