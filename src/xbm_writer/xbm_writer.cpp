#include "xbm_writer/xbm_writer.h"

#include <cctype>
#include <cstdio>

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string XbmText(const PixelBits& pixels, const std::string& name) {
    std::string text = "#define " + name + "_width " + std::to_string(kDisplayWidth) + "\n" +
                       "#define " + name + "_height " + std::to_string(kDisplayHeight) + "\n" +
                       "static unsigned char " + name + "_bits[] = {";
    const std::size_t byteCount = kDisplayPixels / 8;
    for (std::size_t i = 0; i < byteCount; ++i) {
        unsigned byte = 0;
        for (unsigned bit = 0; bit < 8; ++bit)  // the leftmost pixel in bit 0
            byte |= static_cast<unsigned>(pixels[i * 8 + bit]) << bit;
        char number[8];
        std::snprintf(number, sizeof number, "0x%02x", byte);
        text += (i % 12 == 0 ? "\n   " : " ") + std::string(number) +
                (i + 1 < byteCount ? "," : " };\n");
    }
    return text;
}

// A name holding "_width" or "_height" would make the other define look
// like a size of the wrong kind, so those underscores go.
std::string XbmNameFor(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    if (EndsWith(name, ".gtb") || EndsWith(name, ".xbm"))
        name.erase(name.size() - 4);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    for (const char* word : {"_width", "_height"}) {
        for (std::size_t at; (at = name.find(word)) != std::string::npos;)
            name.erase(at, 1);
    }
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        name = "gtb" + name;
    return name;
}
