// End-to-end tests of where the programs write, as another user of the
// machine or a careless user would try them: folders another user
// controls, links planted where a file goes or on the way to a folder,
// runs over their own inputs, a person's own numbered files, odd output
// paths, and inputs that are no files at all. Files are compared byte for
// byte before and after each refusal.
#include <map>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "picture_files.h"
#include "program_test.h"

namespace {

namespace fs = std::filesystem;

const std::string kMaker = GTBMAKE_BINARY;
const uid_t kAnotherUser = 1;  // "daemon" on Debian

// A 96 x 32 XBM, as people draw them larger than the display.
std::string LargeXbm() {
    std::string text = "#define big_width 96\n#define big_height 32\nstatic unsigned char big_bits[] = {\n";
    for (int i = 0; i < 12 * 32; ++i)
        text += std::string(i % 3 == 0 ? "0x5a" : "0x00") + (i + 1 < 12 * 32 ? ", " : "};\n");
    return text;
}

class OutputSafetyTest : public ProgramTest {
protected:
    void SetUp() override {
        SaveWithVips(TwoColour(48, 16, [](int x, int y) { return x < 9 && y < 4; }), dir / "logo.png");
        WriteFile(dir / "mine.txt", "the user's own file");
    }

    RunResult Make(std::vector<std::string> args, RunOptions options = RunOptions()) {
        args.insert(args.begin(), kMaker);
        return Run(args, options);
    }

    // A folder of another user's, which everyone may write.
    void OthersFolder(const std::string& name, mode_t mode = 0777) {
        fs::create_directory(dir / name);
        chmod((dir / name).c_str(), mode);
        ASSERT_EQ(chown((dir / name).c_str(), kAnotherUser, kAnotherUser), 0);
    }

