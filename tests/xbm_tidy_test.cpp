// End-to-end tests of xbm-tidy, which mends the XBM forms that common
// writers produce: the real writers' files, the command line, and how it
// replaces a user's file.
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program_test.h"

namespace {

namespace fs = std::filesystem;

// Path of the built xbm-tidy program, fixed at compile time.
const std::string kTidy = XBM_TIDY_BINARY;
// XBM files as various writers save them; the converter refuses each one as it is.
const fs::path kWriters = kSourceDir / "tests/fixtures/writers";
// The first line lacks the "xbm-tidy: im.xbm: " prefix because each test prepends it.
// WorksAsAFilter keeps only that first line and writes its own second line with "standard input".
const std::string kImageMagickNotes =
    "declaration is now \"static unsigned char imagemagick_bits[] = {\"\n"
    "xbm-tidy: im.xbm: removed the comma after the last number\n";

// If both the inode and the modification time are unchanged, the file was neither replaced by a
// new one nor written over.
struct FileIdentity {
    ino_t inode;
    timespec modified;
};

// The stat result is not checked, so a missing file gives whatever `status` holds.
FileIdentity IdentityOf(const std::string& path) {
    struct stat status;
    stat(path.c_str(), &status);
    return {status.st_ino, status.st_mtim};
}

// Compares the time down to the nanosecond, so a rewrite within the same second still shows.
bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
}

class TidyTest : public ProgramTest {
protected:
    std::string heart;
    std::string imageMagick;

    // Every test starts with the example heart, what Convert gives for it (the reference all
    // mended files must match), and an ImageMagick file as im.xbm.
    void SetUp() override {
        fs::copy_file(kSourceDir / "examples/heart.xbm", dir / "heart.xbm");
        heart = Convert("heart.xbm");
        imageMagick = ReadFile(kWriters / "imagemagick.xbm");
        WriteFile(dir / "im.xbm", imageMagick);
    }

    // Runs xbm-tidy with `args` in the test's folder.
    RunResult Tidy(const std::vector<std::string>& args, RunOptions options = RunOptions()) {
        std::vector<std::string> command = {kTidy};
        command.insert(command.end(), args.begin(), args.end());
        return Run(command, options);
    }

    // A refused run: its one line, and the user's file as it was.
    void ExpectUntouched(const RunResult& result, const std::string& err,
                         const std::vector<std::string>& files = {"heart.gtb", "heart.xbm",
                                                                  "im.xbm"}) {
        // Exits 1, prints nothing on standard output, leaves im.xbm byte for byte, and leaves no
        // extra file. A temporary file left over would show in FilesIn.
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(ReadFile(dir / "im.xbm"), imageMagick);
        EXPECT_EQ(FilesIn(dir.path()), files);
    }
};

// For each writer's file: the converter refuses it, tidy writes a mended text with notes, that
// text converts to the reference, and tidy says nothing on a second run.
TEST_F(TidyTest, MendsWhatCommonWritersProduce) {
    for (const auto& entry : fs::directory_iterator(kWriters)) {
        if (entry.path().extension() != ".xbm")
            continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        fs::copy_file(entry.path(), dir / name);
        // Proves that the file needs mending before tidy touches it.
        EXPECT_EQ(Run({kConverter, name}).exitStatus, 1) << "already accepted";

        const RunResult tidy = Tidy({name});
        EXPECT_EQ(tidy.exitStatus, 0) << tidy.err;
        EXPECT_NE(tidy.err, "");
        WriteFile(dir / ("tidy-" + name), tidy.out);
        EXPECT_EQ(Convert("tidy-" + name), heart);
        EXPECT_EQ(Tidy({"tidy-" + name}).err, "") << "a second run changed it again";
    }
}

// With -i, nothing goes to standard output and the notes go to standard error, each prefixed with
// the program and file name.
TEST_F(TidyTest, MendsInPlaceAndTellsEachChange) {
    const RunResult tidy = Tidy({"-i", "im.xbm"});
    EXPECT_EQ(tidy.exitStatus, 0);
    EXPECT_EQ(tidy.out, "");
    EXPECT_EQ(tidy.err, "xbm-tidy: im.xbm: " + kImageMagickNotes);
    EXPECT_EQ(Convert("im.xbm"), heart);
}

// The mended file is a new one: another name of the old one keeps the old
// text, and the note says so.
TEST_F(TidyTest, SaysThatHardLinksKeepTheOldText) {
    // The mended text goes into a new file put in place of im.xbm, so the other name still reaches
    // the old contents.
    fs::create_hard_link(dir / "im.xbm", dir / "also.xbm");
    const RunResult tidy = Tidy({"-i", "im.xbm"});
    EXPECT_EQ(tidy.exitStatus, 0);
    EXPECT_EQ(tidy.err, "xbm-tidy: im.xbm: " + kImageMagickNotes +
                            "xbm-tidy: im.xbm: its 1 other name (a hard link) keeps the old text\n");
    EXPECT_EQ(ReadFile(dir / "also.xbm"), imageMagick);
}

