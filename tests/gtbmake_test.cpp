// End-to-end tests of gtbmake on pictures the tests make, so that the
// right display files are known exactly.
#include <algorithm>
#include <functional>
#include <random>

#include <cstdio>

#include <sys/stat.h>

#include "picture_files.h"
#include "program_test.h"

namespace {

namespace fs = std::filesystem;

const std::string kMaker = GTBMAKE_BINARY;

// Which display pixels are lit: (row, column).
using Lit = std::function<bool(int, int)>;

std::string DisplayOf(const Lit& lit, std::uint64_t delay) {
    return ExpectedDisplayFile(BytesWhereLit(lit), delay);
}

TestPicture StaircasePicture() {
    return TwoColour(48, 16, [](int x, int y) { return StaircaseLit(y, x); });
}

// Black and white pixels in turn: any 2 x 2 block averages to half lit.
TestPicture Checkerboard(int width, int height) {
    return TwoColour(width, height, [](int x, int y) { return (x + y) % 2 == 0; });
}

bool Nothing(int, int) { return false; }

class MakerTest : public ProgramTest {
protected:
    RunResult Make(const std::vector<std::string>& args, RunOptions options = RunOptions()) {
        std::vector<std::string> command = {kMaker};
        command.insert(command.end(), args.begin(), args.end());
        return Run(command, options);
    }

    // A quiet run that must succeed.
    void MakeQuietly(const std::vector<std::string>& args) {
        std::vector<std::string> quiet = args;
        quiet.push_back("-q");
        const RunResult result = Make(quiet);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }

    void Save(const std::string& name, const TestPicture& picture, int orientation = 0) {
        SaveWithVips(picture, dir / name, orientation);
    }
};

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

// A square picture leaves 32 columns of padding; counted in, the padding
// would pull the threshold below both greys and light the whole square.
TEST_F(MakerTest, FindsTheThresholdFromThePicturesOwnPixels) {
    TestPicture greys(16, 16, {200, 200, 200, 255});
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            greys.at(x, y) = {120, 120, 120, 255};
    Save("greys.png", greys);
    MakeQuietly({"greys.png"});
    EXPECT_EQ(ReadFile(dir / "greys.gtb"),
              DisplayOf([](int, int column) { return column >= 24 && column < 32; }, 1000));
}

// A plain light picture, padded above and below, is dark: a padding row
// taken for the picture's own would drag the threshold down and light it.
TEST_F(MakerTest, LeavesAPlainLightPictureDarkWhateverThePadding) {
    Save("light.png", TestPicture(96, 16, {200, 200, 200, 255}));
    MakeQuietly({"light.png"});
    EXPECT_EQ(ReadFile(dir / "light.gtb"), DisplayOf(Nothing, 1000));
    Save("tall.png", TestPicture(16, 32, {200, 200, 200, 255}));
    MakeQuietly({"tall.png"});
    EXPECT_EQ(ReadFile(dir / "tall.gtb"), DisplayOf(Nothing, 1000));
}

// Transparent pixels are never lit by the ink; -ink light lights the white
// part instead of the black one; -inverse negates the finished display,
// transparent part and all, as xbm2gtb's -inverse does.
TEST_F(MakerTest, NeverLightsATransparentPixelWithEitherInk) {
    TestPicture picture(48, 16, kClear);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 48; ++x)
            picture.at(x, y) = x < 32 ? kBlack : kWhite;
    Save("clear.png", picture);
    const Lit black = [](int, int column) { return column >= 16 && column < 32; };
    MakeQuietly({"clear.png", "-keep-margin"});
    EXPECT_EQ(ReadFile(dir / "clear.gtb"), DisplayOf(black, 1000));
    MakeQuietly({"clear.png", "-keep-margin", "-ink", "light"});
    EXPECT_EQ(ReadFile(dir / "clear.gtb"), DisplayOf([](int, int column) { return column >= 32; }, 1000));
    MakeQuietly({"clear.png", "-keep-margin", "-inverse"});
    EXPECT_EQ(ReadFile(dir / "clear.gtb"), DisplayOf([&](int row, int column) { return !black(row, column); }, 1000));
    // Without -keep-margin the transparent left third is cut, and the rest,
    // 32 wide, is centred at its own size.
    MakeQuietly({"clear.png"});
    EXPECT_EQ(ReadFile(dir / "clear.gtb"), DisplayOf([](int, int column) { return column >= 8 && column < 24; }, 1000));
}

