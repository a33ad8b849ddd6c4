// End-to-end tests of what gtbmake makes of real kinds of pictures: the ink
// decided once from the picture whatever the options, animations that keep
// their motion, transparent margins cut, pixel art kept crisp. Each fixture
// is a small stand-in for a kind of picture that went wrong.
#include <cmath>
#include <functional>
#include <random>

#include "picture_files.h"
#include "program_test.h"

namespace {

namespace fs = std::filesystem;

const Rgba kDarkGrey = {30, 30, 30, 255};
const Rgba kNearWhite = {240, 240, 240, 255};

void Fill(TestPicture& picture, int left, int top, int width, int height, Rgba colour) {
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            picture.at(x, y) = colour;
}

int CountLit(const std::string& file) {
    int lit = 0;
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 48; ++column)
            lit += LitIn(file, row, column) ? 1 : 0;
    return lit;
}

// A terminal's screenshot: a light title bar over a dark body with light
// lines of text. Its ink is light.
TestPicture DarkScreenshot() {
    TestPicture screen(96, 32, kDarkGrey);
    Fill(screen, 0, 0, 96, 4, kNearWhite);
    for (int top : {10, 18, 26})
        Fill(screen, 6, top, 54, 2, kNearWhite);
    return screen;
}

// A white page with dark text, on transparency around it.
TestPicture PageOnTransparency() {
    TestPicture page(120, 48, kClear);
    Fill(page, 12, 8, 96, 32, kWhite);
    for (int top : {14, 22, 30})
        Fill(page, 20, top, 70, 2, kBlack);
    return page;
}

// A round white badge with dark letters (bars) on it: its corners are
// transparent, whatever margin is cut.
TestPicture BadgeWithLetters() {
    TestPicture badge(96, 32, kClear);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x) {
            const double dx = (x + 0.5 - 48) / 48, dy = (y + 0.5 - 16) / 16;
            if (dx * dx + dy * dy <= 1)
                badge.at(x, y) = kWhite;
        }
    for (int left = 24; left < 72; left += 8)
        Fill(badge, left, 10, 4, 12, kBlack);
    return badge;
}

// A logo of 1-pixel white lines at 75% opacity: no display pixel is half
// covered once it is scaled down.
TestPicture ThinLineLogo() {
    const Rgba line = {255, 255, 255, 191};
    TestPicture logo(144, 48, kClear);
    for (int x = 0; x < 144; ++x)
        logo.at(x, 0) = logo.at(x, 47) = line;
    for (int y = 0; y < 48; ++y)
        logo.at(0, y) = logo.at(143, y) = logo.at(72, y) = line;
    return logo;
}

// A white logo with a black eye, small on a wide transparent picture.
TestPicture WhiteLogoWithAnEye() {
    TestPicture logo(128, 32, kClear);
    Fill(logo, 40, 4, 48, 24, kWhite);
    Fill(logo, 50, 10, 8, 8, kBlack);
    return logo;
}

// A photo's stand-in: a smooth light sky over speckled sand, and a dark
// rider standing on both, right of the middle.
TestPicture RiderOnABeach() {
    std::mt19937 random(7);
    TestPicture photo(128, 32, kClear);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x) {
            const auto shade = [&](int base) { return static_cast<std::uint8_t>(base + static_cast<int>(random() % 13) - 6); };
            photo.at(x, y) = y < 14 ? Rgba{static_cast<std::uint8_t>(150 + y * 3), static_cast<std::uint8_t>(190 + y * 2), 240, 255}
                                    : Rgba{shade(222), shade(202), shade(160), 255};
        }
    Fill(photo, 70, 6, 14, 24, Rgba{60, 42, 30, 255});
    return photo;
}

// A spinner: a still grey ring with a dark arc going round it.
std::vector<TestPicture> Spinner() {
    const Rgba grey = {170, 170, 170, 255}, arc = {20, 20, 20, 255};
    std::vector<TestPicture> frames;
    for (int step = 0; step < 8; ++step) {
        TestPicture frame(32, 32, kWhite);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const double dx = x + 0.5 - 16, dy = y + 0.5 - 16;
                const double radius = std::sqrt(dx * dx + dy * dy);
                if (radius < 10 || radius > 15)
                    continue;
                const double turn = std::atan2(dy, dx) / (2 * M_PI) + 0.5;  // 0 to 1
                const int eighth = static_cast<int>(turn * 8) % 8;
                frame.at(x, y) = eighth == step || eighth == (step + 1) % 8 ? arc : grey;
            }
        frames.push_back(frame);
    }
    return frames;
}