// Builds a plain PBM of the heart, so netpbm's plain and X10 XBM output can be checked against the
// same reference.
TEST_F(TidyTest, MendsWhatNetpbmWrites) {
    if (std::system("command -v pbmtoxbm > /dev/null") != 0)
        GTEST_SKIP() << "netpbm is not installed";
    WriteFile(dir / "heart.pbm", "P1\n48 16\n" + [] {
        std::string rows;
        const Bytes xbm = XbmBytes(ReadFile(kSourceDir / "examples/heart.xbm"));
        for (int row = 0; row < 16; ++row) {
            for (int column = 0; column < 48; ++column)
                rows += (xbm[static_cast<std::size_t>(row * 6 + column / 8)] >> (column % 8)) & 1
                            ? '1' : '0';
            rows += '\n';
        }
        return rows;
    }());
    ASSERT_EQ(Shell("pbmtoxbm heart.pbm > plain.xbm && pbmtoxbm -x10 heart.pbm > x10.xbm", "sh")
                  .exitStatus, 0);
    for (const std::string name : {"plain.xbm", "x10.xbm"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Run({kConverter, name}).exitStatus, 1);
        ASSERT_EQ(Tidy({"-i", name}).exitStatus, 0);
        EXPECT_EQ(Convert(name), heart);
    }
}

// Texts the converter already accepts must pass through unchanged on standard output. With -i they
// must not be rewritten, not even with the same bytes.
TEST_F(TidyTest, LeavesAcceptedFilesByteForByte) {
    const std::string heartText = ReadFile(dir / "heart.xbm");
    const std::string body = heartText.substr(heartText.find('{') + 1);
    WriteFile(dir / "cr.xbm", "#define a_width 48\r#define a_height 16\r"
                              "static unsigned char a_bits[] = {" + body);
    WriteFile(dir / "brace.xbm", "#define a_width 48\n\nunsigned char a_bits[] =\n{" +
                                     body.substr(0, body.rfind(';') + 1));
    WriteFile(dir / "nul.xbm", heartText + std::string("\0static char x", 14));
    for (const std::string name : {"heart.xbm", "cr.xbm", "brace.xbm", "nul.xbm"}) {
        SCOPED_TRACE(name);
        const std::string before = ReadFile(dir / name);
        const RunResult tidy = Tidy({name});
        EXPECT_EQ(tidy.exitStatus, 0);
        EXPECT_EQ(tidy.out, before);
        EXPECT_EQ(tidy.err, "");
        // A time long past: a rewrite, even within the same clock tick,
        // would give the file the time of now.
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        // Both the access time and the modification time are set to a fixed time long past.
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / name).c_str(), past, 0), 0);
        const FileIdentity identity = IdentityOf(dir / name);
        EXPECT_EQ(Tidy({"-i", name}).exitStatus, 0);
        // A changed inode or modification time would show the file was replaced or written.
        EXPECT_TRUE(SameFile(IdentityOf(dir / name), identity)) << "rewritten";
        EXPECT_EQ(ReadFile(dir / name), before);
    }
}

TEST_F(TidyTest, WorksAsAFilter) {
    RunOptions options;
    options.input = imageMagick;
    // Both no file argument and "-" read standard input, and the notes name it "standard input".
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-"}}) {
        const RunResult tidy = Tidy(args, options);
        EXPECT_EQ(tidy.exitStatus, 0);
        EXPECT_EQ(tidy.err, "xbm-tidy: standard input: " +
                                kImageMagickNotes.substr(0, kImageMagickNotes.find('\n') + 1) +
                                "xbm-tidy: standard input: removed the comma after the last number\n");
        WriteFile(dir / "filtered.xbm", tidy.out);
        EXPECT_EQ(Convert("filtered.xbm"), heart);
    }
}