// The ink is the side that stands out from the background: a white logo on
// transparency, a dark screenshot's light text; an ordinary picture keeps
// dark ink, and -ink forces either.
TEST_F(MakerTest, ChoosesTheInkThatStandsOut) {
    const Lit block = [](int row, int column) { return row >= 4 && row < 12 && column >= 8 && column < 40; };
    auto picture = [&](Rgba inside, Rgba outside) {
        TestPicture made(48, 16, outside);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 48; ++x)
                if (block(y, x))
                    made.at(x, y) = inside;
        return made;
    };
    const Rgba darkGrey = {30, 30, 30, 255};
    Save("white-logo.png", picture(kWhite, kClear));
    Save("dark-screen.png", picture({230, 230, 230, 255}, darkGrey));
    Save("black-logo.png", picture(kBlack, kClear));
    Save("black-on-white.png", picture(kBlack, kWhite));
    TestPicture frame(48, 16, kWhite);  // a black frame drawn on white: its border is all dark
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x)
            if (x < 2 || x > 45 || y < 2 || y > 13)
                frame.at(x, y) = kBlack;
    Save("frame.png", frame);
    const Lit frameLit = [](int row, int column) { return column < 2 || column > 45 || row < 2 || row > 13; };
    std::mt19937 random(5);
    TestPicture noise(48, 16, kWhite);
    for (Rgba& pixel : noise.pixels)
        pixel = random() % 2 == 0 ? kBlack : kWhite;
    Save("noise.png", noise);

    const std::pair<std::string, Lit> cases[] = {
        {"white-logo", block},
        {"dark-screen", block},
        {"black-logo", block},
        {"black-on-white", block},
        {"frame", frameLit},
        {"noise", [&](int row, int column) { return noise.at(column, row).r == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        MakeQuietly({c.first + ".png"});
        EXPECT_EQ(ReadFile(dir / (c.first + ".gtb")), DisplayOf(c.second, 1000));
    }
    MakeQuietly({"dark-screen.png", "-ink", "dark"});
    EXPECT_EQ(ReadFile(dir / "dark-screen.gtb"),
              DisplayOf([&](int row, int column) { return !block(row, column); }, 1000));
    MakeQuietly({"black-on-white.png", "-ink", "light"});
    EXPECT_EQ(ReadFile(dir / "black-on-white.gtb"),
              DisplayOf([&](int row, int column) { return !block(row, column); }, 1000));
}

// An animation is toned as one picture: one threshold for all its frames,
// so a grey that stands beside black in one frame and beside white in the
// next comes out the same in both.
TEST_F(MakerTest, TonesAnAnimationWithOneThreshold) {
    const Rgba grey = {128, 128, 128, 255};
    TestPicture first(48, 16, kBlack), second(48, 16, kWhite);
    for (int y = 0; y < 16; ++y)
        for (int x = 24; x < 48; ++x)
            first.at(x, y) = second.at(x - 24, y) = grey;
    SaveAnimation({first, second}, {100, 100}, dir / "greys.webp");
    MakeQuietly({"greys.webp"});
    const std::string one = ReadFile(dir / "greys-001.gtb"), two = ReadFile(dir / "greys-002.gtb");
    ASSERT_EQ(one.size(), 104u);
    ASSERT_EQ(two.size(), 104u);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 24; ++column)
            EXPECT_EQ(LitIn(one, row, column + 24), LitIn(two, row, column)) << row << ", " << column;
}

