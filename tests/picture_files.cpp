/*
 * Builds test pictures in memory and writes them as files whose expected decoding is known
 * exactly. PNG, JPEG, TIFF, WebP and animations go through libvips, after ToVips turns a
 * TestPicture into a four-band sRGB image. PNM, SVG, BMP and GIF are written byte by byte, with
 * PutLittleEndian for header fields and IsDark or Grey turning each pixel into the few levels
 * those formats take. The GIF writer chains Lzw and SubBlocks to form each frame's image data.
 */
#include "picture_files.h"

#include <stdexcept>

#include <vips/vips8>

namespace {

using vips::VImage;

void StartVips() {
    // A function-local static runs VIPS_INIT once; if it failed, every later call throws again
    // instead of retrying.
    static const bool started = VIPS_INIT("picture_files") == 0;
    if (!started)
        throw std::runtime_error("libvips did not start");
}

VImage ToVips(const TestPicture& picture) {
    StartVips();
    std::vector<unsigned char> bytes;
    // Interleaves the pixels as R, G, B, A bytes, the band order the four-band image below is read
    // in.
    for (const Rgba& pixel : picture.pixels)
        bytes.insert(bytes.end(), {pixel.r, pixel.g, pixel.b, pixel.a});
    return VImage::new_from_memory(bytes.data(), bytes.size(), picture.width, picture.height, 4,
                                   VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The size check comes first because the unsigned subtraction would wrap for a suffix longer
    // than the text.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Lowest byte first, as BMP and GIF headers store numbers: 0x0102 with two bytes becomes 02 01.
void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

bool IsDark(const Rgba& pixel) {
    // A channel sum under 384 counts as dark, so mid grey (128, 128, 128), summing to 384, is
    // light.
    return pixel.r + pixel.g + pixel.b < 3 * 128;
}

unsigned char Grey(const Rgba& pixel) {
    return static_cast<unsigned char>((pixel.r + pixel.g + pixel.b) / 3);
}

// LZW with 9-bit codes only: a clear code before the table could grow to
// 10 bits, so every pixel is written as its own literal code.
std::string Lzw(const std::vector<unsigned char>& indices) {
    // With 8-bit literals, 256 and 257 are the clear and end codes. 250 literals after a clear add
    // at most 249 table entries from 258, ending at 506, below 512, where codes would widen to 10
    // bits.
    const int kClear = 256, kEnd = 257, kLiteralsPerClear = 250;
    std::string bytes;
    std::uint32_t pending = 0;
    int bits = 0;
    auto put = [&](int code) {
        // Codes are packed lowest bit first; fewer than 8 bits are ever left in pending, so adding
        // 9 more stays well within 32. The first clear, 256, writes byte 00 and leaves one bit.
        pending |= static_cast<std::uint32_t>(code) << bits;
        for (bits += 9; bits >= 8; bits -= 8, pending >>= 8)
            bytes += static_cast<char>(pending & 0xff);
    };
    put(kClear);
    int sinceClear = 0;
    for (unsigned char index : indices) {
        // The counter starts at 0, so the first 250 indices go out before the test is true; after
        // each later clear it restarts at 1 for the index written just below.
        if (sinceClear++ == kLiteralsPerClear) {
            put(kClear);
            sinceClear = 1;
        }
        put(index);
    }
    put(kEnd);
    // Writes the last partial byte, whose unused high bits are zero.
    if (bits > 0)
        bytes += static_cast<char>(pending & 0xff);
    return bytes;
}

std::string SubBlocks(const std::string& data) {
    std::string out;
    // Splits the data into GIF sub-blocks of at most 255 bytes, each led by its length: 600 bytes
    // give blocks of 255, 255 and 90, then the zero-length terminator.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t size = std::min<std::size_t>(255, data.size() - at);
        out += static_cast<char>(size);
        out += data.substr(at, size);
    }
    return out + '\0';
}

}  // namespace

TestPicture::TestPicture(int width, int height, Rgba fill)
    : width(width), height(height), pixels(static_cast<std::size_t>(width * height), fill) {}

TestPicture TwoColour(int width, int height, const std::function<bool(int, int)>& lit) {
    TestPicture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at(x, y) = lit(x, y) ? kBlack : kWhite;
    return picture;
}

TestPicture Enlarged(const TestPicture& picture, int factor) {
    TestPicture large(picture.width * factor, picture.height * factor);
    for (int y = 0; y < large.height; ++y)
        for (int x = 0; x < large.width; ++x)
            large.at(x, y) = picture.at(x / factor, y / factor);
    return large;
}

namespace {

TestPicture Mirrored(const TestPicture& picture) {
    TestPicture mirrored(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            mirrored.at(picture.width - 1 - x, y) = picture.at(x, y);
    return mirrored;
}

TestPicture Flipped(const TestPicture& picture) {
    TestPicture flipped(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            flipped.at(x, picture.height - 1 - y) = picture.at(x, y);
    return flipped;
}

TestPicture Transposed(const TestPicture& picture) {
    // Width and height swap, so at(y, x) here indexes a picture whose width is the source's
    // height.
    TestPicture transposed(picture.height, picture.width);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            transposed.at(y, x) = picture.at(x, y);
    return transposed;
}

}  // namespace

// Orientation 6 shows the stored picture turned a quarter to the right, so
// the camera stored it turned a quarter to the left: transposed, then
// flipped; and so on for the others.
TestPicture StoredForOrientation(const TestPicture& upright, int orientation) {
    switch (orientation) {
        case 2: return Mirrored(upright);
        case 3: return Mirrored(Flipped(upright));
        case 4: return Flipped(upright);
        case 5: return Transposed(upright);
        case 6: return Flipped(Transposed(upright));
        case 7: return Mirrored(Flipped(Transposed(upright)));
        case 8: return Mirrored(Transposed(upright));
        // 0, 1 and any value outside 2 to 8 leave the picture as it is.
        default: return upright;
    }
}

void SaveWithVips(const TestPicture& picture, const std::string& path, int orientation) {
    VImage image = ToVips(picture);
    if (orientation != 0)
        image.set("orientation", orientation);
    if (EndsWith(path, ".jpg"))
        image.flatten().jpegsave(path.c_str(), VImage::option()->set("Q", 100)->set(
                                                   "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF));
    else if (EndsWith(path, ".webp"))
        image.webpsave(path.c_str(), VImage::option()->set("lossless", true));
    else
        image.write_to_file(path.c_str());
}

void SaveAnimation(const std::vector<TestPicture>& frames, const std::vector<int>& delays,
                   const std::string& path) {
    std::vector<VImage> pages;
    for (const TestPicture& frame : frames)
        pages.push_back(ToVips(frame));
    // The frames are stacked one below another into a single tall image; page-height tells the
    // saver where each frame starts. frames must not be empty, since frames[0] sets that height.
    VImage strip = VImage::arrayjoin(pages, VImage::option()->set("across", 1)).copy_memory();
    strip.set("page-height", frames[0].height);
    strip.set("delay", delays);
    strip.set("loop", 0);
    if (EndsWith(path, ".webp"))
        strip.webpsave(path.c_str(), VImage::option()->set("lossless", true));
    else
        strip.gifsave(path.c_str());
}

std::string Pnm(const TestPicture& picture, const std::string& magic) {
    std::string out = magic + "\n" + std::to_string(picture.width) + " " +
                      std::to_string(picture.height) + "\n";
    // The second character of the magic selects the kind; plain and binary bitmaps, P1 and P4,
    // carry no maximum value line, while the others declare 255.
    const char kind = magic[1];
    if (kind != '1' && kind != '4')
        out += "255\n";
    for (int y = 0; y < picture.height; ++y) {
        unsigned packed = 0;
        for (int x = 0; x < picture.width; ++x) {
            const Rgba& pixel = picture.at(x, y);
            switch (kind) {
                case '1': out += IsDark(pixel) ? "1 " : "0 "; break;
                case '2': out += std::to_string(Grey(pixel)) + " "; break;
                case '3':
                    out += std::to_string(pixel.r) + " " + std::to_string(pixel.g) + " " +
                           std::to_string(pixel.b) + " ";
                    break;
                case '4':
                    // Eight pixels per byte, leftmost in the high bit, and each row ends on a byte
                    // boundary: a row of 10 pixels yields one byte after x = 7 and one after x =
                    // 9, holding two pixels in its top bits.
                    packed |= (IsDark(pixel) ? 1u : 0u) << (7 - x % 8);
                    if (x % 8 == 7 || x + 1 == picture.width) {
                        out += static_cast<char>(packed);
                        packed = 0;
                    }
                    break;
                case '5': out += static_cast<char>(Grey(pixel)); break;
                case '6': out += {static_cast<char>(pixel.r), static_cast<char>(pixel.g),
                                  static_cast<char>(pixel.b)}; break;
            }
        }
        // Only the plain text kinds, P1 to P3, end each row with a newline; the binary kinds run
        // their bytes on.
        if (kind <= '3')
            out += '\n';
    }
    return out;
}

std::string Svg(const TestPicture& picture) {
    const std::string width = std::to_string(picture.width);
    const std::string height = std::to_string(picture.height);
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width +
                      "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height +
                      "\">\n<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"#fff\"/>\n";
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (IsDark(picture.at(x, y)))
                out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                       "\" width=\"1\" height=\"1\" fill=\"#000\"/>\n";
    return out + "</svg>\n";
}

std::string Bmp(const TestPicture& picture, BmpLayout layout) {
    const bool os2 = layout == BmpLayout::kOs2;
    // 12 bytes is the OS/2 core header and 40 the common info header; pixel data starts after
    // these and the 14-byte file header.
    const std::uint32_t headerSize = os2 ? 12 : 40;
    const std::uint32_t dataStart = 14 + headerSize;
    // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes of colour and a row of 16.
    const int rowSize = (picture.width * 3 + 3) / 4 * 4;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(rowSize * picture.height);
    std::string out = "BM";
    PutLittleEndian(out, dataStart + imageSize, 4);
    PutLittleEndian(out, 0, 4);
    PutLittleEndian(out, dataStart, 4);
    PutLittleEndian(out, headerSize, 4);
    if (os2) {
        PutLittleEndian(out, static_cast<std::uint32_t>(picture.width), 2);
        PutLittleEndian(out, static_cast<std::uint32_t>(picture.height), 2);
    } else {
        PutLittleEndian(out, static_cast<std::uint32_t>(picture.width), 4);
        // A negative height marks a top-down file; the cast to unsigned stores its
        // two's-complement form.
        const int height = layout == BmpLayout::kTopDown ? -picture.height : picture.height;
        PutLittleEndian(out, static_cast<std::uint32_t>(height), 4);
    }
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, 24, 2);
    if (!os2) {
        // The six remaining info-header fields: compression 0 for none, the image size, horizontal
        // and vertical resolution, and two colour counts left at 0.
        for (std::uint32_t field : {0u, imageSize, 2835u, 2835u, 0u, 0u})
            PutLittleEndian(out, field, 4);
    }
    for (int row = 0; row < picture.height; ++row) {
        const int y = layout == BmpLayout::kTopDown ? row : picture.height - 1 - row;
        std::string line;
        for (int x = 0; x < picture.width; ++x) {
            const Rgba& pixel = picture.at(x, y);
            // BMP stores each pixel as blue, green, red.
            line += {static_cast<char>(pixel.b), static_cast<char>(pixel.g), static_cast<char>(pixel.r)};
        }
        out += line + std::string(static_cast<std::size_t>(rowSize) - line.size(), '\0');
    }
    return out;
}

std::string Gif(int width, int height, const std::vector<GifFrame>& frames) {
    const int kWhiteIndex = 0, kBlackIndex = 1, kClearIndex = 2;
    std::string out = "GIF89a";
    PutLittleEndian(out, static_cast<std::uint32_t>(width), 2);
    PutLittleEndian(out, static_cast<std::uint32_t>(height), 2);
    // Only indices 0 to 2 are used by the frames; index 1 is black, index 2 has blue 0 and every
    // other entry is white.
    out += {static_cast<char>(0xf7), 0, 0};  // a table of 256 colours, background 0
    for (int i = 0; i < 256; ++i) {
        const char level = i == kBlackIndex ? 0 : static_cast<char>(0xff);
        out += {level, level, i == kClearIndex ? '\0' : level};
    }
    // The NETSCAPE2.0 application block with a loop count of 0, which makes viewers repeat the
    // animation without end.
    out += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const GifFrame& frame : frames) {
        // A graphic control extension: the disposal method sits in bits 2 to 4 and bit 0 turns on
        // transparency for the index written two fields later.
        out += {'\x21', static_cast<char>(0xf9), 4, static_cast<char>(frame.disposal << 2 | 1)};
        PutLittleEndian(out, static_cast<std::uint32_t>(frame.delay), 2);
        out += {static_cast<char>(kClearIndex), 0, ','};
        for (int field : {frame.left, frame.top, frame.picture.width, frame.picture.height})
            PutLittleEndian(out, static_cast<std::uint32_t>(field), 2);
        out += '\0';
        std::vector<unsigned char> indices;
        for (const Rgba& pixel : frame.picture.pixels)
            indices.push_back(static_cast<unsigned char>(
                pixel.a == 0 ? kClearIndex : IsDark(pixel) ? kBlackIndex : kWhiteIndex));
        // 8 is the minimum LZW code size, matching the 8-bit literals Lzw writes.
        out += '\x08' + SubBlocks(Lzw(indices));
    }
    return out + ';';
}

PictureSize SizeWithVips(const std::string& path) {
    StartVips();
    // Only the width and height are read here, from the image's header.
    const vips::VImage image = vips::VImage::new_from_file(path.c_str());
    return {image.width(), image.height()};
}