// A failure with one file does not stop the others, but the exit status is 1. A file that cannot
// be mended keeps its text, and a name with '=' is still treated as a file.
TEST_F(TidyTest, MendsSeveralFilesInPlaceAndReportsEachFailure) {
    fs::copy_file(kWriters / "gimp-x10.xbm", dir / "a=b.xbm");
    WriteFile(dir / "bad.xbm", "#define a_width 48\n");
    const RunResult tidy = Tidy({"-i", "im.xbm", "bad.xbm", "a=b.xbm", "missing.xbm"});
    EXPECT_EQ(tidy.exitStatus, 1);
    EXPECT_EQ(tidy.err, "xbm-tidy: im.xbm: " + kImageMagickNotes +
                            "xbm-tidy: bad.xbm: no array declaration found, nothing changed\n"
                            "xbm-tidy: a=b.xbm: declaration is now \"static unsigned char "
                            "heart_bits[] = {\"\n"
                            "xbm-tidy: a=b.xbm: split the 16-bit numbers into bytes, low byte "
                            "first\n"
                            "xbm-tidy: can't open missing.xbm: No such file or directory\n");
    EXPECT_EQ(Convert("im.xbm"), heart);
    EXPECT_EQ(Convert("a=b.xbm"), heart);
    EXPECT_EQ(ReadFile(dir / "bad.xbm"), "#define a_width 48\n");
}

TEST_F(TidyTest, RefusesMistakesOnTheCommandLine) {
    // "--" ends the options, so "-i" after it is a file name.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"im.xbm", "heart.xbm"}, "xbm-tidy: several files are mended only in place, with -i\n"},
        {{"-i", "-"}, "xbm-tidy: -i mends files in place, not standard input\n"},
        {{"-x", "im.xbm"}, "xbm-tidy: unknown option -x (xbm-tidy -h shows the usage)\n"},
        {{"-in", "im.xbm"}, "xbm-tidy: unknown option -in (xbm-tidy -h shows the usage)\n"},
        {{"--", "-i"}, "xbm-tidy: can't open -i: No such file or directory\n"},
    };
    for (const auto& c : cases)
        ExpectUntouched(Tidy(c.first), c.second);
    const RunResult help = Tidy({"-h"});
    EXPECT_EQ(help.exitStatus, 0);
    // 36 characters is exactly the usage line with its line end.
    EXPECT_EQ(help.out.substr(0, 36), "Usage: xbm-tidy [-i] [FILE.xbm ...]\n");
}

// A refused text leaves the file with the same inode and time, not just the same bytes.
TEST_F(TidyTest, LeavesAFileItCannotMendAsItWas) {
    const std::string text = "#define a_width 48\nstatic char a_bits[] = {\n0x00, 0x01\n";
    WriteFile(dir / "cut.xbm", text);
    const FileIdentity identity = IdentityOf(dir / "cut.xbm");
    const RunResult tidy = Tidy({"-i", "cut.xbm"});
    EXPECT_EQ(tidy.exitStatus, 1);
    EXPECT_EQ(tidy.err, "xbm-tidy: cut.xbm: no closing brace found\n");
    EXPECT_EQ(ReadFile(dir / "cut.xbm"), text);
    EXPECT_TRUE(SameFile(IdentityOf(dir / "cut.xbm"), identity));
}

TEST_F(TidyTest, KeepsTheFileWhenTheWriteFails) {
    // Each file-size limit must make the write fail without harming im.xbm or leaving a partial
    // file.
    for (long limit : {0L, 100L, 700L}) {
        RunOptions options;
        options.fileSizeLimit = limit;
        ExpectUntouched(Tidy({"-i", "im.xbm"}, options),
                        "xbm-tidy: can't write im.xbm: File too large\n");
    }
    // The same limit set by the shell, once with SIGXFSZ as the shell leaves it and once ignored;
    // both must give the one-line refusal.
    for (const std::string setup : {"ulimit -f 0", "trap '' XFSZ; ulimit -f 0"}) {
        SCOPED_TRACE(setup);
        ExpectUntouched(Shell(setup + "; exec \"$0\" -i im.xbm", kTidy),
                        "xbm-tidy: can't write im.xbm: File too large\n");
    }
}

TEST_F(TidyTest, ReportsStandardOutputThatCannotBeWritten) {
    // Writes to /dev/full fail with "No space left on device", and tidy must report that instead
    // of exiting 0.
    const RunResult tidy = Shell("exec \"$0\" im.xbm > /dev/full", kTidy);
    EXPECT_EQ(tidy.exitStatus, 1);
    EXPECT_EQ(tidy.err, "xbm-tidy: can't write standard output: No space left on device\n");
}

// The link stays a link, and the file it points to is the one mended, with no extra file beside
// it.
TEST_F(TidyTest, MendsTheFileALinkPointsTo) {
    fs::create_directory(dir / "store");
    fs::rename(dir / "im.xbm", dir / "store/drawing.xbm");
    fs::create_symlink("store/drawing.xbm", dir / "im.xbm");
    EXPECT_EQ(Tidy({"-i", "im.xbm"}).exitStatus, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "im.xbm"));
    EXPECT_EQ(FilesIn(dir / "store"), std::vector<std::string>{"drawing.xbm"});
    EXPECT_EQ(Convert("im.xbm"), heart);
}

