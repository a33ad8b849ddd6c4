/*
 * Builds the XBM text of the display: two #define lines from the display size, then one hex byte
 * for each eight pixels, the leftmost pixel in bit 0, twelve bytes a line.
 */
#include "xbm_writer/xbm_writer.h"

#include <cctype>
#include <cstdio>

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
        // When i is a multiple of 12 a new indented line starts, so the first byte begins the line
        // after "{". The last byte gets " };" instead of a comma.
        text += (i % 12 == 0 ? "\n   " : " ") + std::string(number) +
                (i + 1 < byteCount ? "," : " };\n");
    }
    return text;
}
