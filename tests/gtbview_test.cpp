// End-to-end tests of gtbview, which shows display files or turns them back
// into pictures.
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <random>
#include <tuple>

#include <unistd.h>

#include "program_test.h"

namespace {

const std::string kViewer = GTBVIEW_BINARY;
// Its eight bytes all differ, so reading them in any order other than the viewer's gives a
// different decimal; the tests expect the value shown beside it.
const std::uint64_t kMixedDelay = 0x0102030405060708u;  // 72623859790382856

// One horizontal box character per picture column, so the top and bottom edges are as wide as the
// 48-pixel picture; each character is three UTF-8 bytes, 144 bytes in all.
std::string Rule() {
    std::string rule;
    for (int i = 0; i < 48; ++i)
        rule += "\u2500";
    return rule;
}

// Worked out from the staircase's own rule, not from the program.
std::string StaircaseHalfBlocks() {
    std::string drawing = "\u250c" + Rule() + "\u2510\n";
    // The 16 pixel rows are packed two to a text line, 8 lines in all: line n shows row 2n in its
    // upper half and row 2n+1 in its lower half.
    for (int line = 0; line < 8; ++line) {
        drawing += "\u2502";
        for (int column = 0; column < 48; ++column) {
            const bool top = StaircaseLit(2 * line, column);
            const bool bottom = StaircaseLit(2 * line + 1, column);
            // Four cases: both lit gives a full block, only the upper gives an upper half block,
            // only the lower gives a lower half block, neither gives a space; for example, row 0
            // lit over row 1 dark prints the upper half block.
            drawing += top ? (bottom ? "\u2588" : "\u2580") : (bottom ? "\u2584" : " ");
        }
        drawing += "\u2502\n";
    }
    return drawing + "\u2514" + Rule() + "\u2518\n";
}

// One character per pixel, 16 lines of 48 each ending in a newline; the caller picks the
// characters, '#' and '.' for the ASCII view and '1' and '0' for the PBM body.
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
    // Every test starts with t.gtb holding the staircase and the mixed-byte delay in its working
    // directory.
    void SetUp() override { WriteDisplayFile("t.gtb", Staircase(), kMixedDelay); }

    // Each run fails with status 1, its one message and no output.
    void ExpectRefusals(const std::vector<std::pair<std::vector<std::string>, std::string>>& cases) {
        for (const auto& c : cases) {
            // The viewer's path goes first, then the case's own arguments, so each case lists only
            // what follows the program name.
            std::vector<std::string> args = {kViewer};
            args.insert(args.end(), c.first.begin(), c.first.end());
            const RunResult result = Run(args);
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.out, "");
            // The whole of standard error is compared, so the message must match exactly, trailing
            // newline included.
            EXPECT_EQ(result.err, c.second);
        }
    }
};

TEST_F(ViewerTest, DrawsHalfBlocksInAFrame) {
    const RunResult result = Run({kViewer, "t.gtb"});
    EXPECT_EQ(result.exitStatus, 0);
    // The default view is the framed half-block drawing followed by the delay in decimal
    // milliseconds.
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
    // Plain PBM is the P1 magic, then width 48 and height 16, then the rows of digits with no
    // separators; unlike the other views it prints no delay line.
    EXPECT_EQ(result.out, "P1\n48 16\n" + StaircaseRows('1', '0'));
}

TEST_F(ViewerTest, ReadsTheDelayLeastSignificantByteFirst) {
    // Three delays: all bytes distinct, a value near the top of the unsigned 64-bit range that
    // would print negative if read as signed, and a small one.
    const std::pair<std::uint64_t, std::string> delays[] = {
        {kMixedDelay, "72623859790382856"}, {0xfffffffffffffffeu, "18446744073709551614"},
        {1000, "1000"}};
    for (const auto& delay : delays) {
        // d.gtb is overwritten on each pass, so each run reads only that pass's delay.
        WriteDisplayFile("d.gtb", Staircase(), delay.first);
        EXPECT_EQ(Run({kViewer, "-ascii", "d.gtb"}).out,
                  StaircaseRows('#', '.') + "Delay: " + delay.second + " ms\n");
    }
}

