// End-to-end tests of the companion tools: gtbview, which shows a display
// file or turns it back into a picture, and xbm-tidy, which mends the XBM
// forms that common writers produce.
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "run_program.h"
#include "xbm_text.h"

namespace {

// The three programs under test are named by macros, and each run starts one of them as its first
// argument; the two folders hold the sample pictures and the files that other XBM writers produce.
const std::string kConverter = XBM2GTB_BINARY;
const std::string kViewer = GTBVIEW_BINARY;
const std::string kTidy = XBM_TIDY_SCRIPT;
const std::filesystem::path kExamples = XBM2GTB_SOURCE_DIR "/examples";
const std::filesystem::path kWriters = XBM2GTB_SOURCE_DIR "/tests/fixtures/writers";

// Each test gets its own scratch folder, and every program runs with it as the working folder, so
// bare file names in arguments resolve there.
class ToolsTest : public testing::Test {
protected:
    ScratchDir dir;

    RunResult Run(const std::vector<std::string>& args) {
        RunOptions options;
        options.workDir = dir.path();
        return RunProgram(args, options);
    }

    // Converts `name` in the scratch folder and returns the display file.
    std::string Convert(const std::string& name, const std::string& delay = "1000") {
        const RunResult result = Run({kConverter, name, "-delay", delay});
        EXPECT_EQ(result.exitStatus, 0) << name << ": " << result.err;
        const std::string output = name.substr(0, name.rfind('.')) + ".gtb";
        return ReadFile(dir / output);
    }

    // Writes the display file the tests expect for these bytes and this delay without running the
    // converter, so the viewer tests stand apart from it.
    void WriteDisplayFile(const std::string& name, const Bytes& xbm, std::uint64_t delay) {
        WriteFile(dir / name, ExpectedDisplayFile(xbm, delay));
    }
};

// Row r of the picture lights columns r to 47 - r: a triangle pointing down.
Bytes Triangle() {
    // 16 rows of 6 bytes each make the 48 columns, with column c in bit c % 8, low bit first as
    // XBM orders them. Only rows 0 to 7 get set, so, for example, row 1 column 1 is bit 1 of byte
    // 6.
    Bytes xbm(96, 0);
    for (int row = 0; row < 8; ++row)
        for (int column = row; column < 48 - row; ++column)
            xbm[static_cast<std::size_t>(row * 6 + column / 8)] |=
                static_cast<unsigned char>(1u << (column % 8));
    return xbm;
}

TEST_F(ToolsTest, ViewerDrawsHalfBlocksInAFrame) {
    WriteDisplayFile("t.gtb", Triangle(), 500);
    const RunResult result = Run({kViewer, "t.gtb"});
    std::string rule;
    for (int i = 0; i < 48; ++i)
        rule += "\u2500";
    std::string expected = "\u250c" + rule + "\u2510\n";
    for (int line = 0; line < 8; ++line) {
        expected += "\u2502";
        for (int column = 0; column < 48; ++column) {
            const bool top = line * 2 < 8 && column >= line * 2 && column < 48 - line * 2;
            const bool bottom = line * 2 + 1 < 8 && column >= line * 2 + 1 && column < 47 - line * 2;
            expected += top ? (bottom ? "\u2588" : "\u2580") : (bottom ? "\u2584" : " ");
        }
        expected += "\u2502\n";
    }
    expected += "\u2514" + rule + "\u2518\nDelay: 500 ms\n";
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
}

TEST_F(ToolsTest, ViewerDrawsAscii) {
    // The largest 64-bit unsigned delay has to print in full, with no wrap or cut.
    WriteDisplayFile("t.gtb", Triangle(), 18446744073709551615u);
    const RunResult result = Run({kViewer, "-ascii", "t.gtb"});
    std::string expected;
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 48; ++column)
            expected += row < 8 && column >= row && column < 48 - row ? '#' : '.';
        expected += '\n';
    }
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, expected + "Delay: 18446744073709551615 ms\n");
}

// The two set bits are the first and last pixels, so the plain PBM text has a 1 only at the top
// left and the bottom right.
TEST_F(ToolsTest, ViewerWritesPlainPbm) {
    WriteDisplayFile("t.gtb", PictureWith({{0, 0x01}, {95, 0x80}}), 1);
    const RunResult result = Run({kViewer, "-pbm", "t.gtb"});
    std::string expected = "P1\n48 16\n";
    for (int row = 0; row < 16; ++row)
        expected += std::string(row == 0 ? "1" : "0") + std::string(46, '0') +
                    (row == 15 ? "1" : "0") + "\n";
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, expected);
}

