// Which pixels gtbmake lights, through the built program: the threshold
// from the picture's own pixels, the ink that stands out, transparency,
// animations toned as one, dithering and the notes on empty results.
#include <random>

#include "maker_test.h"

namespace {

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

// A result that lights nothing, or all of the display, is written all the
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
              "gtbmake: note: shown.gtb lights 100% of the display; -ink light or a -threshold may show it better\n");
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

}  // namespace