// A loader: four light grey dots, one of them dark in turn.
std::vector<TestPicture> Loader() {
    const Rgba grey = {200, 200, 200, 255};
    std::vector<TestPicture> frames;
    for (int active = 0; active < 4; ++active) {
        TestPicture frame(96, 32, kWhite);
        for (int dot = 0; dot < 4; ++dot)
            Fill(frame, 12 + dot * 20, 8, 12, 16, dot == active ? kBlack : grey);
        frames.push_back(frame);
    }
    return frames;
}

// A 15 x 15 smiley whose features are single pixels, lopsided both ways so
// that a flip or a turn shows: eyes at different heights, a mouth off
// centre.
TestPicture Smiley(int wink) {
    TestPicture face(15, 15, kWhite);
    for (int i = 0; i < 15; ++i) {
        face.at(i, 0) = face.at(i, 14) = kBlack;
        face.at(0, i) = face.at(14, i) = kBlack;
    }
    face.at(4, 4) = kBlack;
    face.at(10, 5 + wink) = kBlack;
    for (int x = 3; x < 9; ++x)
        face.at(x, 10) = kBlack;
    face.at(2, 9) = kBlack;
    return face;
}

class PictureSenseTest : public ProgramTest {
protected:
    RunResult Make(std::vector<std::string> args) {
        args.insert(args.begin(), GTBMAKE_BINARY);
        return Run(args);
    }

    // Runs gtbmake quietly on `name` with `options`, returning its one file.
    std::string MadeFrom(const std::string& name, std::vector<std::string> options = {}) {
        options.insert(options.begin(), name);
        options.insert(options.end(), {"-q", "-o", "out.gtb"});
        const RunResult result = Make(options);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return ReadFile(dir / "out.gtb");
    }

    std::vector<std::string> FilesIn(const std::string& prefix) {
        std::vector<std::string> files;
        for (int k = 1; fs::exists(dir / (prefix + "-" + Padded(k) + ".gtb")); ++k)
            files.push_back(ReadFile(dir / (prefix + "-" + Padded(k) + ".gtb")));
        return files;
    }

    static std::string Padded(int k) {
        std::string digits = std::to_string(k);
        return std::string(3 - digits.size(), '0') + digits;
    }
};

// Threshold, dither and trim change how the ink is drawn, never which side
// it is: the dark screenshot lights its bar and its lines of text, not its
// body, whatever is asked.
TEST_F(PictureSenseTest, KeepsTheInkWhateverTheOptions) {
    SaveWithVips(DarkScreenshot(), dir / "screen.png");
    const std::string plain = MadeFrom("screen.png");
    EXPECT_TRUE(LitIn(plain, 0, 20));  // the title bar
    EXPECT_TRUE(LitIn(plain, 5, 10));  // a line of text
    EXPECT_FALSE(LitIn(plain, 7, 40)); // the body
    for (const std::string threshold : {"5", "20", "50", "80"}) {
        SCOPED_TRACE(threshold);
        EXPECT_EQ(MadeFrom("screen.png", {"-threshold", threshold}), plain);
    }
    for (const std::string dither : {"floyd-steinberg", "atkinson", "bayer"}) {
        SCOPED_TRACE(dither);
        const std::string dithered = MadeFrom("screen.png", {"-dither", dither});
        EXPECT_LT(CountLit(dithered), 300);
        EXPECT_FALSE(LitIn(dithered, 7, 40));
    }
    // -trim cuts the bar, of the corner's colour; the body's lines still light.
    const std::string trimmed = MadeFrom("screen.png", {"-trim"});
    EXPECT_GT(CountLit(trimmed), 0);
    EXPECT_LT(CountLit(trimmed), 300);
    // Asked for, the other side lights: the body.
    EXPECT_TRUE(LitIn(MadeFrom("screen.png", {"-ink", "dark"}), 7, 40));
}

