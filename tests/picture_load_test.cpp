// gtbmake's decoding of every picture format, through the built program:
// the exact pixels of each, pictures turned upright and scaled, animations
// with their disposal and delays, XBM as the converter reads it, and every
// broken picture refused in one line.
#include <random>

#include "maker_test.h"

namespace {

TEST_F(MakerTest, GivesTheExactPixelsInEveryFormat) {
    const TestPicture staircase = StaircasePicture();
    for (const char* name : {"png.png", "tif.tif", "webp.webp", "gif.gif"})
        Save(name, staircase);
    for (const char* magic : {"P1", "P4", "P2", "P5", "P3", "P6"})
        WriteFile(dir / (std::string(magic) + ".pnm"), Pnm(staircase, magic));
    std::string packed = Pnm(staircase, "P1");  // plain PBM allows the bits without spaces
    packed.erase(std::remove(packed.begin() + 8, packed.end(), ' '), packed.end());
    WriteFile(dir / "P1-packed.pbm", packed.insert(3, "# a comment\n"));
    WriteFile(dir / "svg.svg", Svg(staircase));
    WriteFile(dir / "large-svg.svg", Svg(Enlarged(staircase, 10)));
    WriteFile(dir / "bmp.bmp", Bmp(staircase));
    Save("jpeg.jpg", Enlarged(staircase, 10));  // a lossy format: each pixel a 10 x 10 block
    for (const std::string stem : {"png", "tif", "webp", "gif", "P1", "P1-packed", "P4", "P2", "P5",
                                   "P3", "P6", "svg", "large-svg", "bmp", "jpeg"}) {
        SCOPED_TRACE(stem);
        std::string name;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().stem() == stem)
                name = entry.path().filename().string();
        MakeQuietly({name});
        EXPECT_EQ(ReadFile(dir / (stem + ".gtb")), DisplayOf(StaircaseLit, 1000));
    }
}

// Drawn at the display's size, a huge SVG takes no longer than a small one;
// drawn at its own size, it is refused.
TEST_F(MakerTest, DrawsAnSvgAtTheDisplaysSize) {
    std::string svg = Svg(StaircasePicture());
    svg.replace(svg.find("width=\"48\" height=\"16\""), 22, "width=\"480000\" height=\"160000\"");
    WriteFile(dir / "huge.svg", svg);
    RunOptions options;
    options.timeoutSeconds = 20;
    EXPECT_EQ(Make({"huge.svg", "-q"}, options).exitStatus, 0);
    EXPECT_EQ(ReadFile(dir / "huge.gtb"), DisplayOf(StaircaseLit, 1000));
    EXPECT_EQ(Make({"huge.svg", "-fit", "none"}, options).err,
              "gtbmake: huge.svg: the picture is 480000 x 160000 pixels, over the limit of 100 million "
              "pixels a frame\n");
}

TEST_F(MakerTest, ScalesLargerPicturesToTheSamePixels) {
    Save("ten.png", Enlarged(StaircasePicture(), 10));
    MakeQuietly({"ten.png", "-delay", "40"});
    EXPECT_EQ(ReadFile(dir / "ten.gtb"), DisplayOf(StaircaseLit, 40));

    // 96 x 16 in 2 x 2 blocks: half the size, on rows 4 to 11.
    Save("wide.png", Enlarged(TwoColour(48, 8, [](int x, int y) { return StaircaseLit(y, x); }), 2));
    MakeQuietly({"wide.png"});
    EXPECT_EQ(ReadFile(dir / "wide.gtb"),
              DisplayOf([](int row, int column) {
                  return row >= 4 && row < 12 && StaircaseLit(row - 4, column);
              }, 1000));
}

// Every EXIF orientation, on a picture that no turn or mirror leaves the
// same, and large enough that JPEG's own shrinking takes part.
TEST_F(MakerTest, TurnsPhotosUprightFromTheirOrientation) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        Save("photo.jpg", StoredForOrientation(Enlarged(StaircasePicture(), 10), orientation), orientation);
        MakeQuietly({"photo.jpg"});
        EXPECT_EQ(ReadFile(dir / "photo.gtb"), DisplayOf(StaircaseLit, 1000));
    }
}

// A fine checkerboard shrunk by two is half lit in linear light; averaged
// on gamma-encoded values it would be 79 % lit.
TEST_F(MakerTest, AveragesInLinearLight) {
    Save("checks.png", Checkerboard(96, 32));
    MakeQuietly({"checks.png", "-threshold", "60"});
    EXPECT_EQ(ReadFile(dir / "checks.gtb"), DisplayOf(Nothing, 1000));
    MakeQuietly({"checks.png", "-threshold", "40%"});
    EXPECT_EQ(ReadFile(dir / "checks.gtb"), DisplayOf([](int, int) { return true; }, 1000));
}

