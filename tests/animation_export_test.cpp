// End-to-end tests of gtbview -gif and -webp (and gtbmake -show's): the
// written animation decoded again, each frame's start against the display
// files' delays, and the colour at every LED's centre against its pixel.
#include <vips/vips8>

#include "picture_files.h"
#include "program_test.h"

namespace {

namespace fs = std::filesystem;
using vips::VImage;

// The colours of a lit LED and a dark one, as the studio draws them.
const std::vector<double> kLit = {0xff, 0x6a, 0x3d};
const std::vector<double> kDark = {0x3a, 0x20, 0x18};

// What Decode reads back: every frame stacked in one strip, each frame pageHeight rows tall, with
// its delay in milliseconds and the loop count.
struct Decoded {
    int frames = 0;
    std::vector<int> delays;
    int loop = -1;
    VImage strip;
    int pageHeight = 0;
};

Decoded Decode(const fs::path& path) {
    // Called only so that libvips is started before any VImage is made; its result is not used.
    SizeWithVips(path.string());  // starts libvips
    Decoded decoded;
    // n = -1 loads every page, stacked top to bottom. Converting to sRGB makes getpoint return
    // red, green and blue first.
    decoded.strip = VImage::new_from_file(path.c_str(), VImage::option()->set("n", -1)).colourspace(VIPS_INTERPRETATION_sRGB);
    decoded.pageHeight = decoded.strip.get_int("page-height");
    decoded.frames = decoded.strip.height() / decoded.pageHeight;
    decoded.delays = decoded.strip.get_array_int("delay");
    decoded.loop = decoded.strip.get_int("loop");
    return decoded;
}

class AnimationExportTest : public ProgramTest {
protected:
    RunResult View(std::vector<std::string> args) {
        // Puts the gtbview binary in front, so tests pass only its arguments.
        args.insert(args.begin(), GTBVIEW_BINARY);
        return Run(args);
    }

    // Display files a, b, c ... with the given delays, each lighting its own
    // pattern; returns their names.
    std::vector<std::string> Files(const std::vector<std::uint64_t>& delays) {
        std::vector<std::string> names;
        for (std::size_t k = 0; k < delays.size(); ++k) {
            // The names are a.gtb, b.gtb and so on, from 'a' + k.
            const std::string name = std::string(1, static_cast<char>('a' + k)) + ".gtb";
            WriteDisplayFile(name, BytesWhereLit([&](int row, int column) {
                                 // A LED is lit where 7 * row + 3 * column + k is a multiple of 5,
                                 // so neighbouring files differ and no frames are merged. For
                                 // example, row 0, column 0 is lit in a.gtb (k = 0) but not in
                                 // b.gtb (k = 1).
                                 return (row * 7 + column * 3 + static_cast<int>(k)) % 5 == 0;
                             }),
                             delays[k]);
            names.push_back(name);
        }
        return names;
    }

    // Every LED's centre in frame `frame` against display file `name`.
    void ExpectLeds(const Decoded& decoded, int frame, const std::string& name, int scale) {
        const std::string file = ReadFile(dir / name);
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < 48; ++column) {
                // Adding frame * pageHeight moves down the strip to that frame's page.
                const int x = LedCentre(column, scale), y = frame * decoded.pageHeight + LedCentre(row, scale);
                const std::vector<double> colour = decoded.strip.getpoint(x, y);
                // Only the first three bands are compared, which leaves out any alpha.
                EXPECT_EQ(std::vector<double>(colour.begin(), colour.begin() + 3),
                          LitIn(file, row, column) ? kLit : kDark)
                    << name << " at " << row << ", " << column;
            }
    }

    static int LedCentre(int index, int scale) {
        // The margin is max(1, scale / 2), then scale pixels per LED, then half an LED to reach
        // its centre. At scale 8, column 0 gives 4 + 0 + 4 = 8. At scale 3, column 47 gives 1 +
        // 141 + 1 = 143.
        return std::max(1, scale / 2) + index * scale + scale / 2;
    }
};

