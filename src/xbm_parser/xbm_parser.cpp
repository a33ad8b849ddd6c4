// Actions of the XBM grammar and the parse driver.
#include "xbm_parser/xbm_parser.h"

#include <cstdlib>
#include <iostream>

#include "xbm_parser/xbm_grammar.h"

namespace {

const std::uint64_t kRequiredWidth = 48;
const std::uint64_t kRequiredHeight = 16;

// Dimension errors end the run on the spot, from inside the parse: nothing
// after a wrong size is worth reading.
[[noreturn]] void RejectDimension(const char* dimension, std::uint64_t value,
                                  const char* requirement) {
    std::cerr << dimension << " of " << value << " is not supported!" << std::endl;
    std::cerr << "Glowtab requires a " << requirement << "!" << std::endl;
    std::exit(1);
}

}  // namespace

XBMParser::XBMParser(PixelBits& bits)
    : bits(bits),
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

void XBMParser::SetDefine(const std::string& line) const {
    if (defineLeft.find("_width") != std::string::npos) {
        const std::uint64_t width = GetHexOrDecimalValue(defineRight);
        if (width != kRequiredWidth)
            RejectDimension("Width", width, "width of 48 pixels");
    } else if (defineLeft.find("_height") != std::string::npos) {
        const std::uint64_t height = GetHexOrDecimalValue(defineRight);
        if (height != kRequiredHeight)
            RejectDimension("Height", height, "height of 16 pixels");
    } else {
        std::cerr << "Ignoring unknown: " << line << std::endl;
    }
}

std::uint64_t XBMParser::GetHexOrDecimalValue(const std::string& text) const {
    if (text.compare(0, 2, "0x") == 0)
        return std::strtoull(text.c_str() + 2, nullptr, 16);
    return std::strtoull(text.c_str(), nullptr, 10);
}

bool XBMParse(const std::string& text, PixelBits& bits) {
    const XBMParser parser(bits);
    const boost::spirit::classic::parse_info<> result =
        boost::spirit::classic::parse(text.c_str(), parser);
    if (result.full)
        return true;
    std::cerr << "Parsing failed at " << result.stop << std::endl;
    return false;
}
