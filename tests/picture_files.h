// Pictures made by the tests, in every format gtbmake reads, so that the
// right answer is known exactly: PNG, JPEG, TIFF and WebP through libvips,
// and PNM, SVG, BMP and GIF written out byte by byte here.
#ifndef XBM2GTB_TESTS_PICTURE_FILES_H
#define XBM2GTB_TESTS_PICTURE_FILES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgba {
    unsigned char r = 255, g = 255, b = 255, a = 255;
};

const Rgba kWhite = {255, 255, 255, 255};
const Rgba kBlack = {0, 0, 0, 255};
const Rgba kClear = {0, 0, 0, 0};

struct TestPicture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;  // row by row

    TestPicture(int width, int height, Rgba fill = kWhite);
    Rgba& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
    const Rgba& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Black where `lit` says, white elsewhere.
TestPicture TwoColour(int width, int height, const std::function<bool(int, int)>& lit);

// Each pixel made a `factor` x `factor` block.
TestPicture Enlarged(const TestPicture& picture, int factor);

// What a camera stores for an upright picture under EXIF orientation 1 to
// 8: the picture mirrored, flipped, turned or transposed so that the
// orientation's own turn brings it back upright.
TestPicture StoredForOrientation(const TestPicture& upright, int orientation);

// Through libvips, in the format the extension names (.png .jpg .tif
// .webp); `orientation`, when not 0, is stored as EXIF orientation.
void SaveWithVips(const TestPicture& picture, const std::string& path, int orientation = 0);

// A picture file's size, as libvips reads it.
struct PictureSize {
    int width = 0;
    int height = 0;
};
PictureSize SizeWithVips(const std::string& path);

// An animation through libvips's own GIF or WebP writer.
void SaveAnimation(const std::vector<TestPicture>& frames, const std::vector<int>& delays,
                   const std::string& path);

// Netpbm: "P1" (plain bitmap), "P4", "P2" (plain grey), "P5", "P3", "P6".
std::string Pnm(const TestPicture& picture, const std::string& magic);

// An SVG of the given size with one square for each black pixel.
std::string Svg(const TestPicture& picture);

// An uncompressed 24-bit BMP: bottom row first, as most are; top row first,
// which a negative height says; or with the 12-byte header of OS/2, whose
// sizes are 16 bits.
enum class BmpLayout { kBottomUp, kTopDown, kOs2 };
std::string Bmp(const TestPicture& picture, BmpLayout layout = BmpLayout::kBottomUp);

// One frame of a hand-made GIF: a rectangle of the canvas, how it is
// disposed of after it is shown, and its delay in hundredths of a second.
struct GifFrame {
    int left = 0, top = 0;
    TestPicture picture{1, 1};
    int disposal = 1;  // 1 keep, 2 clear to transparent, 3 restore the previous
    int delay = 0;
};

// A GIF89a with a 3-colour table (white, black, transparent) that loops.
std::string Gif(int width, int height, const std::vector<GifFrame>& frames);

#endif
