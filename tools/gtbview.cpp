// gtbview: shows what a Glowtab display file will put on the circuit, in
// the terminal, or turns it back into a picture (XBM or plain PBM).
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "display_file/display_file.h"

namespace {

enum class Format { kHalfBlocks, kAscii, kXbm, kPbm };

int Usage() {
    std::cerr << "Usage: gtbview [-ascii | -xbm | -pbm] FILE.gtb\n"
                 "Shows a Glowtab display file: as a picture in the terminal (the default),\n"
                 "in # and . characters (-ascii), or as XBM (-xbm) or plain PBM (-pbm) text.\n";
    return 1;
}

bool ReadOptions(int argc, char* argv[], Format& format, std::string& path) {
    if (argc == 2 && argv[1][0] != '-') {
        format = Format::kHalfBlocks;
    } else if (argc == 3) {
        const std::string option = argv[1];
        if (option == "-ascii")
            format = Format::kAscii;
        else if (option == "-xbm")
            format = Format::kXbm;
        else if (option == "-pbm")
            format = Format::kPbm;
        else
            return false;
    } else {
        return false;
    }
    path = argv[argc - 1];
    return true;
}

bool ReadDisplayFile(const std::string& path, DisplayFile& file) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        std::cerr << "gtbview: can't open " << path << ": " << std::strerror(errno) << "\n";
        return false;
    }
    std::string bytes;
    char buffer[4096];
    std::size_t count;
    // One byte more than a display file holds is enough to tell it is not one.
    while (bytes.size() <= kDisplayFileSize &&
           (count = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        bytes.append(buffer, count);
    const int error = std::ferror(stream) != 0 ? errno : 0;
    std::fclose(stream);
    if (error != 0) {
        std::cerr << "gtbview: can't read " << path << ": " << std::strerror(error) << "\n";
        return false;
    }
    if (bytes.size() != kDisplayFileSize) {
        std::cerr << "gtbview: " << path << " is not a display file: it has "
                  << (bytes.size() > kDisplayFileSize ? "more than 104" : std::to_string(bytes.size()))
                  << " bytes, a display file has exactly 104\n";
        return false;
    }
    file = DecodeDisplayFile(bytes);
    return true;
}

bool Pixel(const PixelBits& pixels, int row, int column) {
    return pixels[PixelIndex(row, column)];
}

// Two pixel rows per text line, so that the picture keeps its shape.
void DrawHalfBlocks(const PixelBits& pixels) {
    const char* const kCells[2][2] = {{" ", "\u2584"}, {"\u2580", "\u2588"}};
    std::string horizontal;
    for (int column = 0; column < kDisplayWidth; ++column)
        horizontal += "\u2500";
    std::cout << "\u250c" << horizontal << "\u2510\n";
    for (int row = 0; row < kDisplayHeight; row += 2) {
        std::cout << "\u2502";
        for (int column = 0; column < kDisplayWidth; ++column)
            std::cout << kCells[Pixel(pixels, row, column)][Pixel(pixels, row + 1, column)];
        std::cout << "\u2502\n";
    }
    std::cout << "\u2514" << horizontal << "\u2518\n";
}

void DrawAscii(const PixelBits& pixels) {
    for (int row = 0; row < kDisplayHeight; ++row) {
        for (int column = 0; column < kDisplayWidth; ++column)
            std::cout << (Pixel(pixels, row, column) ? '#' : '.');
        std::cout << '\n';
    }
}

// The XBM names come from the file name, made into a C identifier. A name
// holding "_width" or "_height" would make the other define look like a
// size of the wrong kind, so those underscores go.
std::string XbmName(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t extension = name.rfind(".gtb");
    if (extension != std::string::npos && extension + 4 == name.size())
        name.erase(extension);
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

void WriteXbm(const PixelBits& pixels, const std::string& name) {
    std::cout << "#define " << name << "_width " << kDisplayWidth << "\n"
              << "#define " << name << "_height " << kDisplayHeight << "\n"
              << "static unsigned char " << name << "_bits[] = {";
    const std::size_t byteCount = kDisplayPixels / 8;
    for (std::size_t i = 0; i < byteCount; ++i) {
        unsigned byte = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            byte |= static_cast<unsigned>(pixels[i * 8 + bit]) << bit;
        char number[8];
        std::snprintf(number, sizeof number, "0x%02x", byte);
        std::cout << (i % 12 == 0 ? "\n   " : " ") << number << (i + 1 < byteCount ? "," : " };\n");
    }
}

void WritePbm(const PixelBits& pixels) {
    std::cout << "P1\n" << kDisplayWidth << " " << kDisplayHeight << "\n";
    for (int row = 0; row < kDisplayHeight; ++row) {
        for (int column = 0; column < kDisplayWidth; ++column)
            std::cout << (Pixel(pixels, row, column) ? '1' : '0');
        std::cout << '\n';
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    Format format;
    std::string path;
    if (!ReadOptions(argc, argv, format, path))
        return Usage();
    DisplayFile file;
    if (!ReadDisplayFile(path, file))
        return 1;

    const PixelBits pixels = DecodeColumns(file.columns);
    switch (format) {
        case Format::kHalfBlocks: DrawHalfBlocks(pixels); break;
        case Format::kAscii: DrawAscii(pixels); break;
        case Format::kXbm: WriteXbm(pixels, XbmName(path)); return 0;
        case Format::kPbm: WritePbm(pixels); return 0;
    }
    std::cout << "Delay: " << file.delay << " ms\n";
    std::cout.flush();
    return std::cout ? 0 : 1;
}
