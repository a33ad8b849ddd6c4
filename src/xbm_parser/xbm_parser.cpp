// Actions of the XBM grammar and the parse driver.
#include "xbm_parser/xbm_parser.h"

#include <cstdlib>

#include "message/message.h"
#include "terminal_escape/terminal_escape.h"
#include "xbm_parser/xbm_grammar.h"

namespace {

// The only width and height SetDefine accepts; any other value goes to the reporter's WrongSize.
const std::uint64_t kRequiredWidth = 48;
const std::uint64_t kRequiredHeight = 16;

// The reporter shared by the one-argument constructor and XBMParse; its methods keep no state, so
// one instance serves every parse.
const XbmReporter kConverterReporter{};

}  // namespace

// Dimension errors end the run on the spot, from inside the parse: nothing
// after a wrong size is worth reading.
void XbmReporter::WrongSize(const char* dimension, std::uint64_t value) const {
    // Only the first letter is looked at: "Width" picks the width message, and any other text
    // picks the height one.
    const bool width = dimension[0] == 'W';
    WriteLine(stderr, dimension + (" of " + std::to_string(value)) + " is not supported!");
    WriteLine(stderr, std::string("Glowtab requires a ") + (width ? "width of 48 pixels" : "height of 16 pixels") + "!");
    // The exit happens inside the parse, so ParseXbm never returns to its caller after a wrong
    // size.
    std::exit(1);
}

void XbmReporter::UnknownDefine(const std::string& line) const {
    WriteLine(stderr, "Ignoring unknown: " + line);
}

// The rest of the file goes to standard error as it is, which callers and
// stored logs rely on; only a terminal gets it made safe, and cut short.
void XbmReporter::StoppedAt(const char* rest) const {
    // The most of the rest that a terminal is shown, after escaping.
    const std::size_t kLongestEcho = 4096;
    if (StandardErrorIsATerminal())
        WriteLine(stderr, "Parsing failed at " + EscapedForTerminal(rest, kLongestEcho));
    else
        WriteLine(stderr, std::string("Parsing failed at ") + rest);
}

XBMParser::XBMParser(PixelBits& bits) : XBMParser(bits, kConverterReporter) {}

// The action methods are const but must record a define's name and value, so the strings sit on
// the heap and are written through references; each reference is bound to the string its pointer
// has just allocated, so the pointer must be set first.
XBMParser::XBMParser(PixelBits& bits, const XbmReporter& reporter)
    : bits(bits),
      reporter(reporter),
      defineLeftPtr(new std::string),
      defineLeft(*defineLeftPtr),
      defineRightPtr(new std::string),
      defineRight(*defineRightPtr) {}

void XBMParser::AppendBits(unsigned char value) const {
    bits.append(value);
}

void XBMParser::SetDefineLeft(const std::string& name) const {
    defineLeft = name;
}

void XBMParser::SetDefineRight(const std::string& value) const {
    defineRight = value;
}

// This relies on SetDefineLeft and SetDefineRight having run for this line. The name is matched by
// substring and width is tried first, so a name holding both "_width" and "_height" counts as a
// width.
void XBMParser::SetDefine(const std::string& line) const {
    if (defineLeft.find("_width") != std::string::npos) {
        const std::uint64_t width = GetHexOrDecimalValue(defineRight);
        if (width != kRequiredWidth)
            reporter.WrongSize("Width", width);
    } else if (defineLeft.find("_height") != std::string::npos) {
        const std::uint64_t height = GetHexOrDecimalValue(defineRight);
        if (height != kRequiredHeight)
            reporter.WrongSize("Height", height);
    } else {
        reporter.UnknownDefine(line);
    }
}

std::uint64_t XBMParser::GetHexOrDecimalValue(const std::string& text) const {
    return XbmDefineValue(text);
}

// Only a lowercase "0x" selects hex: "0x30" gives 48 and "48" gives 48, but "0X30" is read in
// decimal and stops at the X, giving 0. Text with no digits gives 0.
std::uint64_t XbmDefineValue(const std::string& text) {
    if (text.compare(0, 2, "0x") == 0)
        return std::strtoull(text.c_str() + 2, nullptr, 16);
    return std::strtoull(text.c_str(), nullptr, 10);
}

bool XBMParse(const std::string& text, PixelBits& bits) {
    return ParseXbm(text, bits, kConverterReporter);
}

// The text is read through c_str, so it ends at its first NUL. full is set only when the grammar
// consumed all of it; otherwise stop points at the first unread character.
bool ParseXbm(const std::string& text, PixelBits& bits, const XbmReporter& reporter) {
    const XBMParser parser(bits, reporter);
    const boost::spirit::classic::parse_info<> result =
        boost::spirit::classic::parse(text.c_str(), parser);
    if (result.full)
        return true;
    reporter.StoppedAt(result.stop);
    return false;
}