// The ink is decided from the picture whole, before any fit, crop or
// margin: a white logo on transparency lights as a shape with its dark eye
// under every fit, and a photo lights its dark rider, not its sky.
TEST_F(PictureSenseTest, DecidesTheInkBeforeTheFit) {
    SaveWithVips(WhiteLogoWithAnEye(), dir / "logo.png");
    SaveWithVips(RiderOnABeach(), dir / "beach.png");
    const std::vector<std::vector<std::string>> fits = {
        {}, {"-fit", "cover"}, {"-fit", "stretch"}, {"-keep-margin"}, {"-fit", "none"}, {"-fit", "cover", "-gravity", "east"}};
    for (const std::vector<std::string>& fit : fits) {
        SCOPED_TRACE(fit.empty() ? "contain" : fit.back());
        const std::string logo = MadeFrom("logo.png", fit);
        EXPECT_GT(CountLit(logo), 40);
        EXPECT_TRUE(LitIn(logo, 8, 30));  // the logo, right of its eye
        const std::string beach = MadeFrom("beach.png", fit);
        EXPECT_GT(CountLit(beach), 40);
        EXPECT_LT(CountLit(beach), 250);
    }
    EXPECT_FALSE(LitIn(MadeFrom("logo.png"), 6, 17));                     // the eye
    EXPECT_FALSE(LitIn(MadeFrom("logo.png", {"-fit", "cover"}), 5, 13));  // larger
    const std::string beach = MadeFrom("beach.png");
    EXPECT_TRUE(LitIn(beach, 7, 29));   // the rider
    EXPECT_FALSE(LitIn(beach, 4, 5));   // the sky
    EXPECT_FALSE(LitIn(beach, 11, 5));  // the sand
    const std::string covered = MadeFrom("beach.png", {"-fit", "cover"});
    EXPECT_TRUE(LitIn(covered, 8, 29));
    EXPECT_FALSE(LitIn(covered, 2, 2));
}

// A threshold means how far from the background a pixel must be, on either
// side: 50 lights a mid grey on white with dark ink, and on black with light.
TEST_F(PictureSenseTest, ReadsTheThresholdTheSameWayForEitherInk) {
    // In linear light, 0.70 and 0.90 from white, and from black.
    const Rgba greys[2][2] = {{{150, 150, 150, 255}, {90, 90, 90, 255}}, {{218, 218, 218, 255}, {244, 244, 244, 255}}};
    TestPicture onWhite(48, 16, kWhite), onBlack(48, 16, kBlack);
    Fill(onWhite, 4, 4, 8, 8, greys[0][0]);
    Fill(onWhite, 20, 4, 8, 8, greys[0][1]);
    Fill(onWhite, 36, 4, 8, 8, kBlack);
    Fill(onBlack, 4, 4, 8, 8, greys[1][0]);
    Fill(onBlack, 20, 4, 8, 8, greys[1][1]);
    Fill(onBlack, 36, 4, 8, 8, kWhite);
    SaveWithVips(onWhite, dir / "white.png");
    SaveWithVips(onBlack, dir / "black.png");
    for (const auto& [threshold, lit] : std::vector<std::pair<std::string, std::vector<bool>>>{
             {"50", {true, true, true}}, {"80", {false, true, true}}, {"95", {false, false, true}}}) {
        SCOPED_TRACE(threshold);
        const std::string dark = MadeFrom("white.png", {"-ink", "dark", "-threshold", threshold});
        const std::string light = MadeFrom("black.png", {"-ink", "light", "-threshold", threshold});
        for (int square = 0; square < 3; ++square) {
            EXPECT_EQ(LitIn(dark, 8, 8 + 16 * square), lit[static_cast<std::size_t>(square)]) << square;
            EXPECT_EQ(LitIn(light, 8, 8 + 16 * square), lit[static_cast<std::size_t>(square)]) << square;
        }
    }
}

// On transparency: a white page lights its text, a white badge its
// letters, a faint thin-line logo its lines.
TEST_F(PictureSenseTest, LightsWhatStandsOnTransparency) {
    SaveWithVips(PageOnTransparency(), dir / "page.png");
    SaveWithVips(BadgeWithLetters(), dir / "badge.png");
    SaveWithVips(ThinLineLogo(), dir / "lines.png");
    const std::string page = MadeFrom("page.png");
    EXPECT_GT(CountLit(page), 0);
    EXPECT_LT(CountLit(page), 250);
    EXPECT_FALSE(LitIn(page, 4, 2));    // the page between its margin and its text
    EXPECT_TRUE(LitIn(page, 3, 20));    // a line of text, 6 rows down the page's 32 (at half size)
    const std::string badge = MadeFrom("badge.png");
    EXPECT_TRUE(LitIn(badge, 8, 13));   // a letter
    EXPECT_FALSE(LitIn(badge, 8, 23));  // the badge between letters
    EXPECT_FALSE(LitIn(badge, 2, 24));  // the badge above them
    // A white disc in a faint blue square (10% opaque): the rim borders
    // the transparency, it does not stand on the disc.
    TestPicture rimmed(64, 64, kClear);
    for (int i = 0; i < 64; ++i)
        rimmed.at(i, 0) = rimmed.at(i, 63) = rimmed.at(0, i) = rimmed.at(63, i) = Rgba{0, 102, 204, 25};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5) < 24 * 24)
                rimmed.at(x, y) = kWhite;
    SaveWithVips(rimmed, dir / "rimmed.png");
    const std::string disc = MadeFrom("rimmed.png");
    EXPECT_TRUE(LitIn(disc, 8, 24));   // the disc's middle
    EXPECT_FALSE(LitIn(disc, 0, 16));  // the rim
    const std::string lines = MadeFrom("lines.png");
    EXPECT_TRUE(LitIn(lines, 0, 10));   // the top line
    EXPECT_TRUE(LitIn(lines, 8, 0));    // the left one
    EXPECT_FALSE(LitIn(lines, 8, 10));  // within
}

