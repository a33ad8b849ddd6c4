// How gtbmake places a picture on the display, through the built program:
// each fit, the gravity, the trimmed border and pixel art kept crisp.
#include "maker_test.h"

namespace {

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

}  // namespace