    static bool Root() { return geteuid() == 0; }
};

// In a folder another user controls, the kernel's link protection does not
// apply: a link they plant where the frame goes would take the user's file.
TEST_F(OutputSafetyTest, RefusesAFolderAnotherUserControls) {
    if (!Root())
        GTEST_SKIP() << "needs root, to make another user's folder";
    OthersFolder("party");
    fs::create_symlink(dir / "mine.txt", dir / "party/0001.gtb");
    fs::create_symlink(dir / "mine.txt", dir / "party/logo.gtb");
    WriteFile(dir / "party.toml", "[[item]]\npicture = \"logo.png\"\n");
    fs::create_directory(dir / "open");
    chmod((dir / "open").c_str(), 0777);
    chmod(dir.path().c_str(), 0755);  // for "nobody" to come in
    const Contents before = ContentsOf(dir.path());

    RunResult result = Make({"-show", "party.toml"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: the folder party/ belongs to another user (daemon); give -o another folder\n");
    result = Make({"logo.png", "-o", "party/"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              "gtbmake: the folder party/ belongs to another user (daemon); give -o a folder of your own\n");

    // The user's own folder, which everyone may write, is no better; a
    // shared folder with the sticky bit is, as only owners replace files there.
    result = Make({"logo.png", "-o", "open/"}, [] {
        RunOptions asNobody;
        asNobody.unprivileged = true;
        return asNobody;
    }());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: the folder open/ may be written by other users; give -o a folder of your own\n");
    EXPECT_EQ(ContentsOf(dir.path()), before) << "nothing written anywhere";

    chmod((dir / "open").c_str(), 01777);
    result = Make({"logo.png", "-o", "open/", "-q"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "mine.txt"), "the user's own file");
}

// A link on the way to the folder counts as much as the folder: the kernel
// checks only a path's last part, so another user's link to another of
// the user's folders would send the files there.
TEST_F(OutputSafetyTest, RefusesAFolderReachedThroughAnotherUsersLink) {
    if (!Root())
        GTEST_SKIP() << "needs root, to give a link to another user";
    fs::create_directory(dir / "private");
    WriteFile(dir / "private/logo.gtb", "kept");
    fs::create_symlink("private", dir / "planted");
    ASSERT_EQ(lchown((dir / "planted").c_str(), kAnotherUser, kAnotherUser), 0);
    const Contents before = ContentsOf(dir / "private");
    for (const std::string output : {"planted/", "planted/sub/../", "./planted/logo"}) {
        const RunResult result = Make({"logo.png", "-o", output});
        EXPECT_EQ(result.exitStatus, 1) << output;
        EXPECT_EQ(result.err.rfind("gtbmake: the folder ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("is reached through a link that another user (daemon) owns; give -o a folder of "
                                  "your own\n"),
                  std::string::npos)
            << result.err;
    }
    EXPECT_EQ(ContentsOf(dir / "private"), before);

    // The user's own link is followed.
    fs::create_symlink("private", dir / "own");
    fs::remove(dir / "private/logo.gtb");
    const RunResult result = Make({"logo.png", "-o", "own/", "-q"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(FileExists(dir / "private/logo.gtb"));
}

// Where a frame goes, a link is replaced as a name: what it points to is
// never written.
TEST_F(OutputSafetyTest, ReplacesALinkWhereAFrameGoesRatherThanWritingThroughIt) {
    fs::create_symlink("mine.txt", dir / "logo.gtb");
    const RunResult result = Make({"logo.png", "-q"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "mine.txt"), "the user's own file");
    EXPECT_FALSE(fs::is_symlink(dir / "logo.gtb"));
    EXPECT_EQ(ReadFile(dir / "logo.gtb").size(), 104u);
}

// A link another user planted in a shared folder where the user's frame
// goes cannot be replaced there: refused before anything is written.
TEST_F(OutputSafetyTest, StopsAtAnotherUsersLinkInASharedFolder) {
    if (!Root())
        GTEST_SKIP() << "needs root, to plant another user's link";
    PlantLinkInSharedFolder(dir / "shared", "logo.gtb", dir / "mine.txt");
    RunOptions asNobody;
    asNobody.unprivileged = true;
    fs::copy_file(dir / "logo.png", dir / "shared/logo.png");
    chmod((dir / "shared/logo.png").c_str(), 0644);
    chmod(dir.path().c_str(), 0755);
    const RunResult result = Make({"shared/logo.png"}, asNobody);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: can't create shared/logo.gtb: it is a link that another user (daemon) owns\n");
    EXPECT_EQ(FilesIn(dir / "shared"), (std::vector<std::string>{"logo.gtb", "logo.png"}));
    EXPECT_TRUE(fs::is_symlink(dir / "shared/logo.gtb"));
    EXPECT_EQ(ReadFile(dir / "mine.txt"), "the user's own file");
}

// What a run reads is kept, by whatever name the output reaches it: the
// same path, another path, a hard link, a show's picture where a numbered
// file goes.
TEST_F(OutputSafetyTest, NeverWritesOverItsOwnInput) {
    WriteFile(dir / "big.xbm", LargeXbm());
    SaveWithVips(TwoColour(48, 16, [](int x, int) { return x < 20; }), dir / "h.png");
    fs::create_directory(dir / "sub");
    fs::create_hard_link(dir / "h.png", dir / "sub/copy.xbm");
    fs::create_directory(dir / "w");
    fs::copy_file(dir / "logo.png", dir / "w/0001.gtb");
    WriteFile(dir / "w.toml", "[[item]]\npicture = \"w/0001.gtb\"\n");
    const Contents before = ContentsOf(dir.path());
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-xbm", "big.xbm"}, "big.xbm is the picture this run reads, and is kept; give -o another name"},
        {{"-xbm", "-inverse", "big.xbm", "-o", "./sub/../big"},
         "./sub/../big.xbm is the picture this run reads, and is kept; give -o another name"},
        {{"-xbm", "h.png", "-o", "sub/copy"}, "sub/copy.xbm is the picture this run reads, and is kept; give -o "
                                              "another name"},
        {{"-show", "w.toml"}, "w/0001.gtb is a picture this run reads, and is kept; give -o another folder"},
    };
    for (const auto& [args, error] : cases) {
        const RunResult result = Make(args);
        EXPECT_EQ(result.exitStatus, 1) << args[1];
        EXPECT_EQ(result.err, "gtbmake: " + error + "\n");
    }
    EXPECT_EQ(ContentsOf(dir.path()), before);
}

// XBM is a format people draw in: a drawing is replaced only where gtbmake
// itself wrote it before.
TEST_F(OutputSafetyTest, ReplacesAnXbmOnlyWhereItWroteItBefore) {
    const std::string drawn = XbmText(Bytes(96, 0x18), "logo");
    WriteFile(dir / "logo.xbm", drawn);
    RunResult result = Make({"-xbm", "logo.png"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: logo.xbm was not written by gtbmake, and is kept; remove it to have it "
                          "replaced, or give -o another name\n");
    EXPECT_EQ(ReadFile(dir / "logo.xbm"), drawn);

    fs::remove(dir / "logo.xbm");
    ASSERT_EQ(Make({"-xbm", "logo.png", "-q"}).exitStatus, 0);
    result = Make({"-xbm", "-inverse", "logo.png", "-q"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(ReadFile(dir / "logo.xbm"), drawn);
}

TEST_F(OutputSafetyTest, ABuildKeepsNumberedFilesNoBuildWrote) {
    fs::create_directory(dir / "w");
    for (int i = 1; i <= 5; ++i)
        WriteFile(dir / ("w/000" + std::to_string(i) + ".gtb"), "made by hand " + std::to_string(i));
    WriteFile(dir / "w.toml", "[[item]]\npicture = \"logo.png\"\n[[item]]\npause = 5\n");
    const Contents before = ContentsOf(dir / "w");
    const RunResult result = Make({"-show", "w.toml"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: w/0001.gtb was not written by gtbmake, and is kept; remove it to have it "
                          "replaced, or give -o another folder\n");
    EXPECT_EQ(ContentsOf(dir / "w"), before);

    // The same build over its own files goes through.
    fs::remove_all(dir / "w");
    ASSERT_EQ(Make({"-show", "w.toml", "-q"}).exitStatus, 0);
    EXPECT_EQ(Make({"-show", "w.toml", "-q"}).exitStatus, 0);
}

// Every writer, with another user's link at its output name: in a folder
// of the user's group that another user may write (the group "daemon",
// whose own user is in it), and in a sticky folder that belongs to
// another user. Each is refused in one line, and nothing anywhere changes.
TEST_F(OutputSafetyTest, NoWriterFollowsAnotherUsersLinkOrWritesInAFolderOthersControl) {
    if (!Root())
        GTEST_SKIP() << "needs root, to give folders and links to another user";
    ASSERT_EQ(Run({GTBMAKE_BINARY, "-text", "Hi", "-o", "hi", "-q"}).exitStatus, 0);
    ASSERT_EQ(Run({GTBVIEW_BINARY, "-gif", "mine.gif", "hi.gtb"}).exitStatus, 0);
    ASSERT_EQ(Run({GTBVIEW_BINARY, "-webp", "mine.webp", "hi.gtb"}).exitStatus, 0);
    WriteFile(dir / "t.toml", "[[item]]\npause = 500\n");
    for (const char* file : {"mine.gif", "mine.webp", "mine.txt"})
        chmod((dir / file).c_str(), 0600);
    std::string messy = XbmText(Bytes(96, 0x18));
    messy.replace(messy.find("unsigned char"), 13, "char");  // as ImageMagick writes it
    for (const std::string folder : {"team", "drop"}) {
        fs::create_directory(dir / folder);
        WriteFile(dir / (folder + "/heart.xbm"), XbmText(Bytes(96, 0x18)));
        WriteFile(dir / (folder + "/messy.xbm"), messy);
        const std::pair<const char*, const char*> links[] = {
            {"heart.gtb", "mine.txt"}, {"out.gif", "mine.gif"}, {"out.webp", "mine.webp"}, {"t.gif", "mine.gif"}};
        for (const auto& [name, target] : links) {
            const std::string link = dir / (folder + "/" + name);
            fs::create_symlink(dir / target, link);
            ASSERT_EQ(lchown(link.c_str(), kAnotherUser, kAnotherUser), 0);
        }
    }
    ASSERT_EQ(chown((dir / "team").c_str(), 0, kAnotherUser), 0);
    chmod((dir / "team").c_str(), 02775);
    ASSERT_EQ(chown((dir / "drop").c_str(), kAnotherUser, kAnotherUser), 0);
    chmod((dir / "drop").c_str(), 01777);
    const Contents before = ContentsOf(dir.path());
    const std::map<std::string, std::string> why = {
        {"team", "the folder team/ may be written by other users"},
        {"drop", "the folder drop/ belongs to another user (daemon)"}};
    for (const std::string folder : {"team", "drop"}) {
        const std::string in = folder + "/";
        const std::pair<std::vector<std::string>, std::string> writers[] = {
            {{kConverter, in + "heart.xbm"}, "Error, can't create file: " + in + "heart.gtb: " + why.at(folder)},
            {{XBM_TIDY_BINARY, "-i", in + "messy.xbm"}, "xbm-tidy: can't replace " + in + "messy.xbm: " + why.at(folder)},
            {{GTBVIEW_BINARY, "-gif", in + "out.gif", "hi.gtb"}, "gtbview: can't create " + in + "out.gif: " + why.at(folder)},
            {{GTBVIEW_BINARY, "-webp", in + "out.webp", "hi.gtb"},
             "gtbview: can't create " + in + "out.webp: " + why.at(folder)},
            {{GTBMAKE_BINARY, "-show", "t.toml", "-gif", in + "t.gif"},
             "gtbmake: can't create " + in + "t.gif: " + why.at(folder)},
            {{GTBMAKE_BINARY, "hi.gtb", "-o", in + "x"}, "gtbmake: " + why.at(folder) + "; give -o a folder of your own"},
        };
        for (const auto& [args, error] : writers) {
            const RunResult result = Run(args);
            EXPECT_EQ(result.exitStatus, 1) << args[0] << " " << args[1];
            EXPECT_EQ(result.err, error + "\n");
        }
    }
    EXPECT_EQ(ContentsOf(dir.path()), before);
}

// Odd output paths end in one line, never in an exception.
TEST_F(OutputSafetyTest, AnyOutputPathEndsInOneLine) {
    fs::create_directory(dir / "locked");
    chmod((dir / "locked").c_str(), 0700);
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    RunOptions asNobody;
    asNobody.unprivileged = true;
    const std::vector<std::vector<std::string>> runs = {
        {"logo.png", "-o", "locked/x.gtb"},
        {"logo.png", "-o", "loop1/x.gtb"},
        {"logo.png", "-o", "loop1"},
        {"logo.png", "-o", std::string(5000, 'a')},
        {"logo.png", "-o", std::string(5000, 'a') + "/x"},
        {"-text", "hi", "-o", "locked/x"},
        {"-text", "hi", "-o", "missing/x"},
    };
    for (const std::vector<std::string>& args : runs) {
        const RunResult result = Make(args, asNobody);
        EXPECT_EQ(result.exitStatus, 1) << args[2];
        EXPECT_EQ(result.err.rfind("gtbmake: ", 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

// The converter reads regular files only: anything else is refused at
// once, as a file it cannot open.
TEST_F(OutputSafetyTest, TheConverterReadsOnlyRegularFiles) {
    mkfifo((dir / "fifo.xbm").c_str(), 0666);
    fs::create_directory(dir / "folder.xbm");
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir / "socket.xbm";
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    RunOptions bounded;
    bounded.timeoutSeconds = 20;
    for (const std::string path : {"/dev/zero", "/dev/urandom", "fifo.xbm", "folder.xbm", "socket.xbm"}) {
        const RunResult result = RunConverter({path}, bounded);
        EXPECT_EQ(result.exitStatus, 1) << path;
        EXPECT_EQ(result.err, "Error, can't open file: " + path + "\n");
        EXPECT_EQ(result.out, "");
    }
    close(listening);
    fs::remove(dir / "folder.xbm");
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"fifo.xbm", "logo.png", "mine.txt", "socket.xbm"}));

    // A file past the bound is refused before it is read.
    WriteFile(dir / "huge.xbm", "");
    fs::resize_file(dir / "huge.xbm", (std::uintmax_t{1} << 30) + 1);  // sparse
    const RunResult huge = RunConverter({"huge.xbm"}, bounded);
    EXPECT_EQ(huge.exitStatus, 1);
    EXPECT_EQ(huge.err, "Error, can't read file: huge.xbm: File too large\n");
}

TEST_F(OutputSafetyTest, TheConverterNeverReplacesThePictureItReads) {
    WriteFile(dir / "heart.xbm", XbmText(Bytes(96, 0x42)));
    fs::create_symlink("heart.xbm", dir / "heart.gtb");
    const std::string before = ReadFile(dir / "heart.xbm");
    const RunResult result = RunConverter({"heart.xbm"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Error, can't create file: heart.gtb: It is the picture being converted\n");
    EXPECT_EQ(ReadFile(dir / "heart.xbm"), before);
}

// A show's values reach the terminal as text, never as its commands.
TEST_F(OutputSafetyTest, ShowValuesReachATerminalEscaped) {
    WriteFile(dir / "w.toml", "output = \"x\\u001b[2Jy/z\"\n[[item]]\npicture = \"a\\u001b]0;t\\u0007.png\"\n");
    RunOptions terminal;
    terminal.errorToTerminal = true;
    RunResult result = Make({"-show", "w.toml"}, terminal);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("x\\x1b[2Jy"), std::string::npos) << result.err;

    fs::create_directory(dir / "x\x1b[2Jy");
    result = Make({"-show", "w.toml"}, terminal);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("a\\x1b]0;t\\x07.png"), std::string::npos) << result.err;

    // Away from a terminal, the bytes are the file's.
    result = Make({"-show", "w.toml"});
    EXPECT_NE(result.err.find("a\x1b]0;t\x07.png"), std::string::npos) << result.err;
}

// A font a show names by its file is found beside the show, as its
// pictures are, wherever gtbmake runs.
TEST_F(OutputSafetyTest, AShowsFontsAreFoundBesideIt) {
    const std::string font = "/usr/share/fonts/X11/misc/5x8.pcf.gz";
    if (!FileExists(font))
        GTEST_SKIP() << "needs xfonts-base";
    fs::create_directory(dir / "shows");
    fs::copy_file(font, dir / "shows/mine.pcf.gz");
    WriteFile(dir / "shows/w.toml", "[[item]]\ntext = \"Hi\"\nfont = \"mine.pcf.gz\"\n");
    RunResult result = Make({"-show", "shows/w.toml", "-q"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    result = Make({"-text", "Hi", "-font", "5x8", "-o", "hi", "-q"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "shows/w/0001.gtb"), ReadFile(dir / "hi.gtb"));
}

}  // namespace