TEST_F(AnimationExportTest, WritesAGifTimedWithinFiveMillisecondsAndLedsAsTheFilesSay) {
    // The delays add up to 4205 ms, which the program's report shows as 4.2 s.
    const std::vector<std::uint64_t> delays = {3000, 33, 33, 34, 33, 33, 34, 1005};
    const std::vector<std::string> names = Files(delays);
    std::vector<std::string> args = {"-gif", "out.gif"};
    args.insert(args.end(), names.begin(), names.end());
    const RunResult result = View(args);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out.rfind("out.gif: 8 frames, 4.2 s, ", 0), 0u) << result.out;
    const Decoded gif = Decode(dir / "out.gif");
    ASSERT_EQ(gif.frames, 8);
    EXPECT_EQ(gif.loop, 0);  // for ever, as the circuit plays
    // 48 LEDs of 8 pixels, plus a margin of 4 pixels on each side.
    EXPECT_EQ(gif.strip.width(), 48 * 8 + 8);
    std::uint64_t start = 0, trueStart = 0;
    for (int k = 0; k < 8; ++k) {
        // The check runs before frame k's delay is added, so it compares the start of frame k with
        // the true start.
        EXPECT_LE(std::abs(static_cast<long>(start) - static_cast<long>(trueStart)), 5) << k;
        start += static_cast<std::uint64_t>(gif.delays[static_cast<std::size_t>(k)]);
        trueStart += delays[static_cast<std::size_t>(k)];
        ExpectLeds(gif, k, names[static_cast<std::size_t>(k)], 8);
    }
}

TEST_F(AnimationExportTest, WritesAWebpTimedExactlyAtAnyScaleAndLoop) {
    const std::vector<std::uint64_t> delays = {500, 33, 11, 1200};
    const std::vector<std::string> names = Files(delays);
    // Non-default -scale and -loop. WebP keeps milliseconds, so even the 11 ms frame must come
    // back exactly.
    std::vector<std::string> args = {"-webp", "out.webp", "-scale", "3", "-loop", "2"};
    args.insert(args.end(), names.begin(), names.end());
    ASSERT_EQ(View(args).exitStatus, 0);
    const Decoded webp = Decode(dir / "out.webp");
    ASSERT_EQ(webp.frames, 4);
    EXPECT_EQ(webp.loop, 2);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(static_cast<std::uint64_t>(webp.delays[static_cast<std::size_t>(k)]), delays[static_cast<std::size_t>(k)]);
        ExpectLeds(webp, k, names[static_cast<std::size_t>(k)], 3);
    }
}

// A file read from standard input is read before gtbview hands the frames
// to gtbmake on a pipe in its place, and keeps its place among the others.
TEST_F(AnimationExportTest, TakesADisplayFileFromStandardInput) {
    const std::vector<std::string> names = Files({400, 700});
    RunOptions options;
    // b.gtb's bytes go to standard input and "-" is placed second, so frame 1 must carry b's 700
    // ms and its pattern.
    options.input = ReadFile(dir / names[1]);
    const RunResult result = Run({GTBVIEW_BINARY, "-webp", "out.webp", names[0], "-"}, options);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Decoded webp = Decode(dir / "out.webp");
    ASSERT_EQ(webp.frames, 2);
    EXPECT_EQ(webp.delays, std::vector<int>({400, 700}));
    ExpectLeds(webp, 0, names[0], 8);
    ExpectLeds(webp, 1, names[1], 8);
}

// A show is built by gtbmake and written as the same frames gtbmake -show
// writes as files.
TEST_F(AnimationExportTest, WritesAShowAsItsBuildWouldPlay) {
    // The show is given as examples/window.toml, a path relative to the test directory, so the
    // examples are copied there.
    fs::copy(kSourceDir / "examples", dir / "examples");
    ASSERT_EQ(Run({GTBMAKE_BINARY, "-show", "examples/window.toml", "-o", "built", "-q"}).exitStatus, 0);
    const RunResult result = View({"-webp", "window.webp", "examples/window.toml"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Decoded webp = Decode(dir / "window.webp");
    std::vector<std::string> built;
    // Names starting with a dot are skipped. Frame k is checked against the k-th name, so
    // FilesIn's order must be the show's frame order.
    for (const std::string& name : FilesIn(dir / "built"))
        if (name[0] != '.')
            built.push_back("built/" + name);
    ASSERT_EQ(static_cast<std::size_t>(webp.frames), built.size());
    // Only every 37th frame is checked, starting from frame 0.
    for (std::size_t k = 0; k < built.size(); k += 37) {
        EXPECT_EQ(static_cast<std::uint64_t>(webp.delays[k]), DelayIn(ReadFile(dir / built[k]))) << k;
        ExpectLeds(webp, static_cast<int>(k), built[k], 8);
    }
}

TEST_F(AnimationExportTest, RefusesWhatItCannotWriteAndKeepsItsInputs) {
    const std::vector<std::string> names = Files({100, 100});
    const std::string before = ReadFile(dir / "a.gtb");
    // Each case must end with status 1 and exactly this one line on standard error.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-gif", "a.gtb", "a.gtb", "b.gtb"},
         "gtbview: -gif takes the animation's name, as out.gif; a.gtb is a display file\n"},
        {{"-gif", "x.gif", "-webp", "y.webp", "a.gtb"}, "gtbview: -gif and -webp write one animation each: one at a "
                                                       "time\n"},
        {{"-gif", "x.gif", "-scale", "1", "a.gtb"}, "gtbview: invalid -scale value \"1\" (2 to 32 pixels a LED)\n"},
        {{"-gif", "x.gif", "-play", "a.gtb"},
         "gtbview: -gif and -webp write an animation; they do not go with -play, -ascii, -xbm, -pbm or -info\n"},
        {{"-scale", "4", "a.gtb"}, "gtbview: -scale goes with -gif or -webp (gtbview -h shows the usage)\n"},
        {{"-gif", "no/such/x.gif", "a.gtb"}, "gtbview: can't create no/such/x.gif: No such file or directory\n"},
    };
    for (const auto& [args, err] : cases) {
        const RunResult result = View(args);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, err);
    }
    // After every refusal a.gtb is unchanged, and no x.gif exists even though two cases named it.
    EXPECT_EQ(ReadFile(dir / "a.gtb"), before);
    EXPECT_FALSE(fs::exists(dir / "x.gif"));
}