// Frames are built on one another as GIF says: kept, cleared to
// transparent, or put back as they were.
TEST_F(MakerTest, PlaysGifFramesWithTheirDisposalAndDelays) {
    GifFrame full;
    full.picture = StaircasePicture();
    full.delay = 0;  // played as 100 ms
    GifFrame square;
    square.left = 40;
    square.top = 8;
    square.picture = TestPicture(8, 8, kBlack);
    square.delay = 1;  // 10 ms, played as 100 ms
    GifFrame same = square;
    same.delay = 25;
    GifFrame cleared;
    cleared.picture = TestPicture(4, 4, kWhite);
    cleared.disposal = 2;
    cleared.delay = 7;
    GifFrame dot;
    dot.left = 47;
    dot.top = 15;
    dot.picture = TestPicture(1, 1, kWhite);
    dot.disposal = 3;
    dot.delay = 3;
    GifFrame last;
    last.left = 20;
    last.top = 0;
    last.picture = TestPicture(1, 1, kBlack);
    last.delay = 200;
    WriteFile(dir / "anim.gif", Gif(48, 16, {full, square, same, cleared, dot, last}));

    MakeQuietly({"anim.gif"});
    const Lit withSquare = [](int row, int column) {
        return StaircaseLit(row, column) || (row >= 8 && column >= 40);
    };
    const Lit cornerWhite = [&](int row, int column) {
        return withSquare(row, column) && !(row < 4 && column < 4);
    };
    const Lit cornerClear = cornerWhite;  // cleared to transparent: unlit all the same
    const std::string expected[] = {
        DisplayOf(StaircaseLit, 100),
        DisplayOf(withSquare, 100 + 250),
        DisplayOf(cornerWhite, 70),
        DisplayOf([&](int row, int column) { return cornerClear(row, column) && !(row == 15 && column == 47); }, 30),
        DisplayOf([&](int row, int column) { return cornerClear(row, column) || (row == 0 && column == 20); }, 2000),
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadFile(dir / ("anim-00" + std::to_string(i + 1) + ".gtb")), expected[i]) << i + 1;
    EXPECT_EQ(FilesIn(dir.path()),
              (std::vector<std::string>{".anim.gtb-files", "anim-001.gtb", "anim-002.gtb", "anim-003.gtb",
                                        "anim-004.gtb", "anim-005.gtb", "anim.gif"}));
}

// WebP delays are taken as they are (libvips writes 10 ms and less as
// 100 ms, so 30 stands for a short one).
TEST_F(MakerTest, KeepsEachWebpFramesDelay) {
    const TestPicture staircase = StaircasePicture();
    SaveAnimation({staircase, TestPicture(48, 16, kBlack), staircase}, {40, 30, 1500}, dir / "anim.webp");
    fs::create_directory(dir / "out");
    MakeQuietly({"anim.webp", "-o", "out/"});
    EXPECT_EQ(ReadFile(dir / "out/anim-001.gtb"), DisplayOf(StaircaseLit, 40));
    EXPECT_EQ(ReadFile(dir / "out/anim-002.gtb"), DisplayOf([](int, int) { return true; }, 30));
    EXPECT_EQ(ReadFile(dir / "out/anim-003.gtb"), DisplayOf(StaircaseLit, 1500));
}

