// End-to-end tests of gtbview, which shows display files or turns them back
// into pictures.
#include <cstdio>
#include <cstdlib>
#include <random>

#include <unistd.h>

#include "program_test.h"

namespace {

const std::string kViewer = GTBVIEW_BINARY;
const std::uint64_t kMixedDelay = 0x0102030405060708u;  // 72623859790382856

std::string Rule() {
    std::string rule;
    for (int i = 0; i < 48; ++i)
        rule += "\u2500";
    return rule;
}

// Worked out from the staircase's own rule, not from the program.
std::string StaircaseHalfBlocks() {
    std::string drawing = "\u250c" + Rule() + "\u2510\n";
    for (int line = 0; line < 8; ++line) {
        drawing += "\u2502";
        for (int column = 0; column < 48; ++column) {
            const bool top = StaircaseLit(2 * line, column);
            const bool bottom = StaircaseLit(2 * line + 1, column);
            drawing += top ? (bottom ? "\u2588" : "\u2580") : (bottom ? "\u2584" : " ");
        }
        drawing += "\u2502\n";
    }
    return drawing + "\u2514" + Rule() + "\u2518\n";
}

std::string StaircaseRows(char lit, char dark) {
    std::string rows;
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 48; ++column)
            rows += StaircaseLit(row, column) ? lit : dark;
        rows += '\n';
    }
    return rows;
}

class ViewerTest : public ProgramTest {
protected:
    void SetUp() override { WriteDisplayFile("t.gtb", Staircase(), kMixedDelay); }

    // Each run fails with status 1, its one message and no output.
    void ExpectRefusals(const std::vector<std::pair<std::vector<std::string>, std::string>>& cases) {
        for (const auto& c : cases) {
            std::vector<std::string> args = {kViewer};
            args.insert(args.end(), c.first.begin(), c.first.end());
            const RunResult result = Run(args);
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, c.second);
        }
    }
};

