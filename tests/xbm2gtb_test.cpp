// End-to-end tests: the real xbm2gtb binary, run in a scratch folder.
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "program_test.h"

namespace {

// The largest std::uint64_t, the top of the range that InvalidDelay's message gives.
const std::uint64_t kMaxDelay = 18446744073709551615u;

// The exact text the converter writes to stderr for a missing path or any argument it does not
// know; tests compare whole streams, so every character counts.
std::string Usage() {
    return "Usage " + kConverter +
           " filename.xbm [-delay nnnn(milliseconds)] [-inverse]\n"
           "Glowtab XBM converter\n"
           "Written by the xbm2gtb authors for the Glowtab LED circuit\n"
           "Default delay is 1000 milliseconds (1 second)\n";
}

std::string InvalidDelay(const std::string& value) {
    return "Error, invalid -delay value: \"" + value +
           "\" (expected whole milliseconds, 0 to 18446744073709551615)\n";
}

Bytes Inverted(Bytes bytes) {
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(~byte);
    return bytes;
}

// Standard output of a successful run: the created path, the listing of the columns built from
// `xbm`, and the delay in decimal.
std::string SuccessOutput(const std::string& outputPath, const Bytes& xbm,
                          std::uint64_t delay) {
    return "Created file " + outputPath + " successfully with the following bytes:\n" +
           ExpectedListing(ExpectedColumns(xbm)) +
           "Delay in ms.: " + std::to_string(delay) + "\n";
}

class ConverterTest : public ProgramTest {
protected:
    // xbm2gtb with `args`, under a file-size limit when one is given.
    RunResult Xbm2gtb(const std::vector<std::string>& args, long fileSizeLimit = -1) {
        RunOptions options;
        options.fileSizeLimit = fileSizeLimit;
        return RunConverter(args, options);
    }

    void WritePicture(const std::string& name, const Bytes& xbm) {
        WriteFile(dir / name, XbmText(xbm));
    }

    // A failed run leaves no display file and never claims to have made one.
    void ExpectFailure(const RunResult& result, const std::string& out,
                       const std::string& err, const std::string& output = "img.gtb") {
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.err, err);
        EXPECT_FALSE(FileExists(dir / output)) << output << " was left behind";
    }
};

TEST_F(ConverterTest, ConvertsATypicalPicture) {
    WritePicture("img.xbm", Pattern());
    const RunResult result = Xbm2gtb({"img.xbm", "-delay", "500"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "Setting delay to 500ms.\n" + SuccessOutput("img.gtb", Pattern(), 500));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(dir / "img.gtb"), ExpectedDisplayFile(Pattern(), 500));
}