// A result that lights nothing, or all of the picture, is written all the
// same, with a word on what to try; -q keeps it quiet.
TEST_F(MakerTest, NotesAPictureThatLightsAllOrNothing) {
    TestPicture logo(48, 16, kClear);
    for (int y = 4; y < 12; ++y)
        for (int x = 8; x < 40; ++x)
            logo.at(x, y) = kWhite;
    Save("logo.png", logo);
    const RunResult dark = Make({"logo.png", "-ink", "dark"});
    EXPECT_EQ(dark.exitStatus, 0);
    EXPECT_EQ(dark.err, "gtbmake: note: logo.gtb lights no pixel; -ink light or a -threshold may show it better\n");
    EXPECT_EQ(ReadFile(dir / "logo.gtb"), DisplayOf(Nothing, 1000));
    EXPECT_EQ(Make({"logo.png", "-ink", "dark", "-q"}).err, "");
    Save("black.png", TestPicture(48, 16, kBlack));
    EXPECT_EQ(Make({"black.png", "-o", "shown"}).err,
              "gtbmake: note: shown.gtb lights all of the picture; -ink light or a -threshold may show it better\n");
}

TEST_F(MakerTest, FitsInEachMode) {
    const Lit corner = [](int row, int column) { return StaircaseLit(row, column) && column < 24; };
    Save("small.png", TwoColour(24, 8, [&](int x, int y) { return corner(y, x); }));
    MakeQuietly({"small.png", "-fit", "none"});
    EXPECT_EQ(ReadFile(dir / "small.gtb"), DisplayOf([&](int row, int column) {
                  return row >= 4 && row < 12 && column >= 12 && column < 36 && corner(row - 4, column - 12);
              }, 1000));
    MakeQuietly({"small.png", "-fit", "stretch"});
    EXPECT_EQ(ReadFile(dir / "small.gtb"),
              DisplayOf([&](int row, int column) { return corner(row / 2, column / 2); }, 1000));
    MakeQuietly({"small.png"});  // contain: doubled, as it has the display's shape
    EXPECT_EQ(ReadFile(dir / "small.gtb"),
              DisplayOf([&](int row, int column) { return corner(row / 2, column / 2); }, 1000));

    // A picture far larger than the display, shown at its own size: only
    // the part gravity puts on the display is read, and it lands exactly.
    const auto pattern = [](int x, int y) { return (x * 7 + y * 3) % 11 == 0 || (x > 190 && y < 5); };
    Save("large.png", TwoColour(200, 60, pattern));
    const std::pair<const char*, std::pair<int, int>> places[] = {
        {"centre", {-76, -22}}, {"north-west", {0, 0}}, {"south-east", {-152, -44}}, {"east", {-152, -22}}};
    for (const auto& [gravity, start] : places) {
        MakeQuietly({"large.png", "-fit", "none", "-gravity", gravity});
        const int left = start.first, top = start.second;
        EXPECT_EQ(ReadFile(dir / "large.gtb"),
                  DisplayOf([&](int row, int column) { return pattern(column - left, row - top); }, 1000))
            << gravity;
    }

    Save("wide.png", TwoColour(96, 16, [](int x, int y) { return StaircaseLit(y, x / 2); }));
    MakeQuietly({"wide.png", "-fit", "cover"});
    EXPECT_EQ(ReadFile(dir / "wide.gtb"),
              DisplayOf([](int row, int column) { return StaircaseLit(row, (column + 24) / 2); }, 1000));
}

