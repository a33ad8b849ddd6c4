// gtbmake's own command line, end to end: the names of its files, what it
// prints, writing to a stream, its conventions and its failures to write.
#include <cstdio>

#include <sys/stat.h>

#include "maker_test.h"

namespace {

// Each XBM that gtbmake writes must turn, through the converter with the same delay, into the
// display file gtbmake writes directly.
TEST_F(MakerTest, WritesXbmThatTheConverterTurnsIntoTheSameBytes) {
    SaveAnimation({StaircasePicture(), Checkerboard(48, 16)}, {500, 500}, dir / "two.gif");
    MakeQuietly({"two.gif", "-delay", "500"});
    MakeQuietly({"two.gif", "-xbm"});
    for (const std::string frame : {"two-001", "two-002"}) {
        const std::string display = ReadFile(dir / (frame + ".gtb"));
        // Removed so that the comparison reads the converter's output, not the earlier file.
        fs::remove(dir / (frame + ".gtb"));
        EXPECT_EQ(Run({kConverter, frame + ".xbm", "-delay", "500"}).exitStatus, 0);
        EXPECT_EQ(ReadFile(dir / (frame + ".gtb")), display) << frame;
    }
}

TEST_F(MakerTest, NamesTheFilesAfterThePictureOrAsTold) {
    fs::create_directories(dir / "img/out");
    Save("img/Cat.png", StaircasePicture());
    // Only the last extension is replaced: archive.tar.png becomes archive.tar.gtb.
    Save("img/archive.tar.png", StaircasePicture());
    MakeQuietly({"img/Cat.png"});
    MakeQuietly({"img/archive.tar.png"});
    // An existing folder receives Cat.gtb; a name ending in .gtb is used as given; a bare name
    // gets .gtb added.
    MakeQuietly({"img/Cat.png", "-o", "img/out"});
    MakeQuietly({"img/Cat.png", "-o", "named.gtb"});
    MakeQuietly({"img/Cat.png", "-o", "plain"});
    for (const char* made : {"img/Cat.gtb", "img/archive.tar.gtb", "img/out/Cat.gtb", "named.gtb", "plain.gtb"})
        EXPECT_EQ(ReadFile(dir / made), DisplayOf(StaircaseLit, 1000)) << made;
}

TEST_F(MakerTest, PrintsEachFileAndItsDrawingUnlessQuiet) {
    Save("black.png", TestPicture(48, 16, kBlack));
    // "+0250" is read as 250 ms, sign and leading zero accepted.
    const RunResult result = Make({"black.png", "-delay", "+0250"});
    std::string rule, line;
    for (int i = 0; i < 48; ++i) {
        rule += "\u2500";
        line += "\u2588";
    }
    std::string drawing = "black.gtb\n\u250c" + rule + "\u2510\n";
    // The 16 display rows are drawn in 8 text lines inside a box of 48 columns.
    for (int i = 0; i < 8; ++i)
        drawing += "\u2502" + line + "\u2502\n";
    drawing += "\u2514" + rule + "\u2518\nDelay: 250 ms\n";
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, drawing);
    // A fully lit result still succeeds, with only a note on standard error.
    EXPECT_EQ(result.err, "gtbmake: note: black.gtb lights 100% of the display; -ink light or a -threshold may show "
                          "it better\n");
}

// "-o -" writes the one frame to standard output, and a device is written
// to as it is; several frames there are refused with nothing written.
TEST_F(MakerTest, WritesOneFrameToStandardOutputOrADevice) {
    Save("stairs.png", StaircasePicture());
    // Writing to standard output prints no drawing and nothing on standard error, only the display
    // file's bytes.
    const RunResult out = Make({"stairs.png", "-o", "-"});
    EXPECT_EQ(out.exitStatus, 0);
    EXPECT_EQ(out.out, DisplayOf(StaircaseLit, 1000));
    EXPECT_EQ(out.err, "");
    // With -xbm, standard output carries XBM text that the converter turns back into the same
    // display file.
    const RunResult xbm = Make({"stairs.png", "-o", "-", "-xbm"});
    WriteFile(dir / "from-stdout.xbm", xbm.out);
    EXPECT_EQ(Convert("from-stdout.xbm"), DisplayOf(StaircaseLit, 1000));
    EXPECT_EQ(Make({"stairs.png", "-o", "/dev/null"}).exitStatus, 0);
    // The failure shows at the write, and its system message is passed on.
    const RunResult full = Make({"stairs.png", "-o", "/dev/full"});
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(full.err, "gtbmake: can't write /dev/full: No space left on device\n");

    SaveAnimation({StaircasePicture(), Checkerboard(48, 16)}, {100, 100}, dir / "two.gif");
    // Taken after the animation is saved, so any file the refused run left would show.
    const std::vector<std::string> before = FilesIn(dir.path());
    const RunResult several = Make({"two.gif", "-o", "-"});
    EXPECT_EQ(several.exitStatus, 1);
    EXPECT_EQ(several.out, "");
    EXPECT_EQ(several.err, "gtbmake: -o - takes one frame, and this makes 2 (give -o a file name or a folder)\n");
    EXPECT_EQ(FilesIn(dir.path()), before);
}

