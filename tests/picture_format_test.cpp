// Recognising a picture from its first bytes, and its size and frames
// from its header, before any decoder sees it: the limits hold before a
// byte is decoded.
#include "picture_format/picture_format.h"

#include <gtest/gtest.h>

#include "picture_files.h"

namespace {

TEST(PictureFormatTest, NamesTheFormatFromTheFirstBytes) {
    const std::pair<std::string, PictureFormat> cases[] = {
        {std::string("\x89PNG\r\n\x1a\n", 8), PictureFormat::kPng},
        {"\xff\xd8\xff\xe0", PictureFormat::kJpeg},
        {"GIF89a", PictureFormat::kGif},
        {"GIF87a", PictureFormat::kGif},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), PictureFormat::kWebp},
        {std::string("II*\0", 4), PictureFormat::kTiff},
        {std::string("MM\0*", 4), PictureFormat::kTiff},
        {"P4\n48 16\n", PictureFormat::kPnm},
        {Bmp(TestPicture(2, 2)), PictureFormat::kBmp},
        {"<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"", PictureFormat::kSvg},
        {"#define a_width 48\n#define a_height 16\n", PictureFormat::kXbm},
        {"GIF8", PictureFormat::kUnknown},
        {std::string("RIFF\x10\0\0\0WAVE", 12), PictureFormat::kUnknown},
        {"hello", PictureFormat::kUnknown},
        {"", PictureFormat::kUnknown},
    };
    for (const auto& [bytes, format] : cases)
        EXPECT_EQ(SniffFormat(bytes), format) << bytes.substr(0, 12);
}

// 10000 x 10000 is exactly the 100 million pixels a frame allowed, and one more column goes over;
// the frame count is held at kMostFrames the same way.
TEST(PictureFormatTest, HoldsEveryLimitAtItsEdge) {
    std::string error;
    EXPECT_TRUE(CheckSize("a.gif", 10000, 10000, 1, error)) << error;
    EXPECT_FALSE(CheckSize("a.gif", 10001, 10000, 1, error));
    EXPECT_EQ(error, "a.gif: the picture is 10001 x 10000 pixels, over the limit of 100 million pixels a frame");
    EXPECT_TRUE(CheckSize("a.gif", 10, 10, kMostFrames, error)) << error;
    EXPECT_FALSE(CheckSize("a.gif", 10, 10, kMostFrames + 1, error));
    EXPECT_EQ(error, "a.gif: the animation has 10001 frames, over the limit of 10000");
    // Here each frame and the frame count are within their limits, yet 201 x 200 x 10000 frames
    // fails where 200 x 200 x 10000 passes, so a limit on pixels over all frames falls between 400
    // and 402 million.
    EXPECT_TRUE(CheckSize("a.gif", 200, 200, 10000, error)) << error;
    EXPECT_FALSE(CheckSize("a.gif", 201, 200, 10000, error));
}

TEST(PictureFormatTest, ReadsTheSizeAHeaderDeclares) {
    // Built with an explicit length because of the embedded NUL bytes; the IHDR width and height
    // are big-endian, so 0x012c reads as 300 and 0x30 as 48.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\x2c\0\0\0\x30", 24);
    std::uint64_t width = 0, height = 0;
    ASSERT_TRUE(DeclaredSize(PictureFormat::kPng, png, width, height));
    EXPECT_EQ(width, 300u);
    EXPECT_EQ(height, 48u);
    // Twenty bytes stop inside the width field, so DeclaredSize must report failure rather than
    // read past the end.
    EXPECT_FALSE(DeclaredSize(PictureFormat::kPng, png.substr(0, 20), width, height));
}

// ReadGifLayout walks the GIF's blocks for its frame count and screen size without decoding
// pixels.
TEST(PictureFormatTest, CountsAGifsFramesWithoutDecodingThem) {
    std::vector<GifFrame> frames(3);
    for (GifFrame& frame : frames)
        frame.picture = TwoColour(4, 2, [](int x, int) { return x == 1; });
    const std::string gif = Gif(4, 2, frames);
    GifLayout layout;
    std::string error;
    ASSERT_TRUE(ReadGifLayout("a.gif", gif, layout, error)) << error;
    EXPECT_EQ(layout.frames, 3u);
    EXPECT_EQ(layout.width, 4u);
    EXPECT_EQ(layout.height, 2u);
    // Dropping even the final byte must make the walk fail with the damaged-picture message.
    EXPECT_FALSE(ReadGifLayout("a.gif", gif.substr(0, gif.size() - 1), layout, error));
    EXPECT_EQ(error, "a.gif: the picture is damaged or cut short");
}

}  // namespace