// -trim crops what is transparent, or of the border's colour, before
// fitting: a small logo in the corner of a large canvas fills the display.
// An animation keeps one box for all its frames, so each keeps its place.
TEST_F(MakerTest, TrimsTheBorderAway) {
    const TestPicture staircase = Enlarged(StaircasePicture(), 2);  // 96 x 32, black on white
    TestPicture canvas(480, 480, kClear), white(300, 200, kWhite);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x) {
            const bool black = staircase.at(x, y).r == 0;
            canvas.at(300 + x, 420 + y) = black ? kBlack : kClear;
            white.at(150 + x, 150 + y) = black ? kBlack : kWhite;
        }
    canvas.at(300, 420) = canvas.at(395, 451) = kWhite;  // the staircase's own corners, opaque
    Save("canvas.png", canvas);
    Save("white.png", white);
    MakeQuietly({"canvas.png", "-trim", "-ink", "dark"});
    EXPECT_EQ(ReadFile(dir / "canvas.gtb"), DisplayOf(StaircaseLit, 1000));
    MakeQuietly({"white.png", "-trim"});
    EXPECT_EQ(ReadFile(dir / "white.gtb"), DisplayOf(StaircaseLit, 1000));

    TestPicture left(480, 160, kClear), right(480, 160, kClear);
    for (int y = 32; y < 64; ++y)
        for (int x = 96; x < 144; ++x) {
            left.at(x, y) = kBlack;
            right.at(x + 48, y) = kBlack;
        }
    SaveAnimation({left, right}, {100, 100}, dir / "moving.webp");
    // A GIF decodes another way: the box still holds every frame's content.
    WriteFile(dir / "moving.gif", Gif(480, 160, {GifFrame{0, 0, left, 2, 10}, GifFrame{0, 0, right, 1, 10}}));
    for (const std::string name : {"moving.webp", "moving.gif"}) {
        SCOPED_TRACE(name);
        MakeQuietly({name, "-trim", "-o", "moving"});
        EXPECT_EQ(ReadFile(dir / "moving-001.gtb"), DisplayOf([](int, int column) { return column < 24; }, 100));
        EXPECT_EQ(ReadFile(dir / "moving-002.gtb"), DisplayOf([](int, int column) { return column >= 24; }, 100));
    }
}

// -gravity says which part -fit cover keeps, and where a smaller picture
// leans.
TEST_F(MakerTest, KeepsTheSideGravityNames) {
    Save("tall.png", TwoColour(16, 32, [](int, int y) { return y < 16; }));  // black above, white below
    MakeQuietly({"tall.png", "-fit", "cover", "-gravity", "north", "-ink", "dark"});
    EXPECT_EQ(ReadFile(dir / "tall.gtb"), DisplayOf([](int, int) { return true; }, 1000));
    MakeQuietly({"tall.png", "-fit", "cover", "-gravity", "south", "-ink", "dark"});
    EXPECT_EQ(ReadFile(dir / "tall.gtb"), DisplayOf(Nothing, 1000));
    Save("square.png", TestPicture(16, 16, kBlack));
    MakeQuietly({"square.png", "-gravity", "east"});
    EXPECT_EQ(ReadFile(dir / "square.gtb"), DisplayOf([](int, int column) { return column >= 32; }, 1000));
    MakeQuietly({"square.png", "-gravity", "south-west", "-fit", "none"});
    EXPECT_EQ(ReadFile(dir / "square.gtb"), DisplayOf([](int, int column) { return column < 16; }, 1000));
}

TEST_F(MakerTest, SamplesTheNearestPixelForPixelArt) {
    Save("checks.png", Checkerboard(96, 32));
    MakeQuietly({"checks.png", "-sample"});
    const std::string result = ReadFile(dir / "checks.gtb");
    const bool allLit = result == DisplayOf([](int, int) { return true; }, 1000);
    EXPECT_TRUE(allLit || result == DisplayOf(Nothing, 1000)) << "not one pixel of each block";
}