// Several files are said in one line; -v draws each before it, a still
// is drawn in any case.
TEST_F(MakerTest, SaysSeveralFilesInOneLineAndDrawsThemWithV) {
    // The delays total 31,250 ms, which the summary shows as 31.3 s.
    SaveAnimation({StaircasePicture(), Checkerboard(48, 16), TestPicture(48, 16, kBlack)}, {250, 1000, 30000},
                  dir / "three.webp");
    RunResult result = Make({"three.webp"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "three-001.gtb to three-003.gtb: 3 files, 31.3 s in all\n");
    result = Make({"three.webp", "-v"});
    EXPECT_EQ(result.exitStatus, 0);
    const std::string tail = "three-003.gtb\n";
    ASSERT_NE(result.out.find(tail), std::string::npos);
    // 14 characters: the first file's name and its newline.
    EXPECT_EQ(result.out.substr(0, 14), "three-001.gtb\n");
    EXPECT_EQ(result.out.substr(result.out.rfind("Delay: ")), "Delay: 30000 ms\n3 files, 31.3 s in all\n");
    Save("stairs.png", StaircasePicture());
    // A single still is drawn even without -v.
    EXPECT_NE(Make({"stairs.png"}).out.find("Delay: 1000 ms\n"), std::string::npos);
}

// The conventions people type: --help and --version on every program but
// the converter, whose command line stays as it always was.
TEST_F(MakerTest, EveryToolTakesHelpAndVersion) {
    for (const std::string tool : {GTBMAKE_BINARY, GTBVIEW_BINARY, XBM_TIDY_BINARY, GTBSTUDIO_BINARY}) {
        // The tool's name is the part of its path after the last slash; usage, version and errors
        // all use it.
        const std::string name = tool.substr(tool.rfind('/') + 1);
        RunResult result = Run({tool, "--help"});
        EXPECT_EQ(result.exitStatus, 0) << name;
        EXPECT_EQ(result.out.substr(0, 7), "Usage: ") << name;
        // -h must print exactly what --help prints.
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
    // Standard error is made a terminal, where progress would be drawn; a quick run must still
    // print nothing there.
    terminal.errorToTerminal = true;
    const RunResult result = Run({kMaker, "stairs.png", "-o", "made"}, terminal);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
}

TEST_F(MakerFailureTest, LeavesEveryFileWhenAWriteFails) {
    SaveAnimation({StaircasePicture(), Checkerboard(48, 16)}, {100, 100}, dir / "good.gif");
    // Recorded after the animation is saved, as the state the failed run must leave.
    before = FilesIn(dir.path());
    // A file size limit of 0 makes the first write fail. This runs with the size-limit signal left
    // as it is and with it ignored, and both runs must give the same message.
    for (const std::string setup : {"ulimit -f 0", "trap '' XFSZ; ulimit -f 0"}) {
        SCOPED_TRACE(setup);
        // "$0" is set to gtbmake's path, which exec then runs in place of the shell.
        ExpectNothingChanged(Shell(setup + "; exec \"$0\" good.gif", kMaker),
                             "gtbmake: can't write good-001.gtb: File too large\n");
    }
}

// The second frame cannot be made: the first, already written to its
// temporary file, goes too.
TEST_F(MakerFailureTest, WritesNoFrameWhenOneCannotBeMade) {
    SaveAnimation({StaircasePicture(), Checkerboard(48, 16)}, {100, 100}, dir / "good.gif");
    // A folder named good-002.gtb stops the second frame from being created.
    fs::remove(dir / "good-002.gtb");
    fs::create_directory(dir / "good-002.gtb");
    before = FilesIn(dir.path());
    const RunResult result = Make({"good.gif"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: can't create good-002.gtb: Is a directory\n");
    // The first frame's temporary file must be gone as well, leaving the folder as it was.
    EXPECT_EQ(FilesIn(dir.path()), before);
}

TEST_F(MakerFailureTest, LeavesAReadOnlyFolderAsItWas) {
    before = FilesIn(dir.path());
    // Read-only folder. The run is unprivileged because a privileged user passes permission
    // checks; write access is given back right after the run, before the checks.
    fs::permissions(dir.path(), fs::perms(0555));
    RunOptions options;
    options.unprivileged = true;
    const RunResult result = Make({"good.png"}, options);
    fs::permissions(dir.path(), fs::perms(0755));
    ExpectNothingChanged(result, "gtbmake: can't create good.gtb: Permission denied\n");
}

TEST_F(MakerFailureTest, RefusesMistakesOnTheCommandLine) {
    before = FilesIn(dir.path());
    // Every mistake is refused with its message and leaves the folder unchanged.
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
        {{"good.png", "-blinks", "3"}, "gtbmake: -blinks goes with -effect blink\n"},
        {{"good.png", "-blink", "5,5", "-effect", "wipe"}, "gtbmake: -blink goes with -effect blink\n"},
        {{"good.png", "-marquee-delay", "50"}, "gtbmake: -marquee-delay goes with -marquee\n"},
    };
    for (const auto& c : cases)
        ExpectNothingChanged(Make(c.first), c.second);
    const RunResult help = Make({"-h"});
    EXPECT_EQ(help.exitStatus, 0);
    // 31 characters: "Usage: gtbmake [options] IMAGE" and its newline.
    EXPECT_EQ(help.out.substr(0, 31), "Usage: gtbmake [options] IMAGE\n");
}

}  // namespace