TEST_F(ViewerTest, TakesOptionsAfterTheFileAndReadsStandardInput) {
    RunOptions options;
    // The input is fed to the viewer's standard input, which the "-" argument names as the file to
    // read.
    options.input = ExpectedDisplayFile(Staircase(), 5);
    EXPECT_EQ(Run({kViewer, "-", "-ascii"}, options).out,
              StaircaseRows('#', '.') + "Delay: 5 ms\n");
    // An option placed after the file name still applies to it.
    EXPECT_EQ(Run({kViewer, "t.gtb", "-pbm"}).out, "P1\n48 16\n" + StaircaseRows('1', '0'));
}

TEST_F(ViewerTest, ShowsSeveralFilesEachUnderItsName) {
    // All 96 picture bytes are zero, so every pixel of this file is dark.
    WriteDisplayFile("second.gtb", Bytes(96, 0), 250);
    std::string empty;
    for (int row = 0; row < 16; ++row)
        empty += std::string(48, '.') + "\n";
    // The missing file sits between two good ones: the others are still shown in order under their
    // names, and the exit status of 1 records the one failure.
    const RunResult result = Run({kViewer, "-ascii", "t.gtb", "missing.gtb", "second.gtb"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "t.gtb\n" + StaircaseRows('#', '.') +
                              "Delay: 72623859790382856 ms\nsecond.gtb\n" + empty +
                              "Delay: 250 ms\n");
    EXPECT_EQ(result.err, "gtbview: can't open missing.gtb: No such file or directory\n");
}

TEST_F(ViewerTest, ReportsOutputThatCannotBeWritten) {
    // The empty mode is the default half-block view; the extra space it leaves in the command is
    // harmless to the shell.
    for (const std::string mode : {"", "-ascii", "-xbm", "-pbm"}) {
        SCOPED_TRACE(mode);
        // Two ways writing fails: /dev/full refuses every write, and a file-size limit of zero
        // stops any write to out.txt.
        for (const std::string& script :
             {"exec \"$0\" " + mode + " t.gtb > /dev/full",
              "ulimit -f 0; exec \"$0\" " + mode + " t.gtb > out.txt"}) {
            // The script's $0 is the viewer's path, which is how its exec lines find the program.
            const RunResult result = Shell(script, kViewer);
            EXPECT_EQ(result.exitStatus, 1) << script;
            // 38 is the length of "gtbview: can't write standard output: "; only this prefix is
            // compared because the reason after it differs between the two ways of failing.
            EXPECT_EQ(result.err.substr(0, 38), "gtbview: can't write standard output: ") << script;
            // Exactly one newline means a single error line, not one for each failed write.
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
}

TEST_F(ViewerTest, XbmConvertsBackToTheSameBytes) {
    std::vector<std::string> names;
    // Every .xbm under the source's examples folder is copied into the test directory and added by
    // its stem.
    for (const auto& entry : std::filesystem::directory_iterator(kSourceDir / "examples")) {
        if (entry.path().extension() != ".xbm")
            continue;
        std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
        names.push_back(entry.path().stem().string());
    }
    // A fixed seed of 7 makes the twenty random pictures the same on every run.
    std::mt19937 random(7);
    for (int i = 0; i < 20; ++i) {
        // 96 bytes at eight pixels a byte cover the 48 x 16 picture.
        Bytes xbm(96);
        for (unsigned char& byte : xbm)
            byte = static_cast<unsigned char>(random());
        WriteFile(dir / ("random" + std::to_string(i) + ".xbm"), XbmText(xbm));
        names.push_back("random" + std::to_string(i));
    }
    // 23 is the twenty random pictures plus at least three examples.
    ASSERT_GE(names.size(), 23u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // These bytes are the reference that the round trip through the viewer's XBM must
        // reproduce.
        const std::string original = Convert(name + ".xbm", "42");
        const RunResult view = Run({kViewer, "-xbm", name + ".gtb"});
        ASSERT_EQ(view.exitStatus, 0);
        // The prefix length is 8 for "#define ", then the name, then 7 for "_width ".
        EXPECT_EQ(view.out.substr(0, 8 + name.size() + 7), "#define " + name + "_width ");
        WriteFile(dir / ("back-" + name + ".xbm"), view.out);
        EXPECT_EQ(Convert("back-" + name + ".xbm", "42"), original);
    }
}

TEST_F(ViewerTest, XbmNamesAreIdentifiers) {
    // A hyphen becomes an underscore, a leading digit gets "gtb" in front, the underscore before
    // "width" or "height" is dropped ("a_width" becomes "awidth"), and an empty stem becomes
    // "gtb".
    const std::pair<std::string, std::string> names[] = {
        {"my-icon.gtb", "my_icon"}, {"9lives.gtb", "gtb9lives"}, {"a_width.gtb", "awidth"},
        {"x_height_y.gtb", "xheight_y"}, {".gtb", "gtb"}};
    for (const auto& name : names) {
        WriteDisplayFile(name.first, Staircase(), 1);
        const RunResult result = Run({kViewer, "-xbm", name.first});
        EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
                  "#define " + name.second + "_width 48") << name.first;
        WriteFile(dir / "back.xbm", result.out);
        // XBM carries no delay, so the reconverted file has 1000 ms instead of the 1 ms written;
        // only the pixels travel through it.
        EXPECT_EQ(Convert("back.xbm"), ExpectedDisplayFile(Staircase(), 1000)) << name.first;
    }
}

TEST_F(ViewerTest, RejectsWhatIsNotADisplayFile) {
    // 103 and 105 bytes lie one short of and one past 104: 48 x 16 one-bit pixels make 96 bytes,
    // plus 8 for the delay.
    WriteFile(dir / "short.gtb", std::string(103, '\0'));
    WriteFile(dir / "long.gtb", std::string(105, '\0'));
    // A directory named like a display file, which holds none.
    std::filesystem::create_directory(dir / "dir.gtb");
    ExpectRefusals({
        {{}, "gtbview: no display file named (gtbview -h shows the usage)\n"},
        {{"-svg", "t.gtb"}, "gtbview: unknown option -svg (gtbview -h shows the usage)\n"},
        {{"-ascii", "-xbm", "t.gtb"},
         "gtbview: -ascii, -xbm, -pbm and -info exclude each other (gtbview -h shows the usage)\n"},
        {{"missing.gtb"}, "gtbview: can't open missing.gtb: No such file or directory\n"},
        {{"dir.gtb"}, "gtbview: dir.gtb holds no display files\n"},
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
    // The delay is the largest 64-bit value.
    WriteDisplayFile("long.gtb", Bytes(96, 0), 18446744073709551615u);
    RunOptions options;
    // The 20-second limit bounds the run, so a viewer that waited out this delay would be stopped
    // and fail the test.
    options.timeoutSeconds = 20;
    // Although -loop 0 means play until stopped, to a pipe each frame is printed once and the run
    // ends with status 0.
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
        {{"-play", "-pbm", "t.gtb"}, "gtbview: -play draws in the terminal; it does not go with -xbm, -pbm or -info\n"},
        {{"-play", "t.gtb", "missing.gtb"}, "gtbview: can't open missing.gtb: No such file or directory\n"},
    });
}

// A terminal of its own, under tmux, running `command` in a shell: what a
// user sees, and where the cursor is.
class Tmux {
public:
    // The server socket name includes the process id, so concurrent test processes never share a
    // tmux server; the session starts detached, in `folder`.
    Tmux(const std::string& folder, const std::string& command, int columns, int rows)
        : tmux_("tmux -L gtbview-test-" + std::to_string(getpid()) + " ") {
        started_ = std::system((tmux_ + "new-session -d -s play -x " + std::to_string(columns) + " -y " +
                                std::to_string(rows) + " 'cd \"" + folder + "\" && " + command + "'")
                                   .c_str()) == 0;
    }
    // Killing the server ends the session and any viewer still running in it.
    ~Tmux() { Run("kill-server 2>/dev/null"); }

    bool started() const { return started_; }
    std::string Screen() const { return Ask("capture-pane -p -t play"); }
    // tmux reports cursor_flag as 1 while the pane's cursor is visible.
    bool CursorShown() const { return Ask("display -p -t play '#{cursor_flag}'") == "1\n"; }
    // The keys are appended to the shell command as they are, so callers quote anything that holds
    // spaces.
    bool Keys(const std::string& keys) const { return Run("send-keys -t play " + keys); }

    // Waits up to ten seconds for the screen to hold `text`.
    // Polls the pane until `holds` says yes, for at most 10 seconds.
    bool WaitUntil(const std::function<bool()>& holds) const {
        // 200 polls 50 ms apart make 10 seconds; the sleep sits in the loop's step, so it comes
        // only after a failed check.
        for (int i = 0; i < 200; ++i, usleep(50000)) {
            if (holds())
                return true;
        }
        return false;
    }

    bool WaitFor(const std::string& text) const {
        return WaitUntil([&] { return Screen().find(text) != std::string::npos; });
    }

private:
    bool Run(const std::string& command) const { return std::system((tmux_ + command).c_str()) == 0; }

    std::string Ask(const std::string& command) const {
        std::string out;
        // Standard error is discarded so only tmux's answer is captured; if popen fails, the
        // result is empty.
        if (FILE* pipe = popen((tmux_ + command + " 2>/dev/null").c_str(), "r")) {
            char buffer[4096];
            // Reads until fread returns 0, gathering any length of output.
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                out.append(buffer, n);
            pclose(pipe);
        }
        return out;
    }

    std::string tmux_;
    bool started_ = false;
};

// Matches may overlap because each search resumes one past the previous match's start:
// Count("aaa", "aa") is 2.
std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

class PlayerTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        // Without tmux the test is skipped rather than failed.
        if (std::system("command -v tmux > /dev/null") != 0)
            GTEST_SKIP() << "tmux is not installed";
        // Three files alike in picture and delay, told apart only by their names.
        for (const char* name : {"a.gtb", "b.gtb", "c.gtb"})
            WriteDisplayFile(name, Staircase(), 300);
    }

    // Quoted so a path with spaces stays one word in the shell command.
    std::string Viewer() const { return "\"" + kViewer + "\""; }
};

