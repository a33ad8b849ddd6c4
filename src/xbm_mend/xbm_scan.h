// A lenient reader of XBM text as editors and converters write it: it finds
// the #define lines, the comments, the array declaration and its numbers in
// any of the common layouts, and keeps their places in the text, so that a
// mended file can be the original with only the faulty pieces rewritten.
// It keeps nothing per number, so that huge files are read in constant room.
#ifndef XBM2GTB_XBM_SCAN_H
#define XBM2GTB_XBM_SCAN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
};

// Something the reader cannot make sense of, and where.
struct ScanError {
    std::size_t at = 0;    // offset in the text; npos when it is the text as a whole
    std::string message;   // "can't read ..."
};

// The array's numbers as a whole, gathered while looking for its end.
struct ArrayBody {
    Span span;                   // after "{", up to the "}"
    std::uint64_t numbers = 0;
    bool spaceBeforeComma = false;
    std::size_t trailingComma = std::string::npos;  // offset of a comma before "}"
};

struct ArrayDeclaration {
    Span header;                      // the first word up to and including "{"
    std::vector<std::string> words;   // the words before the name, in order
    Span name;
    bool spaceBeforeBracket = false;
    bool sized = false;               // something between "[" and "]"
    bool shorts = false;              // 16-bit X10 numbers
    ArrayBody body;
};

struct XbmItem {
    enum class Kind { kBlank, kComment, kDefine, kArray, kEnd };
    Kind kind = Kind::kEnd;
    Span span;  // the whole item; a #define's includes its line end
    Span defineName;
    Span defineValue;
    ArrayDeclaration array;
};

// Reads the text item by item: whitespace runs, comments, #define lines and
// array statements.
class XbmScanner {
public:
    XbmScanner(const std::string& text, std::size_t start);

    // The next item, or kEnd. False, with `error` set, at text it cannot read.
    bool Next(XbmItem& item, ScanError& error);

private:
    bool ReadDefine(XbmItem& item, ScanError& error);
    bool ReadArray(XbmItem& item, ScanError& error);

    const std::string& text_;
    std::size_t at_;
};

// The tokens of an array's body, for whoever walks the numbers.
struct BodyToken {
    enum class Kind { kBlank, kComment, kNumber, kComma, kClose };
    Kind kind = Kind::kClose;
    Span span;
    std::uint64_t value = 0;  // for numbers; capped just above the reader's largest
};

class BodyScanner {
public:
    BodyScanner(const std::string& text, std::size_t start);
    bool Next(BodyToken& token, ScanError& error);

private:
    const std::string& text_;
    std::size_t at_;
};

// Whether `text` is a name xbm2gtb reads, and the nearest one that is.
bool IsIdentifier(const std::string& text);
std::string AsIdentifier(std::string text);

// The line (counted from 1) of an offset, for messages.
std::size_t LineOf(const std::string& text, std::size_t offset);

// Whether a #define's name ends so ("_width").
bool EndsWith(const std::string& text, const char* end);

#endif