TEST_F(ViewerTest, DrawsHalfBlocksInAFrame) {
    const RunResult result = Run({kViewer, "t.gtb"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, StaircaseHalfBlocks() + "Delay: 72623859790382856 ms\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(ViewerTest, DrawsAscii) {
    const RunResult result = Run({kViewer, "-ascii", "t.gtb"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, StaircaseRows('#', '.') + "Delay: 72623859790382856 ms\n");
}

TEST_F(ViewerTest, WritesPlainPbm) {
    const RunResult result = Run({kViewer, "-pbm", "t.gtb"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "P1\n48 16\n" + StaircaseRows('1', '0'));
}

TEST_F(ViewerTest, ReadsTheDelayLeastSignificantByteFirst) {
    const std::pair<std::uint64_t, std::string> delays[] = {
        {kMixedDelay, "72623859790382856"}, {0xfffffffffffffffeu, "18446744073709551614"},
        {1000, "1000"}};
    for (const auto& delay : delays) {
        WriteDisplayFile("d.gtb", Staircase(), delay.first);
        EXPECT_EQ(Run({kViewer, "-ascii", "d.gtb"}).out,
                  StaircaseRows('#', '.') + "Delay: " + delay.second + " ms\n");
    }
}

TEST_F(ViewerTest, TakesOptionsAfterTheFileAndReadsStandardInput) {
    RunOptions options;
    options.input = ExpectedDisplayFile(Staircase(), 5);
    EXPECT_EQ(Run({kViewer, "-", "-ascii"}, options).out,
              StaircaseRows('#', '.') + "Delay: 5 ms\n");
    EXPECT_EQ(Run({kViewer, "t.gtb", "-pbm"}).out, "P1\n48 16\n" + StaircaseRows('1', '0'));
}

TEST_F(ViewerTest, ShowsSeveralFilesEachUnderItsName) {
    WriteDisplayFile("second.gtb", Bytes(96, 0), 250);
    std::string empty;
    for (int row = 0; row < 16; ++row)
        empty += std::string(48, '.') + "\n";
    const RunResult result = Run({kViewer, "-ascii", "t.gtb", "missing.gtb", "second.gtb"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "t.gtb\n" + StaircaseRows('#', '.') +
                              "Delay: 72623859790382856 ms\nsecond.gtb\n" + empty +
                              "Delay: 250 ms\n");
    EXPECT_EQ(result.err, "gtbview: can't open missing.gtb: No such file or directory\n");
}

TEST_F(ViewerTest, ReportsOutputThatCannotBeWritten) {
    for (const std::string mode : {"", "-ascii", "-xbm", "-pbm"}) {
        SCOPED_TRACE(mode);
        for (const std::string& script :
             {"exec \"$0\" " + mode + " t.gtb > /dev/full",
              "ulimit -f 0; exec \"$0\" " + mode + " t.gtb > out.txt"}) {
            const RunResult result = Shell(script, kViewer);
            EXPECT_EQ(result.exitStatus, 1) << script;
            EXPECT_EQ(result.err.substr(0, 38), "gtbview: can't write standard output: ") << script;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
}

TEST_F(ViewerTest, XbmConvertsBackToTheSameBytes) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kSourceDir / "examples")) {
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
        EXPECT_EQ(view.out.substr(0, 8 + name.size() + 7), "#define " + name + "_width ");
        WriteFile(dir / ("back-" + name + ".xbm"), view.out);
        EXPECT_EQ(Convert("back-" + name + ".xbm", "42"), original);
    }
}

TEST_F(ViewerTest, XbmNamesAreIdentifiers) {
    const std::pair<std::string, std::string> names[] = {
        {"my-icon.gtb", "my_icon"}, {"9lives.gtb", "gtb9lives"}, {"a_width.gtb", "awidth"},
        {"x_height_y.gtb", "xheight_y"}, {".gtb", "gtb"}};
    for (const auto& name : names) {
        WriteDisplayFile(name.first, Staircase(), 1);
        const RunResult result = Run({kViewer, "-xbm", name.first});
        EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
                  "#define " + name.second + "_width 48") << name.first;
        WriteFile(dir / "back.xbm", result.out);
        EXPECT_EQ(Convert("back.xbm"), ExpectedDisplayFile(Staircase(), 1000)) << name.first;
    }
}

TEST_F(ViewerTest, RejectsWhatIsNotADisplayFile) {
    WriteFile(dir / "short.gtb", std::string(103, '\0'));
    WriteFile(dir / "long.gtb", std::string(105, '\0'));
    std::filesystem::create_directory(dir / "dir.gtb");
    ExpectRefusals({
        {{}, "gtbview: no display file named (gtbview -h shows the usage)\n"},
        {{"-svg", "t.gtb"}, "gtbview: unknown option -svg (gtbview -h shows the usage)\n"},
        {{"-ascii", "-xbm", "t.gtb"},
         "gtbview: -ascii, -xbm and -pbm exclude each other (gtbview -h shows the usage)\n"},
        {{"missing.gtb"}, "gtbview: can't open missing.gtb: No such file or directory\n"},
        {{"dir.gtb"}, "gtbview: can't read dir.gtb: Is a directory\n"},
        {{"-pbm", "short.gtb"},
         "gtbview: short.gtb is not a display file: it has 103 bytes, a display file has exactly 104\n"},
        {{"long.gtb"},
         "gtbview: long.gtb is not a display file: it has more than 104 bytes, a display file "
         "has exactly 104\n"},
    });
}

// Away from a terminal, -play lists the frames with their delays and
// waits for none of them, however long.
TEST_F(ViewerTest, PlaysToAPipeWithoutWaiting) {
    WriteDisplayFile("long.gtb", Bytes(96, 0), 18446744073709551615u);
    RunOptions options;
    options.timeoutSeconds = 20;
    const RunResult result = Run({kViewer, "-play", "-loop", "0", "-ascii", "t.gtb", "long.gtb"}, options);
    std::string empty;
    for (int row = 0; row < 16; ++row)
        empty += std::string(48, '.') + "\n";
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "t.gtb\n" + StaircaseRows('#', '.') + "Delay: 72623859790382856 ms\nlong.gtb\n" +
                              empty + "Delay: 18446744073709551615 ms\n");
}

TEST_F(ViewerTest, RefusesPlayingMistakes) {
    ExpectRefusals({
        {{"-loop", "2", "t.gtb"}, "gtbview: -loop goes with -play (gtbview -h shows the usage)\n"},
        {{"-play", "-loop", "x", "t.gtb"},
         "gtbview: invalid -loop value \"x\" (a count, 0 to play until stopped)\n"},
        {{"-play", "-pbm", "t.gtb"}, "gtbview: -play draws in the terminal; it does not go with -xbm or -pbm\n"},
        {{"-play", "t.gtb", "missing.gtb"}, "gtbview: can't open missing.gtb: No such file or directory\n"},
    });
}

// In a real terminal, under tmux: the frames come in order, in place, and
// Ctrl-C leaves the cursor shown and the last frame whole.
TEST_F(ViewerTest, PlaysInPlaceInATerminalAndStopsCleanly) {
    if (std::system("command -v tmux > /dev/null") != 0)
        GTEST_SKIP() << "tmux is not installed";
    for (const char* name : {"a.gtb", "b.gtb", "c.gtb"})
        WriteDisplayFile(name, Staircase(), 300);
    const std::string session = "gtbview-test-" + std::to_string(getpid());
    const std::string tmux = "tmux -L " + session + " ";
    auto capture = [&](const std::string& format) {
        std::string out;
        if (FILE* pipe = popen((tmux + format + " 2>/dev/null").c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                out.append(buffer, n);
            pclose(pipe);
        }
        return out;
    };
    ASSERT_EQ(std::system((tmux + "new-session -d -s play -x 80 -y 30 'cd \"" + dir.path() + "\" && \"" +
                           kViewer + "\" -play -loop 0 a.gtb b.gtb c.gtb; sleep 60'").c_str()),
              0);
    std::string seen;
    for (int i = 0; i < 100 && seen.size() < 5; ++i) {
        const std::string pane = capture("capture-pane -p -t play");
        const std::size_t at = pane.find(".gtb  Delay: 300 ms");
        if (at != std::string::npos && (seen.empty() || seen.back() != pane[at - 1]))
            seen += pane[at - 1];
        usleep(50000);
    }
    EXPECT_EQ(capture("display -p -t play '#{cursor_flag}'"), "0\n");  // hidden while playing
    EXPECT_EQ(std::system((tmux + "send-keys -t play C-c").c_str()), 0);
    usleep(500000);
    const std::string after = capture("capture-pane -p -t play");
    EXPECT_EQ(capture("display -p -t play '#{cursor_flag}'"), "1\n");
    EXPECT_EQ(std::system((tmux + "kill-server").c_str()), 0);

    ASSERT_GE(seen.size(), 4u) << seen;
    const std::string cycle = "abcabcabc";
    EXPECT_NE(cycle.find(seen.substr(0, 4)), std::string::npos) << "frames out of order: " << seen;
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n') >= 10, true);
    EXPECT_NE(after.find("\u2514"), std::string::npos) << after;  // the frame's last line is there
    EXPECT_NE(after.find(".gtb  Delay: 300 ms"), std::string::npos) << after;
}

TEST_F(ViewerTest, ShowsItsUsage) {
    const RunResult result = Run({kViewer, "-h"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out.substr(0, 51), "Usage: gtbview [-ascii | -xbm | -pbm] FILE.gtb ...\n");
    EXPECT_EQ(result.err, "");
}

}  // namespace