// Takes every sample picture plus 20 random ones, seeded with 7 so each run sees the same bytes.
// Each goes to a display file, back to XBM through the viewer, and through the converter again;
// the two display files must match. The count check needs at least 3 samples besides the random
// ones.
TEST_F(ToolsTest, ViewerXbmConvertsBackToTheSameBytes) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kExamples)) {
        if (entry.path().extension() != ".xbm")
            continue;
        std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
        names.push_back(entry.path().stem().string());
    }
    std::mt19937 random(7);
    for (int i = 0; i < 20; ++i) {
        Bytes xbm(96);
        for (unsigned char& byte : xbm)
            byte = static_cast<unsigned char>(random());
        WriteFile(dir / ("random" + std::to_string(i) + ".xbm"), XbmText(xbm));
        names.push_back("random" + std::to_string(i));
    }
    ASSERT_GE(names.size(), 23u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string original = Convert(name + ".xbm", "42");
        const RunResult view = Run({kViewer, "-xbm", name + ".gtb"});
        ASSERT_EQ(view.exitStatus, 0);
        // 8 characters for "#define ", then the name, then 7 for "_width ": the viewer names its
        // defines after the file's stem.
        EXPECT_EQ(view.out.substr(0, 8 + name.size() + 7), "#define " + name + "_width ");
        WriteFile(dir / ("back-" + name + ".xbm"), view.out);
        EXPECT_EQ(Convert("back-" + name + ".xbm", "42"), original);
    }
}

// Stems become C identifiers: a dash turns into an underscore, a leading digit or an empty stem
// gets "gtb" in front, and the underscore before "width" or "height" inside a stem is dropped. The
// renamed text must still convert, with the default delay, to the same display file.
TEST_F(ToolsTest, ViewerXbmNamesAreIdentifiers) {
    const std::pair<std::string, std::string> names[] = {
        {"my-icon.gtb", "my_icon"}, {"9lives.gtb", "gtb9lives"}, {"a_width.gtb", "awidth"},
        {"x_height_y.gtb", "xheight_y"}, {".gtb", "gtb"}};
    for (const auto& name : names) {
        WriteDisplayFile(name.first, Triangle(), 1);
        const RunResult result = Run({kViewer, "-xbm", name.first});
        EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
                  "#define " + name.second + "_width 48") << name.first;
        WriteFile(dir / "back.xbm", result.out);
        EXPECT_EQ(Convert("back.xbm"), ExpectedDisplayFile(Triangle(), 1000)) << name.first;
    }
}

// Every refusal exits with 1, prints nothing on standard output and gives this exact text on
// standard error. Sizes of 103 and 105 bytes sit on either side of the one size accepted, and a
// size fault is reported even with -pbm given.
TEST_F(ToolsTest, ViewerRejectsWhatIsNotADisplayFile) {
    const std::string usage =
        "Usage: gtbview [-ascii | -xbm | -pbm] FILE.gtb\n"
        "Shows a Glowtab display file: as a picture in the terminal (the default),\n"
        "in # and . characters (-ascii), or as XBM (-xbm) or plain PBM (-pbm) text.\n";
    WriteFile(dir / "short.gtb", std::string(103, '\0'));
    WriteFile(dir / "long.gtb", std::string(105, '\0'));
    std::filesystem::create_directory(dir / "dir.gtb");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, usage},
        {{"-svg", "t.gtb"}, usage},
        {{"-ascii"}, usage},
        {{"-ascii", "-xbm", "t.gtb"}, usage},
        {{"missing.gtb"}, "gtbview: can't open missing.gtb: No such file or directory\n"},
        {{"dir.gtb"}, "gtbview: can't read dir.gtb: Is a directory\n"},
        {{"-pbm", "short.gtb"},
         "gtbview: short.gtb is not a display file: it has 103 bytes, a display file has exactly 104\n"},
        {{"long.gtb"},
         "gtbview: long.gtb is not a display file: it has more than 104 bytes, a display file "
         "has exactly 104\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {kViewer};
        args.insert(args.end(), c.first.begin(), c.first.end());
        const RunResult result = Run(args);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.second);
    }
}

// The heart member copies the sample and converts it in one initializer by way of the comma
// operator; this works because the base's scratch folder is built before any member of this class.
class TidyTest : public ToolsTest {
protected:
    std::string heart = (std::filesystem::copy_file(kExamples / "heart.xbm", dir / "heart.xbm"),
                         Convert("heart.xbm"));
};

// The converter must refuse each writer's file first, so every file really needs mending. Then the
// mended text, with a note of the changes on standard error, must convert to the same bytes as the
// heart sample.
TEST_F(TidyTest, MendsWhatCommonWritersProduce) {
    for (const auto& entry : std::filesystem::directory_iterator(kWriters)) {
        if (entry.path().extension() != ".xbm")
            continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::filesystem::copy_file(entry.path(), dir / name);
        EXPECT_EQ(Run({kConverter, name}).exitStatus, 1) << "already accepted";

        const RunResult tidy = Run({kTidy, name});
        EXPECT_EQ(tidy.exitStatus, 0) << tidy.err;
        EXPECT_NE(tidy.err, "");
        WriteFile(dir / ("tidy-" + name), tidy.out);
        EXPECT_EQ(Convert("tidy-" + name), heart);
    }
}

