// Shows: the file's checks and its writing back, tested on the unit, and
// gtbmake -show end to end, whose files must be byte for byte those of
// the separate gtbmake runs of the items.
#include <filesystem>

#include "picture_files.h"
#include "program_test.h"
#include "show/show.h"

namespace {

namespace fs = std::filesystem;

// Paths of the two programs under test, from macros the build must define.
const std::string kMaker = GTBMAKE_BINARY;
const std::string kViewer = GTBVIEW_BINARY;

// ---- Reading and writing the file ----

struct Refusal {
    const char* show;
    const char* error;
};

// gtest calls PrintTo to show a parameter, so a failing case is named by the error it expects.
void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.error;
}

class ShowRefusalTest : public testing::TestWithParam<Refusal> {};

// ParseShow gets the text itself and the name its messages use, so each error begins "w.toml" and,
// where one applies, the line.
TEST_P(ShowRefusalTest, NamesTheFileTheLineAndTheKey) {
    Show show;
    std::string error;
    EXPECT_FALSE(ParseShow(GetParam().show, "w.toml", show, error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, ShowRefusalTest,
    testing::Values(
        Refusal{"[[item]]\ntext = \"hi\"\ndealy = 5\n", "w.toml:3: unknown key \"dealy\""},
        Refusal{"outptu = \"x\"\n[[item]]\npause = 1\n", "w.toml:1: unknown key \"outptu\" (output, defaults or item)"},
        Refusal{"[[item]]\npause = 1\n[[item]]\n\npicture = \"a.png\"\nfit = \"fill\"\n",
                "w.toml:6: invalid fit value \"fill\" (contain, cover, stretch or none)"},
        Refusal{"[[item]]\npicture = \"a.png\"\ndelay = \"3000\"\n",
                "w.toml:3: invalid delay value \"3000\" (whole milliseconds, 0 to 9223372036854775807)"},
        Refusal{"[[item]]\npicture = \"a.png\"\ndelay = -1\n",
                "w.toml:3: invalid delay value -1 (whole milliseconds, 0 to 9223372036854775807)"},
        Refusal{"[[item]]\npicture = \"a.png\"\ntrim = 1\n", "w.toml:3: invalid trim value 1 ()"},
        Refusal{"[[item]]\ntext = \"hi\"\nspeed = 0.01\n",
                "w.toml:3: invalid speed value 0.01 (0.1 to 1000 pixels a second)"},
        Refusal{"[[item]]\ntext = \"hi\"\nfit = \"cover\"\n", "w.toml:3: fit is for pictures and animations only"},
        Refusal{"[[item]]\npicture = \"a.png\"\nlines = 2\n", "w.toml:3: lines is for texts only"},
        Refusal{"[[item]]\ntext = \"hi\"\n\nblinks = 2\n", "w.toml:4: blinks goes with effect blink"},
        Refusal{"[[item]]\ntext = \"hi\"\nrepeat = 0\n", "w.toml:3: invalid repeat value 0 (1 to 10000)"},
        Refusal{"[[item]]\ndrawing = []\n", "w.toml:2: a drawing has 1 to 10000 frames, and this one 0"},
        Refusal{"[[item]]\npicture = \"a.png\"\neffect = \"fade\"\n",
                "w.toml:3: invalid effect value \"fade\" (none, scroll-left, scroll-right, scroll-up, scroll-down, "
                "blink, wipe, laser or snow)"},
        Refusal{"[[item]]\ntext = \"a\"\nblink = \"500\"\n",
                "w.toml:3: invalid blink value \"500\" (two whole numbers of milliseconds above 0, as 500,500)"},
        Refusal{"[[item]]\npause = 5\ndelay = 3\n", "w.toml:3: delay is for pictures, animations, texts and drawings only"},
        Refusal{"[[item]]\npause = 5\nfont = \"5x8\"\n", "w.toml:3: font is for texts only"},
        Refusal{"[[item]]\npicture = \"a.png\"\n\ntext = \"x\"\n",
                "w.toml:4: an item shows one thing, and this one has picture and text"},
        Refusal{"[[item]]\npicture = \"a.png\"\n[[item]]\ndelay = 5\n",
                "w.toml:3: an item needs one of picture, animation, text, pause or drawing"},
        Refusal{"output = \"x\"\n", "w.toml: the show has no items (each is an [[item]] with a picture, "
                                   "animation, text, pause or drawing)"},
        Refusal{"[[item]]\npause = 5\nrepeat = 0\n", "w.toml:3: invalid repeat value 0 (1 to 10000)"},
        Refusal{"[[item]]\npause = 5\nrepeat = 10001\n", "w.toml:3: invalid repeat value 10001 (1 to 10000)"},
        Refusal{"[[item]]\npicture = \"\"\n", "w.toml:2: picture names no file"},
        Refusal{"[[item]]\npicture = 5\n", "w.toml:2: invalid picture value 5 (a picture file's path)"},
        Refusal{"[[item]]\npause = -5\n", "w.toml:2: invalid pause value -5 (whole milliseconds)"},
        Refusal{"[[item]]\ndrawing = \"#.\"\n",
                "w.toml:2: the drawing has 1 row; a drawing is 16 rows of 48 # (lit) and . (dark)"},
        Refusal{"[[item]]\ndrawing = [\"#.\"]\n",
                "w.toml:2: frame 1: the drawing has 1 row; a drawing is 16 rows of 48 # (lit) and . (dark)"},
        Refusal{"[[item]]\ndrawing = []\n", "w.toml:2: a drawing has 1 to 10000 frames, and this one 0"},
        Refusal{"[[item]]\ntext = \"hi\"\ndelay = [1, 2]\n",
                "w.toml:3: delay is one number; a list of them is for a drawing's frames"},
        Refusal{"[defaults]\nfoo = 1\n[[item]]\npause = 1\n", "w.toml:2: unknown key \"foo\""},
        Refusal{"item = 3\n", "w.toml:1: each item is a table of its own: [[item]]"},
        Refusal{"[item]\npause = 3\n", "w.toml:1: each item is a table of its own: [[item]]"},
        Refusal{"output = \"\"\n[[item]]\npause = 1\n",
                "w.toml:1: output names no folder (leave it out for the show's own name)"},
        Refusal{"[[item]\n", "w.toml:1: not TOML: Error while parsing table header: expected ']', saw '\\n'"}));

// A drawing whose rows are all different and not mirror images: the
// top-left corner block and one pixel at the far bottom right.
bool DrawingLit(int row, int column) {
    // Lights 17 of the 768 pixels: rows 0 to 2 in columns 0 to 4, and the single pixels (7, 20)
    // and (15, 47).
    return (row < 3 && column < 5) || (row == 15 && column == 47) || (row == 7 && column == 20);
}

std::string DrawingRows() {
    // Starts with a line break so the rows begin on the line after the opening ''' of a TOML
    // multi-line literal string, which drops a break right after the quotes.
    std::string rows = "\n";
    for (int row = 0; row < 16; ++row) {
        rows += "  ";  // indented, as people write it
        for (int column = 0; column < 48; ++column)
            rows += DrawingLit(row, column) ? '#' : '.';
        rows += "\n";
    }
    return rows;
}

const std::string kEveryKind = "output = \"out\"\n"
                               "\n[defaults]\ninverse = true\ndelay = 700\n"
                               "\n[[item]]\npicture = \"a.pbm\"\ndelay = 3000\ntrim = true\ninverse = false\n"
                               "\n[[item]]\ntext = \"Hi \\\"you\\\"\\n\\u00e9\"\nfont = \"5x8\"\nspeed = 12.5\n"
                               "\n[[item]]\nanimation = \"b.gif\"\nrepeat = 3\n"
                               "\n[[item]]\npause = 250\n"
                               "\n[[item]]\ndrawing = '''" + DrawingRows() + "'''\n";

TEST(ShowFile, ReadsEveryKindAndWritesItBackAsItWasRead) {
    Show show;
    std::string error;
    ASSERT_TRUE(ParseShow(kEveryKind, "w.toml", show, error)) << error;
    // Five items of five kinds; the defaults table is not an item.
    ASSERT_EQ(show.items.size(), 5u);
    EXPECT_EQ(show.output, "out");
    EXPECT_EQ(show.items[0].source, "a.pbm");
    // An item's line is that of its [[item]] header, not of its first key.
    EXPECT_EQ(show.items[0].line, 7u);
    EXPECT_EQ(show.items[1].source, "Hi \"you\"\n\u00e9");
    EXPECT_EQ(show.items[2].repeat, 3u);
    EXPECT_EQ(show.items[3].pause, 250u);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 48; ++column)
            ASSERT_EQ(show.items[4].drawing[0][PixelIndex(row, column)], DrawingLit(row, column)) << row << "," << column;

    Show again;
    // Reading the written text back and writing it again must give the same text, so one round
    // through ShowText reaches a fixed point.
    ASSERT_TRUE(ParseShow(ShowText(show), "again.toml", again, error)) << error << "\n" << ShowText(show);
    EXPECT_EQ(ShowText(again), ShowText(show));
    EXPECT_EQ(again.defaults, show.defaults);
    for (std::size_t i = 0; i < show.items.size(); ++i) {
        EXPECT_EQ(again.items[i].source, show.items[i].source);
        EXPECT_EQ(again.items[i].options, show.items[i].options);
        EXPECT_EQ(again.items[i].drawing, show.items[i].drawing);
    }
}

// A drawing of several frames, each with its own delay: read, written back
// the same, and built as its frames with those delays, over any default.
TEST(ShowFile, ReadsADrawingOfFramesWithADelayEach) {
    // Both frames are dark but for this: eye lights rows 6 to 9 in columns 22 to 25, shut lights
    // row 8 in columns 20 to 27.
    const std::string open = std::string(48, '.') + "\n";
    std::string eye, shut;
    for (int row = 0; row < 16; ++row) {
        eye += row >= 6 && row < 10 ? std::string(22, '.') + "####" + std::string(22, '.') + "\n" : open;
        shut += row == 8 ? std::string(20, '.') + "########" + std::string(20, '.') + "\n" : open;
    }
    const std::string quotes = "'''";
    // The delay list belongs to the item, one delay per frame, over the default 5; the text is
    // laid out exactly as ShowText writes it, which the comparison below relies on.
    const std::string text = "[defaults]\ndelay = 5\n\n[[item]]\ndrawing = [\n" + quotes + "\n" + eye + quotes + ",\n" +
                             quotes + "\n" + shut + quotes + ",\n]\ndelay = [2000, 150]\n";
    Show show;
    std::string error;
    ASSERT_TRUE(ParseShow(text, "eye.toml", show, error)) << error;
    ASSERT_EQ(show.items[0].drawing.size(), 2u);
    EXPECT_EQ(show.items[0].delays, (std::vector<std::uint64_t>{2000, 150}));
    EXPECT_TRUE(show.items[0].drawing[0][PixelIndex(7, 23)]);
    EXPECT_TRUE(show.items[0].drawing[1][PixelIndex(8, 20)]);
    EXPECT_EQ(ShowText(show), text);
    Rendered rendered;
    NoProgress quiet;
    // Rendering gives one frame per drawing frame, each with its listed delay.
    ASSERT_TRUE(RenderItem(show, show.items[0], "eye.toml", "eye.toml", rendered, error, quiet)) << error;
    ASSERT_EQ(rendered.frames.size(), 2u);
    EXPECT_EQ(rendered.frames[0].delay, 2000u);
    EXPECT_EQ(rendered.frames[1].delay, 150u);
    // As many delays as frames, or none.
    const std::string one = "[[item]]\ndrawing = " + quotes + "\n" + eye + quotes + "\ndelay = [1, 2]\n";
    EXPECT_FALSE(ParseShow(one, "w.toml", show, error));
    EXPECT_EQ(error, "w.toml:20: delay lists 2 delays, and the drawing has 1 frame");
}

TEST(ShowFile, AnItemTakesTheDefaultsItHasNoneOfAndThatSuitItsKind) {
    Show show;
    std::string error;
    ASSERT_TRUE(ParseShow("[defaults]\ndelay = 700\ntrim = true\nlines = 2\n"
                          "[[item]]\npicture = \"a.png\"\ndelay = 20\n[[item]]\ntext = \"x\"\n",
                          "w.toml", show, error))
        << error;
    const RenderOptions picture = ItemOptions(show, show.items[0]);
    EXPECT_EQ(*picture.delay, 20u);
    EXPECT_TRUE(picture.geometry.trim);
    EXPECT_EQ(picture.text.lines, RenderOptions().text.lines);
    const RenderOptions text = ItemOptions(show, show.items[1]);
    EXPECT_EQ(*text.delay, 700u);
    EXPECT_FALSE(text.geometry.trim);
    EXPECT_EQ(text.text.lines, 2);
}

TEST(ShowFile, BuildsBesideItselfUnlessItSaysWhere) {
    Show show;
    // Without output, the folder is the show file's name without .toml, beside it.
    EXPECT_EQ(ShowOutputFolder(show, "shows/window.toml"), "shows/window");
    EXPECT_EQ(ShowOutputFolder(show, "window.toml"), "window");
    // A file named only .toml gets the folder .toml-files beside it.
    EXPECT_EQ(ShowOutputFolder(show, "shows/.toml"), "shows/.toml-files");
    show.output = "out";
    // A relative output is taken from the show file's folder, an absolute one as it stands.
    EXPECT_EQ(ShowOutputFolder(show, "shows/window.toml"), "shows/out");
    show.output = "/srv/out";
    EXPECT_EQ(ShowOutputFolder(show, "shows/window.toml"), "/srv/out");
}

// ---- gtbmake -show ----

// Which display pixels are lit: (row, column).
using Lit = std::function<bool(int, int)>;

// The bytes expected of one display file with these pixels lit and this delay, built by the shared
// picture helpers.
std::string DisplayOf(const Lit& lit, std::uint64_t delay) {
    return ExpectedDisplayFile(BytesWhereLit(lit), delay);
}

// Two frames that are not mirror images of each other either way.
TestPicture GifFramePicture(int frame) {
    // The lambda takes (x, y), column first: frame 0 lights the 3 by 2 top-left corner, frame 1
    // the block of columns 41 to 47 and rows 13 to 15.
    return TwoColour(48, 16, [frame](int x, int y) { return frame == 0 ? x < 3 && y < 2 : x > 40 && y > 12; });
}

class ShowBuildTest : public ProgramTest {
protected:
    void SetUp() override {
        // The staircase is drawn 6 columns and 2 rows in from the corner of a 60 by 20 picture,
        // larger than the 48 by 16 display.
        const TestPicture staircase = TwoColour(60, 20, [](int x, int y) { return x >= 6 && y >= 2 && StaircaseLit(y - 2, x - 6); });
        WriteFile(dir / "a.pbm", Pnm(staircase, "P4"));
        std::vector<GifFrame> frames(2);
        for (int i = 0; i < 2; ++i) {
            frames[static_cast<std::size_t>(i)].picture = GifFramePicture(i);
            // The two frames get delays 10 and 20, which the tests keep or replace with -delay.
            frames[static_cast<std::size_t>(i)].delay = 10 * (i + 1);
        }
        WriteFile(dir / "b.gif", Gif(48, 16, frames));
    }

    RunResult Make(std::vector<std::string> args, RunOptions options = RunOptions()) {
        // Prepends gtbmake's path to the arguments and runs it through the fixture's Run.
        args.insert(args.begin(), kMaker);
        return Run(args, options);
    }

    // The files one gtbmake run writes for `args`, in order.
    std::vector<std::string> SeparateRun(std::vector<std::string> args) {
        // The folder is made fresh and removed at the end, so each call sees only its own files;
        // -q leaves notes out.
        fs::create_directory(dir / "separate");
        args.insert(args.end(), {"-o", "separate/", "-q"});
        const RunResult result = Make(args);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        std::vector<std::string> files;
        for (const std::string& name : FilesIn(dir / "separate")) {
            // Hidden names, such as the .show.gtb-files record, are not display files and are left
            // out.
            if (name[0] != '.')
                files.push_back(ReadFile(dir / ("separate/" + name)));
        }
        fs::remove_all(dir / "separate");
        return files;
    }

    // The show's files, in name order (which is playing order).
    std::vector<std::string> Built(const std::string& folder) {
        std::vector<std::string> files;
        for (const std::string& name : FilesIn(dir / folder)) {
            if (name[0] != '.')
                files.push_back(ReadFile(dir / (folder + "/" + name)));
        }
        return files;
    }
};

// Appends more to all the given number of times, as a repeated item's files follow one another.
void Append(std::vector<std::string>& all, const std::vector<std::string>& more, int times = 1) {
    for (int time = 0; time < times; ++time)
        all.insert(all.end(), more.begin(), more.end());
}

TEST_F(ShowBuildTest, EveryKindGivesTheFilesOfItsOwnRunInPlayingOrder) {
    WriteFile(dir / "w.toml", kEveryKind);
    const RunResult result = Make({"-show", "w.toml"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "gtbmake: note: w.toml:18: the item lights 97% of the display, the negative -inverse "
                          "asked for\n");

    std::vector<std::string> expected;
    // Each item's files come from a separate run given the defaults that item takes: the picture's
    // own inverse = false cancels the default, so its run has no -inverse.
    Append(expected, SeparateRun({"a.pbm", "-delay", "3000", "-trim"}));
    const std::vector<std::string> text =
        SeparateRun({"-text", "Hi \"you\"\n\u00e9", "-font", "5x8", "-speed", "12.5", "-delay", "700", "-inverse"});
    Append(expected, text);
    // Repeat 3 gives the two frames three times over, and -delay 700 replaces the GIF's own
    // delays.
    Append(expected, SeparateRun({"b.gif", "-delay", "700", "-inverse"}), 3);
    // The pause is one dark file that the default inverse does not change, while the drawing takes
    // inverse and delay 700 from the defaults.
    expected.push_back(DisplayOf([](int, int) { return false; }, 250));
    expected.push_back(DisplayOf([](int row, int column) { return !DrawingLit(row, column); }, 700));
    // 1 + 1 + 2 × 3 + 1 + 1 = 10 files.
    ASSERT_EQ(expected.size(), 10u);
    EXPECT_EQ(Built("out"), expected);
    // The record sorts first because '.' comes before digits, and the files are numbered from
    // 0001.
    EXPECT_EQ(FilesIn(dir / "out").front(), ".show.gtb-files");
    EXPECT_EQ(FilesIn(dir / "out")[1], "0001.gtb");
    EXPECT_EQ(FilesIn(dir / "out").back(), "0010.gtb");

    // The times add up to 3.0 + 0.7 + 6 × 0.7 + 0.25 + 0.7 = 8.85 s, shown as 8.9; the 250 ms
    // pause shows as 0.3, and the text's line break as " / ".
    EXPECT_EQ(result.out, "w.toml:7 picture a.pbm: 1 file, 3.0 s\n"
                          "w.toml:13 text \"Hi \"you\" / \u00e9\": 1 file, 0.7 s\n"
                          "w.toml:18 animation b.gif x3: 6 files, 4.2 s\n"
                          "w.toml:22 pause 250 ms: 1 file, 0.3 s\n"
                          "w.toml:25 drawing: 1 file, 0.7 s\n"
                          "out/0001.gtb to out/0010.gtb: 10 files, 8.9 s in all\n");
}

// What gtbmake notes of a picture or a text it notes of a show's item,
// naming the item's line; -q keeps it quiet.
TEST_F(ShowBuildTest, NotesAnItemsLikelyUnwantedResult) {
    WriteFile(dir / "w.toml", "[[item]]\npause = 300\n[[item]]\ntext = \"\u0393 A\"\nfont = \"spleen-5x8\"\n"
                              "[[item]]\npicture = \"a.pbm\"\nink = \"light\"\nthreshold = \"100\"\n");
    const RunResult result = Make({"-show", "w.toml"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "gtbmake: note: w.toml:3: the item has characters that spleen-5x8 lacks, drawn in unifont: "
                          "U+0393 \"\u0393\"\n"
                          "gtbmake: note: w.toml:6: the item lights no pixel; -ink dark or another -threshold "
                          "may show it better\n");
    // -q silences both notes.
    EXPECT_EQ(Make({"-show", "w.toml", "-q"}).err, "");
}

TEST_F(ShowBuildTest, MergesLookAlikeNeighboursAcrossItems) {
    WriteFile(dir / "w.toml", "[[item]]\npause = 300\n[[item]]\npause = 200\nrepeat = 2\n"
                              "[[item]]\npicture = \"a.pbm\"\ndelay = 100\nrepeat = 4\n"
                              "[[item]]\npicture = \"a.pbm\"\ndelay = 1\n[[item]]\npause = 9\n");
    const RunResult result = Make({"-show", "w.toml"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string still = SeparateRun({"a.pbm", "-delay", "401"})[0];
    EXPECT_EQ(Built("w"), (std::vector<std::string>{DisplayOf([](int, int) { return false; }, 700), still,
                                                    DisplayOf([](int, int) { return false; }, 9)}));
    // An item merged into the file before it reports 0 files but keeps its time; 0.7 + 0.401 +
    // 0.009 = 1.11 s, shown as 1.1.
    EXPECT_EQ(result.out, "w.toml:1 pause 300 ms: 1 file, 0.3 s\n"
                          "w.toml:3 pause 200 ms x2: 0 files, 0.4 s\n"
                          "w.toml:6 picture a.pbm x4: 1 file, 0.4 s\n"
                          "w.toml:10 picture a.pbm: 0 files, 0.0 s\n"
                          "w.toml:13 pause 9 ms: 1 file, 0.0 s\n"
                          "w/0001.gtb to w/0003.gtb: 3 files, 1.1 s in all\n");

    // The total gtbview finds is the sum of the items' times.
    const RunResult info = Run({kViewer, "-info", "w"});
    // rfind from size - 2 skips the final line break and finds the one before the last line, so
    // the substring is that last line.
    EXPECT_EQ(info.out.substr(info.out.rfind('\n', info.out.size() - 2) + 1), "3 files, 1.1 s in all\n");
}

TEST_F(ShowBuildTest, NamesTakeFiveDigitsPast9999Files) {
    // 5000 × 2 frames + 1 pause = 10001 files, one more than four digits can number.
    WriteFile(dir / "w.toml", "[[item]]\nanimation = \"b.gif\"\nrepeat = 5000\n[[item]]\npause = 1\n");
    const RunResult result = Make({"-show", "w.toml", "-q"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> names = FilesIn(dir / "w");
    ASSERT_EQ(names.size(), 10002u);  // the record and 10001 files
    EXPECT_EQ(names[1], "00001.gtb");
    EXPECT_EQ(names[10000], "10000.gtb");
    EXPECT_EQ(names[10001], "10001.gtb");
    // The second file is the GIF's second frame, as a separate run of b.gif writes it.
    EXPECT_EQ(ReadFile(dir / "w/00002.gtb"), SeparateRun({"b.gif"})[1]);

    // A shorter build goes back to four digits, and takes the five away.
    WriteFile(dir / "w.toml", "[[item]]\nanimation = \"b.gif\"\n");
    // Rebuilt with 2 files, the names go back to four digits and the earlier build's five-digit
    // files are removed.
    ASSERT_EQ(Make({"-show", "w.toml", "-q"}).exitStatus, 0);
    EXPECT_EQ(FilesIn(dir / "w"), (std::vector<std::string>{".show.gtb-files", "0001.gtb", "0002.gtb"}));
}

TEST_F(ShowBuildTest, ALongerShowIsRefusedBeforeAnythingIsWritten) {
    std::string show = "[[item]]\npause = 1\n";
    for (int i = 0; i < 5; ++i)
        show += "[[item]]\nanimation = \"b.gif\"\nrepeat = 10000\n";  // 20000 files each
    WriteFile(dir / "w.toml", show);
    const RunResult result = Make({"-show", "w.toml"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: w.toml:15: the show would have over 99999 files\n");
    // The count is checked before any file is written, so not even the folder is made.
    EXPECT_FALSE(FileExists(dir / "w"));
}

TEST_F(ShowBuildTest, ARebuildRemovesTheOldNumberedFilesAndNothingElse) {
    WriteFile(dir / "w.toml", "[[item]]\nanimation = \"b.gif\"\nrepeat = 3\n");
    // The first build writes 0001.gtb to 0006.gtb: two frames three times.
    ASSERT_EQ(Make({"-show", "w.toml", "-q"}).exitStatus, 0);
    WriteFile(dir / "w/notes.txt", "mine");
    WriteFile(dir / "w/logo.gtb", "mine too");
    WriteFile(dir / "w/0042.gtb", "a numbered file no build wrote");
    WriteFile(dir / "w/0001.xbm", "another kind of file");

    // The rebuild writes 2 files and removes 0003 to 0006; the user's files, the other extension
    // and the numbered 0042.gtb that no build wrote all stay, and the last is named in a note.
    WriteFile(dir / "w.toml", "[[item]]\nanimation = \"b.gif\"\n");
    const RunResult result = Make({"-show", "w.toml"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(FilesIn(dir / "w"), (std::vector<std::string>{".show.gtb-files", "0001.gtb", "0001.xbm", "0002.gtb",
                                                             "0042.gtb", "logo.gtb", "notes.txt"}));
    EXPECT_EQ(ReadFile(dir / "w/notes.txt"), "mine");
    EXPECT_EQ(ReadFile(dir / "w/0042.gtb"), "a numbered file no build wrote");
    EXPECT_EQ(result.err, "gtbmake: note: w/0042.gtb in the folder are no files of this show; the circuit would "
                          "play them too\n");
}

TEST_F(ShowBuildTest, AFailureLeavesTheFolderAsItWas) {
    WriteFile(dir / "w.toml", "[[item]]\nanimation = \"b.gif\"\nrepeat = 2\n");
    ASSERT_EQ(Make({"-show", "w.toml", "-q"}).exitStatus, 0);
    // A snapshot of every name with its content, the hidden record included, to compare after each
    // failed build.
    const Contents before = ContentsOf(dir / "w");

    // A picture that is not there, after items that rendered.
    WriteFile(dir / "w.toml", "[[item]]\npause = 5\n[[item]]\npicture = \"a.pbm\"\n\n[[item]]\npicture = \"gone.png\"\n");
    RunResult result = Make({"-show", "w.toml"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: w.toml:6: can't open gone.png: No such file or directory\n");
    EXPECT_EQ(ContentsOf(dir / "w"), before);

    // A disk that fills while the files are written.
    WriteFile(dir / "w.toml", "[[item]]\npause = 5\n[[item]]\npicture = \"a.pbm\"\n");
    RunOptions full;
    // A 50-byte file-size limit makes gtbmake's writes fail with "File too large" instead of
    // killing it, since RunChild ignores SIGXFSZ whenever a limit is set.
    full.fileSizeLimit = 50;
    result = Make({"-show", "w.toml"}, full);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    EXPECT_EQ(ContentsOf(dir / "w"), before);

    // A folder made for the build goes with it.
    result = Make({"-show", "w.toml", "-o", "new"}, full);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_FALSE(FileExists(dir / "new"));
}

TEST_F(ShowBuildTest, TheOutputFolderComesFromTheCommandLineTheFileOrTheShowsName) {
    fs::create_directory(dir / "shows");
    WriteFile(dir / "shows/w.toml", "[[item]]\npause = 5\n");
    // By default the files go to shows/w, beside the show file.
    ASSERT_EQ(Make({"-show", "shows/w.toml", "-q"}).exitStatus, 0);
    EXPECT_TRUE(FileExists(dir / "shows/w/0001.gtb"));
    // -o takes precedence over the file and is relative to where gtbmake runs, not to the show
    // file.
    ASSERT_EQ(Make({"-show", "shows/w.toml", "-q", "-o", "elsewhere"}).exitStatus, 0);
    EXPECT_TRUE(FileExists(dir / "elsewhere/0001.gtb"));
    // The file's output is taken from the show file's folder, so shows/../there is there; -xbm
    // writes .xbm files instead of .gtb.
    WriteFile(dir / "shows/w.toml", "output = \"../there\"\n[[item]]\npause = 5\n");
    ASSERT_EQ(Make({"-show", "shows/w.toml", "-q", "-xbm"}).exitStatus, 0);
    EXPECT_TRUE(FileExists(dir / "there/0001.xbm"));

    // An -o naming an existing file is refused.
    const RunResult result = Make({"-show", "shows/w.toml", "-o", "a.pbm"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: a.pbm is not a folder, and the files go to a folder\n");
}

TEST_F(ShowBuildTest, PlayingAShowWritesNothing) {
    WriteFile(dir / "w.toml", "[[item]]\npause = 5\n[[item]]\nanimation = \"b.gif\"\n");
    // Both ways of playing must name the files a build would write, up to w/0003.gtb for a pause
    // and two frames, yet create nothing.
    for (const std::vector<std::string>& play :
         {std::vector<std::string>{kMaker, "-show", "w.toml", "-play", "-ascii"},
          std::vector<std::string>{kViewer, "-play", "-ascii", "w.toml"}}) {
        const RunResult result = Run(play);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find("w/0003.gtb"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("Delay: 200 ms"), std::string::npos) << result.out;
        EXPECT_FALSE(FileExists(dir / "w"));
    }
    const RunResult broken = Run({kViewer, "-play", "missing.toml"});
    EXPECT_EQ(broken.exitStatus, 1);
    EXPECT_EQ(broken.err, "gtbview: can't open missing.toml: No such file or directory\n");
}

TEST_F(ShowBuildTest, RefusesCommandLinesThatMixAShowWithOtherWork) {
    WriteFile(dir / "w.toml", "[[item]]\npause = 5\n");
    // Each case must fail with status 1 and exactly this message after "gtbmake: ".
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-show", "w.toml", "-delay", "5"}, "-delay goes in the show file, not beside -show"},
        {{"-show", "w.toml", "a.pbm"}, "-show builds the show alone, without a picture (gtbmake -h shows the usage)"},
        {{"-show", "w.toml", "-text", "x"}, "-show builds the show alone, without -text (gtbmake -h shows the usage)"},
        {{"-show", "w.toml", "-loop", "2"}, "-loop goes with -play, -gif or -webp (gtbmake -h shows the usage)"},
        {{"-show", "w.toml", "-ascii"}, "-ascii goes with -play (gtbmake -h shows the usage)"},
        {{"-show", "w.toml", "-play", "-o", "x"}, "-play writes nothing, so -o and -xbm do not go with it"},
        {{"-show", "w.toml", "-gif", "x.gif", "-o", "x"},
         "-gif and -webp write the animation alone, so -o and -xbm do not go with it"},
        {{"-show", "w.toml", "-gif", "w.toml"}, "-gif takes the animation's name, as out.gif; w.toml is the show file"},
        {{"-show", "w.toml", "-gif", "b.gif"},
         "-gif takes the animation's name, as out.gif; b.gif is a GIF picture, not an animation of the board"},
        {{"-show", "w.toml", "-webp", "w.gif"}, "-webp takes the animation's name, as out.webp; w.gif does not end in .webp"},
        {{"-show", "w.toml", "-play", "-webp", "x.webp"}, "-play and -gif or -webp exclude each other: play it, or write it"},
        {{"a.pbm", "-play"}, "-play, -loop and -ascii play a show: they go with -show (gtbmake -h shows the usage)"},
        {{"-show", "a.pbm"}, "a.pbm:3: not TOML: Encountered invalid utf-8 sequence"},
    };
    for (const auto& [args, error] : cases) {
        const RunResult result = Make(args);
        EXPECT_EQ(result.exitStatus, 1) << args[2];
        EXPECT_EQ(result.err, "gtbmake: " + error + "\n");
    }
    // Only the three files SetUp and this test wrote remain, so no refused command line left
    // anything in the folder.
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"a.pbm", "b.gif", "w.toml"}));
}

TEST_F(ShowBuildTest, BuildsTheBundledExample) {
    // The examples are copied flat into the test folder, so window.toml finds the files it names
    // beside it.
    for (const auto& entry : fs::directory_iterator(kSourceDir / "examples"))
        fs::copy(entry.path(), dir / entry.path().filename().string());
    const RunResult result = Make({"-show", "window.toml"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("window/0001.gtb to window/"), std::string::npos) << result.out;
    // The show's first item is thus checked byte for byte against its own separate run.
    EXPECT_EQ(Built("window").front(), SeparateRun({"bolt.svg", "-trim", "-delay", "3000"})[0]);
}

}  // namespace