// The animation's name forgotten, or mistyped: the first display file, or
// a file of another kind, would be taken for it. Nothing is written, and
// only an animation of the board, as these programs write, is replaced.
TEST_F(AnimationExportTest, NeverWritesAnAnimationOverAnotherKindOfFile) {
    // The names are not needed: the files are a.gtb and b.gtb.
    Files({100, 100});
    ASSERT_EQ(View({"-gif", "ours.gif", "a.gtb"}).exitStatus, 0);
    ASSERT_EQ(View({"-webp", "ours.webp", "a.gtb"}).exitStatus, 0);
    // Files of other kinds: a PNG, a GIF and a WebP the board did not draw (64 x 48), and a
    // display file under a .gif name.
    SaveWithVips(TestPicture(48, 16, kBlack), dir / "photo.png");
    SaveWithVips(TestPicture(64, 48, kBlack), dir / "photo.gif");
    SaveWithVips(TestPicture(64, 48, kBlack), dir / "photo.webp");
    fs::copy_file(dir / "a.gtb", dir / "copy.gif");
    // A record of the whole directory, compared once all the refusals have run.
    const Contents before = ContentsOf(dir.path());
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-webp", "a.gtb", "b.gtb"}, "-webp takes the animation's name, as out.webp; a.gtb is a display file"},
        {{"-gif", "b.gtb", "a.gtb"}, "-gif takes the animation's name, as out.gif; b.gtb is a display file"},
        {{"-gif", "copy.gif", "a.gtb"}, "-gif takes the animation's name, as out.gif; copy.gif is a display file"},
        {{"-gif", "out.png", "a.gtb"}, "-gif takes the animation's name, as out.gif; out.png does not end in .gif"},
        {{"-webp", "out.gif", "a.gtb"}, "-webp takes the animation's name, as out.webp; out.gif does not end in .webp"},
        {{"-gif", "photo.png", "a.gtb"}, "-gif takes the animation's name, as out.gif; photo.png is a PNG picture"},
        {{"-gif", "photo.gif", "a.gtb"},
         "-gif takes the animation's name, as out.gif; photo.gif is a GIF picture, not an animation of the board"},
        {{"-webp", "photo.webp", "a.gtb"},
         "-webp takes the animation's name, as out.webp; photo.webp is a WebP picture, not an animation of the board"},
        {{"-webp", "ours.gif", "a.gtb"},
         "-webp takes the animation's name, as out.webp; ours.gif is a GIF picture, not an animation of the board"},
    };
    for (const auto& [args, error] : cases) {
        const RunResult result = View(args);
        EXPECT_EQ(result.exitStatus, 1) << args[1];
        EXPECT_EQ(result.err, "gtbview: " + error + "\n");
    }
    EXPECT_EQ(ContentsOf(dir.path()), before);

    // An animation the program wrote is replaced, whatever the letter case
    // of its name's end.
    for (const std::string name : {"ours.gif", "ours.webp"}) {
        const RunResult again = View({name == "ours.gif" ? "-gif" : "-webp", name, "a.gtb", "b.gtb"});
        EXPECT_EQ(again.exitStatus, 0) << again.err;
        // Written again with two frames, the file must differ from its one-frame contents.
        EXPECT_NE(ReadFile(dir / name), before.at(name));
    }
    // An upper-case ".GIF" ending counts as .gif.
    EXPECT_EQ(View({"-gif", "NEW.GIF", "a.gtb"}).exitStatus, 0);
}

}  // namespace