// With -i the mend goes back into the file, standard output stays empty, and each change gets its
// own line on standard error.
TEST_F(TidyTest, MendsInPlace) {
    std::filesystem::copy_file(kWriters / "imagemagick.xbm", dir / "im.xbm");
    const RunResult tidy = Run({kTidy, "-i", "im.xbm"});
    EXPECT_EQ(tidy.exitStatus, 0);
    EXPECT_EQ(tidy.out, "");
    EXPECT_EQ(tidy.err,
              "xbm-tidy: im.xbm: declaration is now \"static unsigned char imagemagick_bits[] = {\"\n"
              "xbm-tidy: im.xbm: removed the comma after the last number\n");
    EXPECT_EQ(Convert("im.xbm"), heart);
}

// Runs only where pbmtoxbm exists. The heart's display file goes to PBM and then to both of its
// XBM forms, plain and -x10; each is first refused, then mended in place, and must then match the
// heart.
TEST_F(TidyTest, MendsWhatNetpbmWrites) {
    if (std::system("command -v pbmtoxbm > /dev/null") != 0)
        GTEST_SKIP() << "netpbm is not installed";
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && '" + kViewer +
                           "' -pbm heart.gtb > heart.pbm && pbmtoxbm heart.pbm > plain.xbm && "
                           "pbmtoxbm -x10 heart.pbm > x10.xbm").c_str()),
              0);
    for (const std::string name : {"plain.xbm", "x10.xbm"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Run({kConverter, name}).exitStatus, 1);
        ASSERT_EQ(Run({kTidy, "-i", name}).exitStatus, 0);
        EXPECT_EQ(Convert(name), heart);
    }
}

// Leading spaces, blank lines before the declaration, a missing "static" and the spacing around
// "=" and "{" are all normalized, while a comment before it stays. The converter then fails only
// on the array's length, which shows it found the declaration.
TEST_F(TidyTest, MovesTheDeclarationWhereItIsRead) {
    const std::string moved = "static unsigned char a[] = {1};\n";
    const std::pair<std::string, std::string> cases[] = {
        {"#define a_width 48\n  static unsigned char a[]={1};\n", "#define a_width 48\n" + moved},
        {"#define a_width 48\n\n\t\nstatic unsigned char a[]={1};\n", "#define a_width 48\n" + moved},
        {"#define a_width 48\nunsigned char a[]={1};\n", "#define a_width 48\n" + moved},
        {"  unsigned char a[]={1};\n", moved},
        {"/*c*/ unsigned char a[]={1};\n", "/*c*/ " + moved},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "a.xbm", c.first);
        const RunResult tidy = Run({kTidy, "a.xbm"});
        EXPECT_EQ(tidy.out, c.second);
        EXPECT_EQ(tidy.err, "xbm-tidy: a.xbm: moved the declaration to where xbm2gtb reads it\n");
        WriteFile(dir / "a.xbm", tidy.out);
        EXPECT_EQ(Run({kConverter, "a.xbm"}).err, "Error: 8 bytes read.  Expected 768 bytes!\n");
    }
}

// Files the converter already takes, CRLF endings and a missing final newline included, come out
// byte for byte as they went in, with no message, and -i leaves them unchanged.
TEST_F(TidyTest, LeavesAcceptedFilesAlone) {
    std::vector<std::string> names = {"heart.xbm"};
    for (const char* example : {"glow.xbm", "border.xbm"}) {
        std::filesystem::copy_file(kExamples / example, dir / example);
        names.push_back(example);
    }
    WriteFile(dir / "crlf.xbm", "#define a_x_hot 3\r\n#define a_width 48\r\n\r\n"
                                "unsigned char a[] = {\r\n1,2,3 };\r\n");
    WriteFile(dir / "no-newline.xbm", "/* c */ static unsigned char a[]={1}; ");
    names.insert(names.end(), {"crlf.xbm", "no-newline.xbm"});
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string before = ReadFile(dir / name);
        const RunResult tidy = Run({kTidy, name});
        EXPECT_EQ(tidy.exitStatus, 0);
        EXPECT_EQ(tidy.out, before);
        EXPECT_EQ(tidy.err, "");
        EXPECT_EQ(Run({kTidy, "-i", name}).exitStatus, 0);
        EXPECT_EQ(ReadFile(dir / name), before);
    }
}

// An unknown option and no arguments at all both print usage, checked only by its first 25
// characters. At the end, empty.xbm must still hold its one line.
TEST_F(TidyTest, RefusesWhatItCannotMend) {
    WriteFile(dir / "empty.xbm", "#define a_width 48\n");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"missing.xbm"}, "xbm-tidy: can't read missing.xbm\n"},
        {{"empty.xbm"}, "xbm-tidy: empty.xbm: no array declaration found, nothing changed\n"},
        {{"-x", "empty.xbm"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {kTidy};
        args.insert(args.end(), c.first.begin(), c.first.end());
        const RunResult result = Run(args);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        if (!c.second.empty())
            EXPECT_EQ(result.err, c.second);
        else
            EXPECT_EQ(result.err.substr(0, 25), "Usage: xbm-tidy [-i] FILE");
    }
    EXPECT_EQ(ReadFile(dir / "empty.xbm"), "#define a_width 48\n");
}

}  // namespace