// The frames come in order, in place; Ctrl-C leaves the cursor shown and
// the last frame whole.
TEST_F(PlayerTest, PlaysInPlaceAndStopsCleanly) {
    // The trailing sleep keeps the pane alive after the viewer exits, so its last screen can still
    // be captured.
    const Tmux tmux(dir.path(), Viewer() + " -play -loop 0 a.gtb b.gtb c.gtb; sleep 60", 80, 30);
    ASSERT_TRUE(tmux.started());
    std::string seen;
    // Up to 100 polls 50 ms apart, stopping once five changes of frame have been seen.
    for (int i = 0; i < 100 && seen.size() < 5; ++i) {
        const std::string screen = tmux.Screen();
        const std::size_t at = screen.find(".gtb  Delay: 300 ms");
        // The character before ".gtb" is the frame's letter, a, b or c; it is appended only when
        // it differs from the last one, so `seen` records the order of changes.
        if (at != std::string::npos && (seen.empty() || seen.back() != screen[at - 1]))
            seen += screen[at - 1];
        usleep(50000);
    }
    EXPECT_FALSE(tmux.CursorShown());  // hidden while playing
    tmux.Keys("C-c");
    EXPECT_TRUE(tmux.WaitUntil([&] { return tmux.CursorShown(); }));
    const std::string after = tmux.Screen();

    ASSERT_GE(seen.size(), 4u) << seen;
    const std::string cycle = "abcabcabc";
    // The first four letters must be a run of the cycle, such as "bcab".
    EXPECT_NE(cycle.find(seen.substr(0, 4)), std::string::npos) << "frames out of order: " << seen;
    // One top-left corner and one bottom-left corner on screen mean each frame overwrote the last.
    EXPECT_EQ(Count(after, "\u250c"), 1u) << after;  // one frame, whole, in place
    EXPECT_EQ(Count(after, "\u2514"), 1u) << after;
    EXPECT_EQ(Count(after, ".gtb  Delay: 300 ms"), 1u) << after;
}