// Hardly any of the display lit, or nearly all of it, is likely the wrong
// side or threshold: a note naming what may help, and the file all the
// same; judged on what is written, -inverse and all.
TEST_F(PictureSenseTest, NotesANearlyEmptyOrFullResult) {
    TestPicture dot(48, 16, kWhite);
    Fill(dot, 20, 6, 3, 5, kBlack);  // 15 pixels, under 2% of the display's 768
    SaveWithVips(dot, dir / "dot.png");
    EXPECT_EQ(Make({"dot.png", "-o", "d.gtb"}).err,
              "gtbmake: note: d.gtb lights only 15 pixels; -ink light or a -threshold may show it better\n");
    EXPECT_EQ(Make({"dot.png", "-dither", "atkinson", "-threshold", "40", "-o", "d.gtb"}).err,
              "gtbmake: note: d.gtb lights only 15 pixels; -ink light, another -dither or another -threshold may "
              "show it better\n");
    Fill(dot, 23, 6, 1, 1, kBlack);  // 16 pixels: 2.08%
    SaveWithVips(dot, dir / "dot.png");
    EXPECT_EQ(Make({"dot.png", "-o", "d.gtb"}).err, "");

    TestPicture mostlyBlack(48, 16, kBlack);
    Fill(mostlyBlack, 0, 0, 6, 16, kWhite);  // 12.5% white
    SaveWithVips(mostlyBlack, dir / "black.png");
    RunResult result = Make({"black.png", "-ink", "dark", "-o", "b.gtb"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err,
              "gtbmake: note: b.gtb lights 88% of the display; -ink light or a -threshold may show it better\n");
    TestPicture someBlack(48, 16, kBlack);
    Fill(someBlack, 0, 0, 8, 16, kWhite);  // 16.7% white
    SaveWithVips(someBlack, dir / "some.png");
    EXPECT_EQ(Make({"some.png", "-ink", "dark", "-o", "s.gtb"}).err, "");
    // All of a small picture lit says so, the padding beside it no part of it.
    SaveWithVips(TestPicture(16, 16, kBlack), dir / "square.png");
    EXPECT_EQ(Make({"square.png", "-ink", "dark", "-o", "q.gtb"}).err,
              "gtbmake: note: q.gtb lights all of the picture; -ink light or a -threshold may show it better\n");
    TestPicture white(48, 16, kWhite);
    Fill(white, 0, 0, 2, 16, kBlack);
    SaveWithVips(white, dir / "white.png");
    EXPECT_EQ(Make({"white.png", "-ink", "dark", "-inverse", "-o", "w.gtb"}).err,
              "gtbmake: note: w.gtb lights 96% of the display, the negative -inverse asked for\n");
}

// A spinner's still track stays dark while its arc goes round; a loader's
// dots keep taking turns: no frame is lost to one threshold for all.
TEST_F(PictureSenseTest, KeepsAnAnimationsMotion) {
    SaveAnimation(Spinner(), std::vector<int>(8, 100), dir / "spinner.gif");
    EXPECT_EQ(Make({"spinner.gif", "-q"}).exitStatus, 0);
    const std::vector<std::string> spinner = FilesIn("spinner");
    ASSERT_EQ(spinner.size(), 8u);
    for (std::size_t k = 0; k < spinner.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(CountLit(spinner[k]), 0);
        EXPECT_LT(CountLit(spinner[k]), 40);  // the arc, a quarter of the ring's 120 pixels and a little
        EXPECT_NE(spinner[k], spinner[(k + 1) % spinner.size()]);
    }
    SaveAnimation(Loader(), std::vector<int>(4, 200), dir / "loader.webp");
    EXPECT_EQ(Make({"loader.webp", "-q"}).exitStatus, 0);
    const std::vector<std::string> loader = FilesIn("loader");
    ASSERT_EQ(loader.size(), 4u);
    for (int active = 0; active < 4; ++active)
        for (int dot = 0; dot < 4; ++dot)
            EXPECT_EQ(LitIn(loader[static_cast<std::size_t>(active)], 8, 9 + dot * 10), dot == active) << active;
}

// When no threshold keeps the frames apart, the user hears of it.
TEST_F(PictureSenseTest, NotesAnAnimationWhoseMotionIsLost) {
    // Three parts, each changing once between two greys of its own: one
    // threshold can keep at most one of the three changes.
    // In linear light 0.95 to 0.80, 0.60 to 0.45 and 0.25 to 0.05.
    const Rgba tones[3][2] = {{{249, 249, 249, 255}, {231, 231, 231, 255}},
                              {{203, 203, 203, 255}, {179, 179, 179, 255}},
                              {{137, 137, 137, 255}, {63, 63, 63, 255}}};
    std::vector<TestPicture> frames(4, TestPicture(48, 16, kWhite));
    for (std::size_t k = 0; k < frames.size(); ++k)
        for (int part = 0; part < 3; ++part)
            Fill(frames[k], part * 16, 0, 16, 16, tones[part][static_cast<std::size_t>(part) < k ? 1 : 0]);
    SaveAnimation(frames, {100, 100, 100, 100}, dir / "fade.webp");
    const RunResult result = Make({"fade.webp", "-o", "fade"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.err.find("gtbmake: note: fade-001.gtb to fade-00"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" has frames that differ but look the same on the display; -ink, -threshold or "
                              "-dither may keep the animation's motion\n"),
              std::string::npos)
        << result.err;
}

// A logo in a large transparent canvas fills the display; -keep-margin
// keeps the canvas, for an icon whose place matters.
TEST_F(PictureSenseTest, CutsATransparentMargin) {
    TestPicture canvas(480, 320, kClear);
    Fill(canvas, 300, 40, 96, 32, kBlack);
    SaveWithVips(canvas, dir / "canvas.png");
    const std::string cut = MadeFrom("canvas.png");
    EXPECT_EQ(CountLit(cut), 48 * 16);
    const std::string kept = MadeFrom("canvas.png", {"-keep-margin"});
    EXPECT_LT(CountLit(kept), 20);
    EXPECT_GT(CountLit(kept), 0);
}

// Pixel art at a whole scale keeps each pixel: 15 x 15 at 1:1, centred; 16
// x 8 at twice its size; each frame of a winking face survives.
TEST_F(PictureSenseTest, KeepsPixelArtCrisp) {
    const TestPicture face = Smiley(0);
    SaveWithVips(face, dir / "face.png");
    const std::string made = MadeFrom("face.png");
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 48; ++column) {
            const bool inside = row < 15 && column >= 16 && column < 31;
            EXPECT_EQ(LitIn(made, row, column), inside && face.at(column - 16, row).r == 0) << row << ", " << column;
        }
    const TestPicture small = TwoColour(16, 8, [](int x, int y) { return x == 2 * y || (x == 15 && y == 0); });
    SaveWithVips(small, dir / "small.png");
    const std::string doubled = MadeFrom("small.png");
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 48; ++column) {
            const bool inside = column >= 8 && column < 40;
            EXPECT_EQ(LitIn(doubled, row, column), inside && small.at((column - 8) / 2, row / 2).r == 0)
                << row << ", " << column;
        }
    // Asked for, a fit scales as ever: the face fills the height.
    EXPECT_TRUE(LitIn(MadeFrom("face.png", {"-fit", "contain"}), 15, 20));

    std::vector<TestPicture> winks;
    for (int wink = 0; wink < 6; ++wink)
        winks.push_back(Smiley(wink));
    SaveAnimation(winks, std::vector<int>(6, 100), dir / "wink.gif");
    EXPECT_EQ(Make({"wink.gif", "-q"}).exitStatus, 0);
    const std::vector<std::string> played = FilesIn("wink");
    ASSERT_EQ(played.size(), 6u);
    for (int wink = 0; wink < 6; ++wink)
        EXPECT_TRUE(LitIn(played[static_cast<std::size_t>(wink)], 5 + wink, 26)) << wink;
}

}  // namespace