TEST_F(MakerTest, Dithers) {
    Save("checks.png", Checkerboard(96, 32));  // half lit everywhere once shrunk
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    MakeQuietly({"checks.png", "-dither", "bayer"});
    EXPECT_EQ(ReadFile(dir / "checks.gtb"),
              DisplayOf([](int row, int column) { return kBayer[row % 4][column % 4] < 8; }, 1000));

    Save("square.png", Checkerboard(32, 32));  // half lit, with padding on both sides
    for (const std::string dither : {"floyd-steinberg", "atkinson"}) {
        SCOPED_TRACE(dither);
        MakeQuietly({"square.png", "-dither", dither, "-o", "square.gtb"});
        const std::string file = ReadFile(dir / "square.gtb");
        ASSERT_EQ(file.size(), 104u);
        int lit = 0, litInPadding = 0;
        for (int column = 0; column < 48; ++column)
            for (int row = 0; row < 16; ++row)
                if (LitIn(file, row, column)) {
                    ++lit;
                    litInPadding += column < 16 || column >= 32;
                }
        EXPECT_EQ(litInPadding, 0);
        EXPECT_GE(lit, 112);  // half of 256, give or take the edges
        EXPECT_LE(lit, 144);
    }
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

TEST_F(MakerTest, WritesXbmThatTheConverterTurnsIntoTheSameBytes) {
    SaveAnimation({StaircasePicture(), Checkerboard(48, 16)}, {500, 500}, dir / "two.gif");
    MakeQuietly({"two.gif", "-delay", "500"});
    MakeQuietly({"two.gif", "-xbm"});
    for (const std::string frame : {"two-001", "two-002"}) {
        const std::string display = ReadFile(dir / (frame + ".gtb"));
        fs::remove(dir / (frame + ".gtb"));
        EXPECT_EQ(Run({kConverter, frame + ".xbm", "-delay", "500"}).exitStatus, 0);
        EXPECT_EQ(ReadFile(dir / (frame + ".gtb")), display) << frame;
    }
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

TEST_F(MakerTest, NamesTheFilesAfterThePictureOrAsTold) {
    fs::create_directories(dir / "img/out");
    Save("img/Cat.png", StaircasePicture());
    Save("img/archive.tar.png", StaircasePicture());
    MakeQuietly({"img/Cat.png"});
    MakeQuietly({"img/archive.tar.png"});
    MakeQuietly({"img/Cat.png", "-o", "img/out"});
    MakeQuietly({"img/Cat.png", "-o", "named.gtb"});
    MakeQuietly({"img/Cat.png", "-o", "plain"});
    for (const char* made : {"img/Cat.gtb", "img/archive.tar.gtb", "img/out/Cat.gtb", "named.gtb", "plain.gtb"})
        EXPECT_EQ(ReadFile(dir / made), DisplayOf(StaircaseLit, 1000)) << made;
}

TEST_F(MakerTest, PrintsEachFileAndItsDrawingUnlessQuiet) {
    Save("black.png", TestPicture(48, 16, kBlack));
    const RunResult result = Make({"black.png", "-delay", "+0250"});
    std::string rule, line;
    for (int i = 0; i < 48; ++i) {
        rule += "\u2500";
        line += "\u2588";
    }
    std::string drawing = "black.gtb\n\u250c" + rule + "\u2510\n";
    for (int i = 0; i < 8; ++i)
        drawing += "\u2502" + line + "\u2502\n";
    drawing += "\u2514" + rule + "\u2518\nDelay: 250 ms\n";
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, drawing);
    EXPECT_EQ(result.err, "gtbmake: note: black.gtb lights all of the picture; -ink light or a -threshold may show "
                          "it better\n");
}

// "-o -" writes the one frame to standard output, and a device is written
// to as it is; several frames there are refused with nothing written.
TEST_F(MakerTest, WritesOneFrameToStandardOutputOrADevice) {
    Save("stairs.png", StaircasePicture());
    const RunResult out = Make({"stairs.png", "-o", "-"});
    EXPECT_EQ(out.exitStatus, 0);
    EXPECT_EQ(out.out, DisplayOf(StaircaseLit, 1000));
    EXPECT_EQ(out.err, "");
    const RunResult xbm = Make({"stairs.png", "-o", "-", "-xbm"});
    WriteFile(dir / "from-stdout.xbm", xbm.out);
    EXPECT_EQ(Convert("from-stdout.xbm"), DisplayOf(StaircaseLit, 1000));
    EXPECT_EQ(Make({"stairs.png", "-o", "/dev/null"}).exitStatus, 0);
    const RunResult full = Make({"stairs.png", "-o", "/dev/full"});
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(full.err, "gtbmake: can't write /dev/full: No space left on device\n");

    SaveAnimation({StaircasePicture(), Checkerboard(48, 16)}, {100, 100}, dir / "two.gif");
    const std::vector<std::string> before = FilesIn(dir.path());
    const RunResult several = Make({"two.gif", "-o", "-"});
    EXPECT_EQ(several.exitStatus, 1);
    EXPECT_EQ(several.out, "");
    EXPECT_EQ(several.err, "gtbmake: -o - takes one frame, and this makes 2 (give -o a file name or a folder)\n");
    EXPECT_EQ(FilesIn(dir.path()), before);
}

// An animation's listing ends with how many files it made and how long
// they show in all.
// Several files are said in one line; -v draws each before it, a still
// is drawn in any case.
TEST_F(MakerTest, SaysSeveralFilesInOneLineAndDrawsThemWithV) {
    SaveAnimation({StaircasePicture(), Checkerboard(48, 16), TestPicture(48, 16, kBlack)}, {250, 1000, 30000},
                  dir / "three.webp");
    RunResult result = Make({"three.webp"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "three-001.gtb to three-003.gtb: 3 files, 31.3 s in all\n");
    result = Make({"three.webp", "-v"});
    EXPECT_EQ(result.exitStatus, 0);
    const std::string tail = "three-003.gtb\n";
    ASSERT_NE(result.out.find(tail), std::string::npos);
    EXPECT_EQ(result.out.substr(0, 14), "three-001.gtb\n");
    EXPECT_EQ(result.out.substr(result.out.rfind("Delay: ")), "Delay: 30000 ms\n3 files, 31.3 s in all\n");
    Save("stairs.png", StaircasePicture());
    EXPECT_NE(Make({"stairs.png"}).out.find("Delay: 1000 ms\n"), std::string::npos);
}

// The conventions people type: --help and --version on every program but
// the converter, whose command line stays as it always was.
TEST_F(MakerTest, EveryToolTakesHelpAndVersion) {
    for (const std::string tool : {GTBMAKE_BINARY, GTBVIEW_BINARY, XBM_TIDY_BINARY, GTBSTUDIO_BINARY}) {
        const std::string name = tool.substr(tool.rfind('/') + 1);
        RunResult result = Run({tool, "--help"});
        EXPECT_EQ(result.exitStatus, 0) << name;
        EXPECT_EQ(result.out.substr(0, 7), "Usage: ") << name;
        EXPECT_EQ(result.out, Run({tool, "-h"}).out) << name;
        result = Run({tool, "--version"});
        EXPECT_EQ(result.exitStatus, 0) << name;
        EXPECT_EQ(result.out, name + " " + XBM2GTB_VERSION + "\n");
        result = Run({tool, "--frob", "x"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, name + ": unknown option --frob (" + name + " -h shows the usage)\n");
    }
}

// A quick run shows no progress, even on a terminal.
TEST_F(MakerTest, ShowsNoProgressForAQuickRun) {
    Save("stairs.png", StaircasePicture());
    RunOptions terminal;
    terminal.errorToTerminal = true;
    const RunResult result = Run({kMaker, "stairs.png", "-o", "made"}, terminal);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
}

class MakerFailureTest : public MakerTest {
protected:
    void SetUp() override {
        Save("good.png", StaircasePicture());
        WriteFile(dir / "good.gtb", "the old display file");
        WriteFile(dir / "good-002.gtb", "an old frame");
    }

    // Nothing written, nothing removed, one line naming the file.
    void ExpectNothingChanged(const RunResult& result, const std::string& err) {
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(ReadFile(dir / "good.gtb"), "the old display file");
        EXPECT_EQ(ReadFile(dir / "good-002.gtb"), "an old frame");
        EXPECT_EQ(FilesIn(dir.path()), before);
    }

    std::vector<std::string> before;
};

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
         "gtbmake: text.png is not a picture gtbmake reads (PNG, JPEG, GIF, WebP, TIFF, PNM, SVG, BMP or XBM)\n"},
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

TEST_F(MakerFailureTest, LeavesEveryFileWhenAWriteFails) {
    SaveAnimation({StaircasePicture(), Checkerboard(48, 16)}, {100, 100}, dir / "good.gif");
    before = FilesIn(dir.path());
    for (const std::string setup : {"ulimit -f 0", "trap '' XFSZ; ulimit -f 0"}) {
        SCOPED_TRACE(setup);
        ExpectNothingChanged(Shell(setup + "; exec \"$0\" good.gif", kMaker),
                             "gtbmake: can't write good-001.gtb: File too large\n");
    }
}

// The second frame cannot be made: the first, already written to its
// temporary file, goes too.
TEST_F(MakerFailureTest, WritesNoFrameWhenOneCannotBeMade) {
    SaveAnimation({StaircasePicture(), Checkerboard(48, 16)}, {100, 100}, dir / "good.gif");
    fs::remove(dir / "good-002.gtb");
    fs::create_directory(dir / "good-002.gtb");
    before = FilesIn(dir.path());
    const RunResult result = Make({"good.gif"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: can't create good-002.gtb: Is a directory\n");
    EXPECT_EQ(FilesIn(dir.path()), before);
}

TEST_F(MakerFailureTest, LeavesAReadOnlyFolderAsItWas) {
    before = FilesIn(dir.path());
    fs::permissions(dir.path(), fs::perms(0555));
    RunOptions options;
    options.unprivileged = true;
    const RunResult result = Make({"good.png"}, options);
    fs::permissions(dir.path(), fs::perms(0755));
    ExpectNothingChanged(result, "gtbmake: can't create good.gtb: Permission denied\n");
}

TEST_F(MakerFailureTest, RefusesMistakesOnTheCommandLine) {
    before = FilesIn(dir.path());
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "gtbmake: no picture named (gtbmake -h shows the usage)\n"},
        {{"good.png", "other.png"}, "gtbmake: one picture at a time (gtbmake -h shows the usage)\n"},
        {{"good.png", "-fit", "fill"},
         "gtbmake: invalid -fit value \"fill\" (contain, cover, stretch or none)\n"},
        {{"good.png", "-threshold", "101"}, "gtbmake: invalid -threshold value \"101\" (auto or 0 to 100)\n"},
        {{"good.png", "-dither", "random"},
         "gtbmake: invalid -dither value \"random\" (none, floyd-steinberg, atkinson or bayer)\n"},
        {{"good.png", "-delay", "-1"},
         "gtbmake: invalid -delay value \"-1\" (whole milliseconds, 0 to 18446744073709551615)\n"},
        {{"good.png", "-delay"}, "gtbmake: -delay needs a value (gtbmake -h shows the usage)\n"},
        {{"good.png", "-invert"}, "gtbmake: unknown option -invert (gtbmake -h shows the usage)\n"},
        {{"-"}, "gtbmake: gtbmake reads its picture from a file, not from standard input\n"},
    };
    for (const auto& c : cases)
        ExpectNothingChanged(Make(c.first), c.second);
    const RunResult help = Make({"-h"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.substr(0, 31), "Usage: gtbmake [options] IMAGE\n");
}

}  // namespace