// -loop 1 plays each frame once, each over the last, and a file name too
// long for the terminal is shortened rather than wrapped, which would
// throw the redraw off: after the run, exactly one frame is on the screen.
TEST_F(PlayerTest, PlaysEachFrameOnceInPlaceOnANarrowTerminal) {
    // 60 n's plus ".gtb" make 64 characters, wider than the 50-column terminal.
    const std::string longName = std::string(60, 'n') + ".gtb";
    WriteDisplayFile(longName, Staircase(), 300);
    // "ended" appears once the viewer has exited, which ends the polling loop.
    const Tmux tmux(dir.path(), Viewer() + " -play a.gtb b.gtb " + longName + " c.gtb; echo ended; sleep 60", 50,
                    20);
    ASSERT_TRUE(tmux.started());
    std::vector<std::string> seen;  // each status line as it comes
    for (int i = 0; i < 100; ++i, usleep(30000)) {
        const std::string screen = tmux.Screen();
        // Only the first status line on the screen, ending in " ms", is recorded.
        const std::size_t end = screen.find(" ms\n");
        if (end != std::string::npos) {
            // If no newline comes before it, rfind gives npos and npos + 1 wraps to 0, the
            // screen's start.
            const std::size_t start = screen.rfind('\n', end) + 1;
            // end + 3 keeps " ms" in the status.
            const std::string status = screen.substr(start, end + 3 - start);
            if (seen.empty() || seen.back() != status)
                seen.push_back(status);
        }
        if (screen.find("ended") != std::string::npos)
            break;
    }
    const std::vector<std::string> expected = {
        "a.gtb  Delay: 300 ms", "b.gtb  Delay: 300 ms",
        "..." + std::string(27, 'n') + ".gtb  Delay: 300 ms", "c.gtb  Delay: 300 ms"};
    EXPECT_EQ(seen, expected);
    const std::string screen = tmux.Screen();
    EXPECT_EQ(Count(screen, "\u250c"), 1u) << screen;
    EXPECT_EQ(Count(screen, "\u2514"), 1u) << screen;
}