TEST_F(ConverterTest, UsesOneSecondByDefault) {
    WritePicture("img.xbm", PictureWith({{0, 0x01}}));
    const RunResult result = Xbm2gtb({"img.xbm"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, SuccessOutput("img.gtb", PictureWith({{0, 0x01}}), 1000));
    // The header line "Created file img.gtb successfully with the following bytes:\n" is 60
    // characters, so the listing starts at 60; eight "0xNN, " entries of 6 characters and a line
    // feed make 49, the first being the single set byte 0x01.
    EXPECT_EQ(result.out.substr(60, 49), "0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, \n");
    // The display file is 96 picture bytes, then the delay as eight bytes, least significant
    // first: 1000 is 0x3E8, so e8 03 and six zeros.
    EXPECT_EQ(ReadFile(dir / "img.gtb").substr(96), std::string("\xe8\x03\0\0\0\0\0\0", 8));
}

TEST_F(ConverterTest, InvertsAfterReadingTheOptions) {
    WritePicture("img.xbm", Pattern());
    // Inversion is printed and applied after all options are read, though -inverse comes first.
    const RunResult result = Xbm2gtb({"img.xbm", "-inverse", "-delay", "250"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "Setting delay to 250ms.\nInverting image...\n" +
                              SuccessOutput("img.gtb", Inverted(Pattern()), 250));
    EXPECT_EQ(ReadFile(dir / "img.gtb"), ExpectedDisplayFile(Inverted(Pattern()), 250));
}

TEST_F(ConverterTest, InvertingAnEmptyPictureSetsEveryPixel) {
    WritePicture("img.xbm", Bytes(96, 0));
    // -inverse given twice still inverts once, so the 96 zero bytes come out as 0xff.
    EXPECT_EQ(Xbm2gtb({"img.xbm", "-inverse", "-inverse"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(dir / "img.gtb").substr(0, 96), std::string(96, '\xff'));
}

TEST_F(ConverterTest, AcceptsEveryDelayForm) {
    // Leading zeros, a plus sign, the largest value and 29 digits that reduce to 42 are all
    // accepted.
    const std::pair<std::string, std::uint64_t> forms[] = {
        {"0250", 250}, {"+250", 250}, {"0", 0}, {"18446744073709551615", kMaxDelay},
        {"00000000000000000000000000042", 42}};
    WritePicture("img.xbm", Pattern());
    for (const auto& form : forms) {
        const RunResult result = Xbm2gtb({"img.xbm", "-delay", form.first});
        const std::string delay = std::to_string(form.second);
        EXPECT_EQ(result.exitStatus, 0) << form.first;
        EXPECT_EQ(result.out, "Setting delay to " + delay + "ms.\n" +
                                  SuccessOutput("img.gtb", Pattern(), form.second));
        EXPECT_EQ(ReadFile(dir / "img.gtb"), ExpectedDisplayFile(Pattern(), form.second));
    }
}

TEST_F(ConverterTest, LastDelayWins) {
    WritePicture("img.xbm", Pattern());
    const RunResult result = Xbm2gtb({"img.xbm", "-delay", "5", "-delay", "7"});
    EXPECT_EQ(result.out, "Setting delay to 5ms.\nSetting delay to 7ms.\n" +
                              SuccessOutput("img.gtb", Pattern(), 7));
    EXPECT_EQ(ReadFile(dir / "img.gtb"), ExpectedDisplayFile(Pattern(), 7));
}

TEST_F(ConverterTest, RejectsDelaysOfAnyOtherForm) {
    WritePicture("img.xbm", Pattern());
    // Signs other than one leading plus, values one past the maximum, blanks, unit suffixes,
    // exponents, hex and another option taken as the value are all refused.
    for (const std::string value :
         {"-1", "-0", "18446744073709551616", "99999999999999999999999", "", " 250", "250 ",
          "2 50", "abc", "250ms", "1e3", "+", "++1", "+-1", "0x10", "-inverse", "2.5"}) {
        SCOPED_TRACE("delay \"" + value + "\"");
        // The earlier -delay 1 is printed before the bad value fails, so options are handled left
        // to right.
        ExpectFailure(Xbm2gtb({"img.xbm", "-delay", "1", "-delay", value}),
                      "Setting delay to 1ms.\n", InvalidDelay(value));
    }
}

TEST_F(ConverterTest, RejectsDelayWithoutValue) {
    WritePicture("img.xbm", Pattern());
    // -delay as the last argument has its own message, not the usage text.
    ExpectFailure(Xbm2gtb({"img.xbm", "-delay"}), "",
                  "Error, -delay needs a value in milliseconds\n");
}

TEST_F(ConverterTest, ShowsUsageWithoutInputPath) {
    ExpectFailure(Xbm2gtb({}), "", Usage());
}

TEST_F(ConverterTest, ShowsUsageForUnknownArguments) {
    WritePicture("img.xbm", Pattern());
    // Options are matched exactly and only after the path: a different case, a double dash, an "="
    // form, a second path, an empty argument and options before the path all give the usage text.
    const std::vector<std::vector<std::string>> commands = {
        {"img.xbm", "-Delay", "250"}, {"img.xbm", "--inverse"}, {"img.xbm", "-delay=250"},
        {"img.xbm", "other.xbm"},     {"img.xbm", ""},          {"img.xbm", "x", "-delay", "250"},
        {"-inverse", "img.xbm"},      {"-delay", "250", "img.xbm"}};
    for (const auto& command : commands)
        ExpectFailure(Xbm2gtb(command), "", Usage());
    // An unknown option after a valid -delay fails only once the delay line is out.
    ExpectFailure(Xbm2gtb({"img.xbm", "-delay", "250", "-x"}), "Setting delay to 250ms.\n", Usage());
}

TEST_F(ConverterTest, TakesTheFirstArgumentAsThePathEvenWithADash) {
    // The first argument is always the path, dashes and all; the output name is that path with
    // .gtb added.
    ExpectFailure(Xbm2gtb({"-inverse"}), "", "Error, can't open file: -inverse\n", "-inverse.gtb");
    WritePicture("-inverse", Pattern());
    EXPECT_EQ(Xbm2gtb({"-inverse"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(dir / "-inverse.gtb"), ExpectedDisplayFile(Pattern(), 1000));
}

TEST_F(ConverterTest, ReportsInputsThatCannotBeOpened) {
    // A link to a missing file fails like a missing file.
    std::filesystem::create_symlink("nowhere.xbm", dir / "dangling.xbm");
    ExpectFailure(Xbm2gtb({"missing.xbm"}), "", "Error, can't open file: missing.xbm\n",
                  "missing.gtb");
    ExpectFailure(Xbm2gtb({"dangling.xbm"}), "", "Error, can't open file: dangling.xbm\n",
                  "dangling.gtb");
    // An empty path still gives an output name, ".gtb", which must not be left behind.
    ExpectFailure(Xbm2gtb({""}), "", "Error, can't open file: \n", ".gtb");
}

// A folder is no picture: it cannot be opened as one.
TEST_F(ConverterTest, ReportsAFolderAsAnInputThatCannotBeOpened) {
    std::filesystem::create_directory(dir / "img.xbm");
    ExpectFailure(Xbm2gtb({"img.xbm", "-delay", "3"}), "Setting delay to 3ms.\n",
                  "Error, can't open file: img.xbm\n");
}

TEST_F(ConverterTest, ReportsAnInputLargerThanMemory) {
    // Valgrind and the sanitizers reserve address space of their own, so the limit would stop them
    // before the read.
    if (!WrapperWords().empty() || kSanitized)
        GTEST_SKIP() << "valgrind and the sanitizers need more address space";
    WriteFile(dir / "img.xbm", "");
    // A sparse 1 GiB file takes no disk space but cannot be read into a 256 MiB address space, so
    // the read fails with the system's out-of-memory message.
    std::filesystem::resize_file(dir / "img.xbm", 1024L * 1024 * 1024);  // sparse
    RunOptions options;
    options.workDir = dir.path();
    options.addressSpaceLimit = 256L * 1024 * 1024;
    const RunResult result = RunProgram({kConverter, "img.xbm"}, options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Error, can't read file: img.xbm: Cannot allocate memory\n");
    EXPECT_FALSE(FileExists(dir / "img.gtb"));
}

TEST_F(ConverterTest, ReportsTextThatDoesNotParse) {
    // The width is right, but the array holds one byte where the 96 expected would not parse; the
    // message echoes the text from the array on, then kParseFailed.
    WriteFile(dir / "img.xbm", "#define img_width 48\nstatic char img_bits[] = {\n0x00 };\n");
    ExpectFailure(Xbm2gtb({"img.xbm"}), "",
                  "Parsing failed at static char img_bits[] = {\n0x00 };\n\n\n" + std::string(kParseFailed));
}

TEST_F(ConverterTest, ReportsWrongDimensionsFromTheDefines) {
    // The first 21 characters of XbmText's output are dropped so that the width define written
    // here takes their place; the unknown x_hot define is only noted on stderr before width 64 is
    // refused.
    WriteFile(dir / "img.xbm", "#define img_x_hot 1\n#define img_width 64\n" +
                                   XbmText(Pattern()).substr(21));
    ExpectFailure(Xbm2gtb({"img.xbm", "-delay", "9"}), "Setting delay to 9ms.\n",
                  "Ignoring unknown: #define img_x_hot 1\n\n"
                  "Width of 64 is not supported!\nGlowtab requires a width of 48 pixels!\n");
    WritePicture("img.xbm", Pattern());
    // Rewritten to hold only a height define, refused as soon as it is read.
    WriteFile(dir / "img.xbm", "#define img_height 8\n");
    ExpectFailure(Xbm2gtb({"img.xbm"}), "",
                  "Height of 8 is not supported!\nGlowtab requires a height of 16 pixels!\n");
}

TEST_F(ConverterTest, ReportsTheNumberOfBitsRead) {
    WriteFile(dir / "img.xbm", "");
    // The count is eight per byte: 95 bytes give 760, 97 give 776, and the 96 that fit 48 by 16
    // give 768.
    ExpectFailure(Xbm2gtb({"img.xbm"}), "", "Error: 0 bytes read.  Expected 768 bytes!\n");
    WritePicture("img.xbm", Bytes(95, 0));
    ExpectFailure(Xbm2gtb({"img.xbm"}), "", "Error: 760 bytes read.  Expected 768 bytes!\n");
    WritePicture("img.xbm", Bytes(97, 0));
    ExpectFailure(Xbm2gtb({"img.xbm"}), "", "Error: 776 bytes read.  Expected 768 bytes!\n");
}

TEST_F(ConverterTest, ReadsADefineOnTheLastLineWithoutLineFeed) {
    // A define after the array with no final line feed is still read and noted as unknown, and the
    // picture is written as usual.
    WriteFile(dir / "img.xbm", XbmText(Pattern()) + "#define img_x_hot 3");
    const RunResult result = Xbm2gtb({"img.xbm"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "Ignoring unknown: \n#define img_x_hot 3\n\n");
    EXPECT_EQ(ReadFile(dir / "img.gtb"), ExpectedDisplayFile(Pattern(), 1000));
}

TEST_F(ConverterTest, ConvertsAnArrayWithoutDefines) {
    const std::string text = XbmText(Pattern());
    // Everything before "static" is dropped: the width and height defines are optional.
    WriteFile(dir / "img.xbm", text.substr(text.find("static")));
    EXPECT_EQ(Xbm2gtb({"img.xbm"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(dir / "img.gtb"), ExpectedDisplayFile(Pattern(), 1000));
}

TEST_F(ConverterTest, ReplacesAnExistingDisplayFile) {
    WritePicture("img.xbm", Pattern());
    // A 4096-byte file is replaced whole, with no tail of the old bytes left after the 104 new
    // ones.
    WriteFile(dir / "img.gtb", std::string(4096, 'x'));
    EXPECT_EQ(Xbm2gtb({"img.xbm"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(dir / "img.gtb"), ExpectedDisplayFile(Pattern(), 1000));
}

TEST_F(ConverterTest, ReportsADisplayFileThatCannotBeCreated) {
    WritePicture("img.xbm", Pattern());
    std::filesystem::create_directory(dir / "img.gtb");
    const RunResult result = Xbm2gtb({"img.xbm"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error, can't create file: img.gtb: Is a directory\n");
    // The folder is left where it was.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "img.gtb"));
}

TEST_F(ConverterTest, LeavesNoDisplayFileWhenAWriteFails) {
    WritePicture("img.xbm", Pattern());
    // Limits of 0, 50 and 103 bytes all fall short of the 104-byte file, and each failure removes
    // whatever was written; only the picture stays.
    for (long limit : {0L, 50L, 103L})
        ExpectFailure(Xbm2gtb({"img.xbm"}, limit), "",
                      "Error, can't write file: img.gtb: File too large\n");
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"img.xbm"});
    // At exactly 104 bytes the write fits.
    EXPECT_EQ(Xbm2gtb({"img.xbm"}, 104).exitStatus, 0);
}

// A terminal gets the rest of a file that does not parse made safe (control
// characters and bytes that are not UTF-8 shown escaped) and cut short; a
// pipe or a file gets it byte for byte, as callers and logs rely on.
TEST_F(ConverterTest, EchoesTheRestOfTheFileSafelyOnATerminal) {
    const std::string binary = "\x89PNG\r\n\x1a\n\x1b]0;title\x07\xff\xfe ok \xc3\xa9 \xc2\x9b\n";
    WriteFile(dir / "png.xbm", binary);
    RunOptions terminal;
    terminal.errorToTerminal = true;
    // On a terminal the rest of the file comes back with control characters and bytes that are not
    // UTF-8 written as \x escapes, line feeds kept as they are, and well-formed multibyte text
    // left alone.
    ExpectFailure(RunConverter({"png.xbm"}, terminal), "",
                  "Parsing failed at \\x89PNG\\x0d\n\\x1a\n\\x1b]0;title\\x07\\xff\\xfe ok \xc3\xa9 "
                  "\\xc2\\x9b\n\n\n" + std::string(kParseFailed), "png.gtb");
    // Without a terminal the same bytes come back unchanged.
    ExpectFailure(RunConverter({"png.xbm"}), "", "Parsing failed at " + binary + "\n\n" + kParseFailed,
                  "png.gtb");

    // Over five million bytes: a terminal sees "x" and the first 4095 y's, then a count of the
    // bytes it was not shown.
    const std::string longText = "x" + std::string(5000000, 'y');
    WriteFile(dir / "long.xbm", longText);
    ExpectFailure(RunConverter({"long.xbm"}, terminal), "",
                  "Parsing failed at x" + std::string(4095, 'y') + " [... 4995906 more bytes not shown]\n" +
                      kParseFailed,
                  "long.gtb");
}

class ReplacementTest : public ConverterTest {
protected:
    // The inverted pattern with delay 77 differs from anything a run here writes, so a replaced
    // file is always caught.
    const std::string old = ExpectedDisplayFile(Inverted(Pattern()), 77);

    void SetUp() override {
        WritePicture("img.xbm", Pattern());
        WriteFile(dir / "img.gtb", old);
    }

    // A refused or failed run: the message, and every file as it was.
    void ExpectRefusal(const RunResult& result, const std::string& err) {
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, err);
        // Every refusal leaves only the picture and the old display file, with no temporary file
        // left over.
        EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"img.gtb", "img.xbm"}));
    }
};

TEST_F(ReplacementTest, KeepsTheOldFileWhenAWriteFails) {
    for (long limit : {0L, 50L, 103L}) {
        ExpectRefusal(Xbm2gtb({"img.xbm"}, limit), "Error, can't write file: img.gtb: File too large\n");
        // The old content survives each limit, so the new file is written elsewhere and put in
        // place only once it is complete.
        EXPECT_EQ(ReadFile(dir / "img.gtb"), old);
    }
}

// The shell's own limit, with the size signal left at its default (which
// would kill a program that does not ignore it) and with it ignored.
TEST_F(ReplacementTest, KeepsTheOldFileUnderUlimitWhateverTheSignalDoes) {
    // With SIGXFSZ at its default the first setup would kill a program that does not ignore it;
    // the trap in the second ignores it; both must end in the same message.
    for (const std::string setup : {"ulimit -f 0", "trap '' XFSZ; ulimit -f 0"}) {
        SCOPED_TRACE(setup);
        RunOptions options;
        options.workDir = dir.path();
        // "$0" is the converter passed after the script, so exec runs it in the limited shell.
        ExpectRefusal(RunProgram({"/bin/sh", "-c", setup + "; exec \"$0\" img.xbm", kConverter},
                                 options),
                      "Error, can't write file: img.gtb: File too large\n");
        EXPECT_EQ(ReadFile(dir / "img.gtb"), old);
    }
}

TEST_F(ReplacementTest, ReplacesTheFileALinkPointsTo) {
    std::filesystem::create_directory(dir / "store");
    std::filesystem::rename(dir / "img.gtb", dir / "store/kept.gtb");
    std::filesystem::create_symlink("store/kept.gtb", dir / "img.gtb");
    const RunResult result = Xbm2gtb({"img.xbm"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, SuccessOutput("img.gtb", Pattern(), 1000));
    // The link itself stays a link; its target gets the new content, and nothing else is left in
    // store.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "img.gtb"));
    EXPECT_EQ(ReadFile(dir / "store/kept.gtb"), ExpectedDisplayFile(Pattern(), 1000));
    EXPECT_EQ(FilesIn(dir / "store"), std::vector<std::string>{"kept.gtb"});
}

// A link another user left in a shared folder such as /tmp: the kernel
// refuses to follow it for writing, and so does the converter.
TEST_F(ReplacementTest, RefusesALinkAnotherUserPlantedInASharedFolder) {
    namespace fs = std::filesystem;
    // Only root can give files to another user and switch the kernel's link protection on.
    if (geteuid() != 0 || !ProtectSymlinks())
        GTEST_SKIP() << "needs root, to plant the link and turn on fs.protected_symlinks";
    // An unprivileged run needs to enter the scratch folder.
    fs::permissions(dir.path(), fs::perms(0755));
    // The victim ("nobody" here) owns a folder with a display file in it.
    fs::create_directory(dir / "home");
    fs::rename(dir / "img.gtb", dir / "home/img.gtb");
    for (const std::string& path : {dir / "home", dir / "home/img.gtb"})
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    PlantLinkInSharedFolder(dir / "shared", "img.gtb", "../home/img.gtb");
    fs::copy_file(dir / "img.xbm", dir / "shared/img.xbm");
    RunOptions options;
    options.workDir = dir / "shared";
    options.unprivileged = true;
    // A plain shell redirect must fail first, proving the kernel protects this link; otherwise the
    // converter's check would prove nothing.
    const RunResult plainWrite = RunProgram({"/bin/sh", "-c", "echo x > img.gtb"}, options);
    ASSERT_NE(plainWrite.exitStatus, 0) << "the kernel does not protect the link";
    const RunResult result = RunProgram({kConverter, "img.xbm"}, options);
    EXPECT_EQ(result.exitStatus, 1);
    // The converter names the link's owner and writes neither the link's target nor a new file.
    EXPECT_EQ(result.err, "Error, can't create file: img.gtb: it is a link that another user (daemon) owns\n");
    EXPECT_EQ(ReadFile(dir / "home/img.gtb"), old);
    EXPECT_EQ(FilesIn(dir / "home"), std::vector<std::string>{"img.gtb"});
    EXPECT_EQ(FilesIn(dir / "shared"), (std::vector<std::string>{"img.gtb", "img.xbm"}));
}

TEST_F(ReplacementTest, RefusesANamedPipeWithoutWaitingForAReader) {
    std::filesystem::remove(dir / "img.gtb");
    ASSERT_EQ(mkfifo((dir / "img.gtb").c_str(), 0644), 0);
    RunOptions options;
    options.workDir = dir.path();
    // Opening a FIFO for writing blocks until a reader comes, so the timeout ends a run that
    // waited instead of refusing.
    options.timeoutSeconds = 20;
    ExpectRefusal(RunProgram({kConverter, "img.xbm"}, options),
                  "Error, can't create file: img.gtb: Is a named pipe, not a regular file\n");
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "img.gtb"));
}

// A folder the user may not write keeps its files, even one the user could
// overwrite in place: there is no room for the temporary file.
TEST_F(ReplacementTest, RefusesAReadOnlyFolder) {
    namespace fs = std::filesystem;
    fs::permissions(dir.path(), fs::perms(0755));
    // The folder is writable while the file's mode is changed, then made read-only.
    fs::permissions(dir / "img.gtb", fs::perms(0666));
    fs::permissions(dir.path(), fs::perms(0555));
    RunOptions options;
    options.workDir = dir.path();
    options.unprivileged = true;
    const RunResult result = RunProgram({kConverter, "img.xbm"}, options);
    // Write access comes back before any check, so a failing expectation still leaves a folder
    // that can be cleaned up.
    fs::permissions(dir.path(), fs::perms(0755));
    ExpectRefusal(result, "Error, can't create file: img.gtb: Permission denied\n");
    EXPECT_EQ(ReadFile(dir / "img.gtb"), old);
}

TEST_F(ConverterTest, KeepsTheDisplayFileInThePicturesFolder) {
    // A folder named old.xbm tests that the output name comes from the last component only.
    std::filesystem::create_directory(dir / "old.xbm");
    WritePicture("old.xbm/Pic.XBM", Pattern());
    const RunResult result = Xbm2gtb({"old.xbm/Pic.XBM"});
    EXPECT_EQ(result.exitStatus, 0);
    // Pic.XBM becomes Pic.gtb beside it, whatever the case of the extension.
    EXPECT_EQ(result.out, SuccessOutput("old.xbm/Pic.gtb", Pattern(), 1000));
    EXPECT_EQ(ReadFile(dir / "old.xbm/Pic.gtb"), ExpectedDisplayFile(Pattern(), 1000));
    EXPECT_FALSE(FileExists(dir / "old.gtb"));
}

}  // namespace