TEST_F(TidyTest, RefusesANamedPipeAndAReadOnlyFolder) {
    ASSERT_EQ(mkfifo((dir / "pipe.xbm").c_str(), 0644), 0);
    RunOptions options;
    // Opening a named pipe can block, so the run gets a timeout rather than hanging the test.
    options.timeoutSeconds = 20;
    ExpectUntouched(Tidy({"-i", "pipe.xbm"}, options),
                    "xbm-tidy: can't replace pipe.xbm: Is a named pipe, not a regular file\n",
                    {"heart.gtb", "heart.xbm", "im.xbm", "pipe.xbm"});
    fs::remove(dir / "pipe.xbm");

    // The folder must be writable while im.xbm's mode is set. It is then made read-only, so no new
    // file can be created beside im.xbm.
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(dir / "im.xbm", fs::perms(0666));
    fs::permissions(dir.path(), fs::perms(0555));
    // Run without privileges, since a privileged run could write into the read-only folder anyway.
    options.unprivileged = true;
    const RunResult result = Tidy({"-i", "im.xbm"}, options);
    // Restored before the checks so the folder can still be cleaned up if one fails.
    fs::permissions(dir.path(), fs::perms(0755));
    ExpectUntouched(result, "xbm-tidy: can't replace im.xbm: Permission denied\n");
}

// An endless input stops at 64 MB: a 48 x 16 picture is under a kilobyte.
TEST_F(TidyTest, StopsReadingPastSixtyFourMegabytes) {
    const std::string refusal = ": larger than 64 MB, far more than an XBM picture of 48 x 16 takes\n";
    RunOptions options;
    // One byte over 64 MB (64 << 20 = 67108864 bytes).
    options.input = std::string((64u << 20) + 1, ' ');
    if (!kSanitized)
        options.addressSpaceLimit = 1L << 30;  // reading on would need more
    ExpectUntouched(Tidy({}, options), "xbm-tidy: standard input" + refusal);
    options.input.clear();
    // /dev/zero never ends, so only the size limit can stop the read.
    ExpectUntouched(Tidy({"/dev/zero"}, options), "xbm-tidy: /dev/zero" + refusal);
    // Exactly 64 MB is still read whole, and then refused for holding no array.
    options.input = std::string(64u << 20, ' ');  // just at the limit: read, and found not to be XBM
    EXPECT_EQ(Tidy({}, options).err, "xbm-tidy: standard input: no array declaration found, nothing changed\n");
}

// A signal that comes once the mended text is complete, but not yet in
// place, leaves the old file; one that comes once it is in place, the new:
// whole either way, and no temporary file stays. The run stops itself at
// each of those moments for the signal to come.
TEST_F(TidyTest, ASignalLeavesTheOldFileOrTheNewOne) {
    // Three million line ends before the ImageMagick text; the mended text read back is compared
    // with this whole input.
    const std::string big = std::string(3 * 1000 * 1000, '\n') + imageMagick;
    RunOptions options;
    options.input = big;
    // The mended text that a run which is allowed to finish gives, to compare against once the
    // file is in place.
    const std::string mended = Tidy({}, options).out;
    ASSERT_NE(mended, big);
    // Paused at "file-written", the file must still hold the old text; paused at "file-in", it
    // must hold the mended one.
    for (const auto& [moment, wanted] : {std::make_pair("file-written", big), std::make_pair("file-in", mended)}) {
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(std::string(moment) + " " + std::to_string(signal));
            WriteFile(dir / "big.xbm", big);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            // The child silences its output, names the pause point through XBM2GTB_PAUSE_AT and
            // runs tidy in the test folder. It exits 127 if chdir or exec fails.
            if (child == 0) {
                const int devNull = open("/dev/null", O_WRONLY);
                dup2(devNull, STDOUT_FILENO);
                dup2(devNull, STDERR_FILENO);
                setenv("XBM2GTB_PAUSE_AT", moment, 1);
                if (chdir(dir.path().c_str()) == 0)
                    execl(kTidy.c_str(), kTidy.c_str(), "-i", "big.xbm", static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            // WUNTRACED makes waitpid return when the child stops itself at the pause point.
            ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
            ASSERT_TRUE(WIFSTOPPED(status));
            // A signal sent to a stopped process stays pending; SIGCONT resumes it, so the signal
            // takes effect at that moment.
            kill(child, signal);
            kill(child, SIGCONT);
            waitpid(child, &status, 0);
            // The run must end by the signal itself, not by catching it and exiting normally.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
            EXPECT_TRUE(ReadFile(dir / "big.xbm") == wanted);
            // Exactly the four files, so no temporary file stays behind after the signal.
            EXPECT_EQ(FilesIn(dir.path()),
                      (std::vector<std::string>{"big.xbm", "heart.gtb", "heart.xbm", "im.xbm"}));
        }
    }
}

}  // namespace