// Ctrl-Z gives the shell its cursor back; fg draws the frame whole again
// below the shell's lines and hides the cursor.
TEST_F(PlayerTest, SuspendsAndContinuesCleanly) {
    // An interactive bash without startup files, so job control and its "Stopped" report are the
    // defaults.
    const Tmux tmux(dir.path(), "bash --norc --noprofile -i", 80, 40);
    ASSERT_TRUE(tmux.started());
    // The single quotes make the command line one argument to send-keys; Enter then runs it.
    tmux.Keys("'" + Viewer() + " -play -loop 0 a.gtb b.gtb' Enter");
    ASSERT_TRUE(tmux.WaitFor("b.gtb  Delay: 300 ms"));
    EXPECT_FALSE(tmux.CursorShown());
    tmux.Keys("C-z");
    ASSERT_TRUE(tmux.WaitFor("Stopped"));
    EXPECT_TRUE(tmux.CursorShown());
    tmux.Keys("fg Enter");
    // Played on from where it stopped: the frame drawn again below "fg".
    ASSERT_TRUE(tmux.WaitUntil([&] {
        const std::string now = tmux.Screen();
        // The frame has to appear after the last "fg" on screen, that is, drawn after resuming.
        const std::size_t fg = now.rfind("fg");
        return fg != std::string::npos && now.find("\u2514", fg) != std::string::npos && !tmux.CursorShown();
    }));
    const std::string screen = tmux.Screen();
    // Only text from the last "fg" on is counted, so frames left above it from before the
    // suspension do not count.
    const std::string afterFg = screen.substr(screen.rfind("fg"));
    EXPECT_EQ(Count(afterFg, "\u250c"), 1u) << screen;
    EXPECT_EQ(Count(afterFg, "\u2514"), 1u) << screen;
    EXPECT_EQ(Count(afterFg, ".gtb  Delay: 300 ms"), 1u) << screen;
    EXPECT_FALSE(tmux.CursorShown());
    tmux.Keys("C-c");
}

// A display file may ask for 2^64 - 1 ms; no frame waits over a minute.
// The clock the player waits by is moved a thousand times faster
// (libfaketime), so that its minute passes in a moment; a wait for the
// frame's whole delay would not end.
TEST_F(ViewerTest, WaitsAtMostAMinuteOnAFrame) {
    // The test is skipped when libfaketime is not at this path.
    const std::string faster = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    if (!FileExists(faster))
        GTEST_SKIP() << "needs faketime";
    WriteDisplayFile("long.gtb", Staircase(), 18446744073709551615u);
    RunOptions terminal;
    terminal.outputToTerminal = true;
    terminal.timeoutSeconds = 150;
    // FAKETIME "+0 x1000" adds no offset and runs the clock 1000 times fast, so a 60-second wait
    // takes about 60 ms of real time; 150 seconds is the limit.
    terminal.environment = {{"LD_PRELOAD", faster}, {"FAKETIME", "+0 x1000"}};
    const RunResult result = Run({kViewer, "-play", "long.gtb"}, terminal);
    EXPECT_EQ(result.exitStatus, 0);
    // The delay line reports the full value and that the frame was shown for 60 s.
    EXPECT_NE(result.out.find("long.gtb  Delay: 18446744073709551615 ms (shown for 60 s)"), std::string::npos);
}