// XBM, the converter's own format, of any size and in every layout that
// xbm-tidy reads: a 48 x 16 one gives exactly the bytes xbm2gtb writes for
// it, its set bits lit whatever the rest of the picture looks like.
TEST_F(MakerTest, ReadsXbmAsTheConverterDoes) {
    const Bytes inverted = BytesWhereLit([](int row, int column) { return !StaircaseLit(row, column); });
    WriteFile(dir / "stairs.xbm", XbmText(Staircase(), "stairs"));
    WriteFile(dir / "negative.xbm", XbmText(inverted, "negative"));
    for (const std::string name : {"stairs", "negative"}) {
        SCOPED_TRACE(name);
        MakeQuietly({name + ".xbm", "-o", name + "-made"});
        EXPECT_EQ(ReadFile(dir / (name + "-made.gtb")), Convert(name + ".xbm"));
    }
    const fs::path writers = kSourceDir / "tests/fixtures/writers";
    for (const auto& entry : fs::directory_iterator(writers)) {
        if (entry.path().extension() != ".xbm")
            continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        fs::copy_file(entry.path(), dir / (name + ".xbm"));
        MakeQuietly({name + ".xbm", "-o", name + "-made"});
        EXPECT_EQ(Run({XBM_TIDY_BINARY, "-i", name + ".xbm"}).exitStatus, 0);
        EXPECT_EQ(ReadFile(dir / (name + "-made.gtb")), Convert(name + ".xbm"));
    }

    // The size left to the array: no defines, a width alone, the defines
    // after the array.
    const std::string full = XbmText(Staircase(), "open");
    const std::size_t arrayStart = full.find("static");
    const std::string defines = full.substr(0, arrayStart), array = full.substr(arrayStart);
    const std::string widthLine = defines.substr(0, defines.find('\n') + 1);
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"bare", array}, {"width-only", widthLine + array}, {"defines-after", array + defines}}) {
        SCOPED_TRACE(name);
        WriteFile(dir / (name + ".xbm"), text);
        MakeQuietly({name + ".xbm", "-o", name + "-made"});
        EXPECT_EQ(ReadFile(dir / (name + "-made.gtb")), Convert(name + ".xbm"));
        EXPECT_EQ(ReadFile(dir / (name + "-made.gtb")), DisplayOf(StaircaseLit, 1000));
    }
    WriteFile(dir / "odd.xbm", "static char odd_bits[] = {1, 2, 3};\n");
    EXPECT_EQ(Make({"odd.xbm"}).err, "gtbmake: odd.xbm: the XBM can't be read: no width and height, and its 3 numbers "
                                     "are not the 48 x 16 pixels taken then\n");

    // 96 x 32, each pixel doubled, as X10 writes it: 16-bit numbers.
    std::string x10 = "#define big_width 96\n#define big_height 32\nstatic short big_bits[] = {\n";
    for (int y = 0; y < 32; ++y)
        for (int word = 0; word < 6; ++word) {
            unsigned value = 0;
            for (int bit = 0; bit < 16; ++bit)
                value |= (StaircaseLit(y / 2, (word * 16 + bit) / 2) ? 1u : 0u) << bit;
            char number[16];
            std::snprintf(number, sizeof number, "0x%04x", value);
            x10 += std::string(number) + (y == 31 && word == 5 ? "};\n" : ", ");
        }
    WriteFile(dir / "big.xbm", x10);
    MakeQuietly({"big.xbm"});
    EXPECT_EQ(ReadFile(dir / "big.gtb"), DisplayOf(StaircaseLit, 1000));

    WriteFile(dir / "short.xbm", "#define s_width 16\n#define s_height 2\nstatic char s_bits[] = {1, 2, 3};\n");
    const RunResult result = Make({"short.xbm"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: short.xbm: the XBM can't be read: it holds 3 numbers, 16 x 2 pixels need 4\n");
}

TEST_F(MakerFailureTest, RefusesWhatIsNotAGoodPicture) {
    const std::string png = ReadFile(dir / "good.png");
    WriteFile(dir / "cut.png", png.substr(0, png.size() / 2));
    WriteFile(dir / "text.png", "just some words\n");
    WriteFile(dir / "huge.pbm", "P4\n20000 20000\n");
    WriteFile(dir / "huge-plain.pbm", "P1\n20000 20000\n0");
    WriteFile(dir / "empty.gif", Gif(48, 16, {}));
    fs::create_directory(dir / "folder.png");
    before = FilesIn(dir.path());
    const std::pair<std::string, std::string> cases[] = {
        {"missing.png", "gtbmake: can't open missing.png: No such file or directory\n"},
        {"folder.png", "gtbmake: can't read folder.png: Is a directory\n"},
        {"text.png",
         "gtbmake: text.png is not a picture or video gtbmake reads (PNG, JPEG, GIF, WebP, TIFF, PNM, SVG, BMP or "
         "XBM; MP4, MOV, MKV, WebM or AVI)\n"},
        {"cut.png", "gtbmake: cut.png: the picture is damaged or cut short\n"},
        {"empty.gif", "gtbmake: empty.gif: the picture has no frames\n"},
        {"huge.pbm",
         "gtbmake: huge.pbm: the picture is 20000 x 20000 pixels, over the limit of 100 million "
         "pixels a frame\n"},
        {"huge-plain.pbm",
         "gtbmake: huge-plain.pbm: the picture is 20000 x 20000 pixels, over the limit of 100 "
         "million pixels a frame\n"},
    };
    for (const auto& c : cases)
        ExpectNothingChanged(Make({c.first, "-o", "good.gtb"}), c.second);
}

// libvips decodes on several threads; a cut picture must fail whichever
// thread meets its end (fuzz/cut_pictures.sh runs this a thousand times).
TEST_F(MakerFailureTest, RefusesACutPictureEveryTime) {
    TestPicture noise(48, 16);
    std::mt19937 random(7);
    for (Rgba& pixel : noise.pixels)
        pixel = {static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                 static_cast<unsigned char>(random()), static_cast<unsigned char>(random())};
    Save("noise.png", noise);
    const std::string png = ReadFile(dir / "noise.png");
    WriteFile(dir / "cut.png", png.substr(0, png.size() / 2));
    before = FilesIn(dir.path());
    for (int attempt = 0; attempt < 25; ++attempt)
        ExpectNothingChanged(Make({"cut.png", "-o", "good.gtb"}),
                             "gtbmake: cut.png: the picture is damaged or cut short\n");
}

}  // namespace