TEST_F(ViewerTest, RefusesATerminalTooSmallToPlayIn) {
    RunOptions terminal;
    terminal.outputToTerminal = true;
    // Half blocks need 48 columns plus 2 for the frame's sides, and 8 lines plus 2 for its edges
    // plus 1 for the status, giving 50 x 11; ASCII needs 48 columns and 16 rows plus the status
    // line, giving 48 x 17.
    const std::tuple<int, int, bool, std::string> cases[] = {
        {49, 30, false, "the terminal is 49 x 30; playing needs 50 x 11"},
        {80, 10, false, "the terminal is 80 x 10; playing needs 50 x 11"},
        {50, 16, true, "the terminal is 50 x 16; playing needs 48 x 17"},
    };
    for (const auto& [columns, rows, ascii, message] : cases) {
        terminal.terminalColumns = columns;
        terminal.terminalRows = rows;
        const RunResult result =
            Run(ascii ? std::vector<std::string>{kViewer, "-play", "-ascii", "t.gtb"}
                      : std::vector<std::string>{kViewer, "-play", "t.gtb"}, terminal);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "gtbview: " + message + "\n");
        EXPECT_EQ(result.out, "");
    }
    // A terminal of exactly 50 x 11 is accepted.
    terminal.terminalColumns = 50;
    terminal.terminalRows = 11;
    WriteDisplayFile("short.gtb", Staircase(), 10);
    EXPECT_EQ(Run({kViewer, "-play", "short.gtb"}, terminal).exitStatus, 0);
}

// One line a file and the total; a folder stands for its display files,
// in name order.
TEST_F(ViewerTest, ListsEachFileAndTheTotalTime) {
    // A folder with two display files created out of name order and one file that is not a display
    // file.
    std::filesystem::create_directory(dir / "show");
    WriteDisplayFile("show/0002.gtb", Bytes(96, 0), 250);
    WriteDisplayFile("show/0001.gtb", Bytes(96, 0xff), 1000);
    WriteFile(dir / "show/notes.txt", "not a display file");
    const RunResult result = Run({kViewer, "-info", "t.gtb", "show/"});
    EXPECT_EQ(result.exitStatus, 0);
    // The total is 72623859790382856 + 1000 + 250 = 72623859790384106 ms, printed in seconds to
    // one decimal as 72623859790384.1.
    EXPECT_EQ(result.out, "t.gtb: " + std::to_string(Count(StaircaseRows('#', '.'), "#")) +
                              " pixels lit, 72623859790382856 ms\n"
                              "show/0001.gtb: 768 pixels lit, 1000 ms\n"
                              "show/0002.gtb: 0 pixels lit, 250 ms\n"
                              "3 files, 72623859790384.1 s in all\n");
    // Without the trailing slash, the names are still joined with "/".
    EXPECT_EQ(Run({kViewer, "-info", "show"}).out.substr(0, 14), "show/0001.gtb:");
    std::filesystem::create_directory(dir / "empty");
    ExpectRefusals({{{"-info", "empty"}, "gtbview: empty holds no display files\n"},
                    {{"-info", "-ascii", "t.gtb"},
                     "gtbview: -ascii, -xbm, -pbm and -info exclude each other (gtbview -h shows the usage)\n"}});
}

// A file's name is anyone's bytes: printed by every output, its control
// characters never reach the terminal as they are.
TEST_F(ViewerTest, PrintsNamesWithTheirControlCharactersEscaped) {
    // The name holds ESC and BEL bytes among ordinary characters.
    const std::string name = "x\x1b]0;owned\x07\x1b[2J.gtb";
    WriteDisplayFile(name, Bytes(96, 0), 5);
    // Each control byte is printed as a backslash, x and its two hex digits.
    const std::string shown = "x\\x1b]0;owned\\x07\\x1b[2J.gtb";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-info", name}, shown + ": 0 pixels lit, 5 ms\n"},
        {{"-ascii", "t.gtb", name}, shown + "\n"},
        {{"-play", "-ascii", name}, shown + "\n"},
    };
    for (const auto& [args, start] : cases) {
        std::vector<std::string> words = {kViewer};
        words.insert(words.end(), args.begin(), args.end());
        const RunResult result = Run(words);
        EXPECT_EQ(result.exitStatus, 0) << args[0];
        // No raw ESC byte may appear anywhere in the output.
        EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << args[0];
        EXPECT_NE(result.out.find(start), std::string::npos) << args[0] << ": " << result.out;
    }
}

TEST_F(ViewerTest, ShowsItsUsage) {
    const RunResult result = Run({kViewer, "-h"});
    EXPECT_EQ(result.exitStatus, 0);
    // 59 is the length of the usage line with its newline.
    EXPECT_EQ(result.out.substr(0, 59), "Usage: gtbview [-ascii | -xbm | -pbm | -info] FILE.gtb ...\n");
    EXPECT_EQ(result.err, "");
}

}  // namespace
