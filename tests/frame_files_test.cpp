// End-to-end tests of how gtbmake replaces the files of an earlier run:
// only what that run wrote is removed, the new set goes in whole or not
// at all whatever signal comes, and two runs for one name do not mix.
// Texts make the frames, since a scroll gives as many as a test wants.
#include <algorithm>
#include <csignal>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "picture_files.h"
#include "program_test.h"

namespace {

namespace fs = std::filesystem;

const std::string kMaker = GTBMAKE_BINARY;

// A scroll in the 5x8 font, one frame every `step` pixels.
std::vector<std::string> Scroll(const std::string& text, int step, const std::string& output) {
    return {"-text", text, "-font", "5x8", "-step", std::to_string(step), "-o", output, "-q"};
}

std::vector<std::string> Names(const Contents& contents) {
    std::vector<std::string> names;
    for (const auto& entry : contents)
        names.push_back(entry.first);
    return names;
}

class FrameFilesTest : public ProgramTest {
protected:
    void Make(std::vector<std::string> args, RunOptions options = RunOptions()) {
        args.insert(args.begin(), kMaker);
        const RunResult result = Run(args, options);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
    }

    void Restore(const Contents& contents) {
        for (const std::string& name : FilesIn(dir.path()))
            fs::remove_all(dir / name);
        for (const auto& entry : contents)
            WriteFile(dir / entry.first, entry.second);
    }
};

TEST_F(FrameFilesTest, LeavesFilesThatOnlyLookLikeItsOwn) {
    for (const char* name : {"walk-001.xbm", "walk-002.xbm", "walk-003.xbm", "photo-2024.gtb"})
        WriteFile(dir / name, "drawn by hand");
    SaveWithVips(TestPicture(48, 16, kBlack), dir / "walk.png");
    SaveWithVips(TestPicture(48, 16, kBlack), dir / "photo.png");
    Make({"-xbm", "walk.png", "-q"});
    Make({"photo.png", "-q"});
    for (const char* name : {"walk-001.xbm", "walk-002.xbm", "walk-003.xbm", "photo-2024.gtb"})
        EXPECT_EQ(ReadFile(dir / name), "drawn by hand") << name;
    EXPECT_TRUE(FileExists(dir / "walk.xbm"));
    EXPECT_TRUE(FileExists(dir / "photo.gtb"));
}

// Each run removes what the one before it wrote and no longer fits: the
// frames of a longer scroll, a still before an animation, and the other
// way round.
TEST_F(FrameFilesTest, RemovesWhatItsLastRunWroteAndThisOneDoesNot) {
    Make(Scroll("Twenty frames of text", 8, "msg"));
    const std::vector<std::string> twenty = Names(ContentsOf(dir.path()));
    ASSERT_EQ(twenty.size(), 21u) << "20 frames and the record";
    Make(Scroll("Shorter on", 8, "msg"));
    EXPECT_EQ(FilesIn(dir.path()),
              (std::vector<std::string>{".msg.gtb-files", "msg-001.gtb", "msg-002.gtb", "msg-003.gtb",
                                        "msg-004.gtb", "msg-005.gtb", "msg-006.gtb", "msg-007.gtb",
                                        "msg-008.gtb", "msg-009.gtb", "msg-010.gtb", "msg-011.gtb",
                                        "msg-012.gtb", "msg-013.gtb"}));
    Make({"-text", "Hi", "-o", "msg", "-q"});
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{".msg.gtb-files", "msg.gtb"}));
    Make(Scroll("Ten chars!", 48, "msg"));
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{".msg.gtb-files", "msg-001.gtb", "msg-002.gtb", "msg-003.gtb"}));
}

TEST_F(FrameFilesTest, LeavesAFolderMadeUnderTheNameOfAnOldFrame) {
    Make(Scroll("Twenty frames of text", 8, "msg"));
    fs::remove(dir / "msg-020.gtb");
    fs::create_directory(dir / "msg-020.gtb");
    WriteFile(dir / "msg-020.gtb/keep.txt", "the user's");
    Make(Scroll("Shorter on", 8, "msg"));
    EXPECT_EQ(ReadFile(dir / "msg-020.gtb/keep.txt"), "the user's");
    EXPECT_FALSE(FileExists(dir / "msg-014.gtb"));
    EXPECT_FALSE(FileExists(dir / "msg-019.gtb"));
}

// gtbmake started in the background in the scratch folder, its standard
// error on a pipe; with `pauseAt`, it stops itself at that checkpoint.
class Started {
public:
    Started(const std::vector<std::string>& args, const std::string& folder, bool unprivileged = false,
            const char* pauseAt = nullptr) {
        if (unprivileged)
            copy_.reset(new ReachableCopy(kMaker));
        const std::string program = unprivileged ? copy_->path() : kMaker;
        int err[2];
        if (pipe(err) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            std::vector<char*> argv = {const_cast<char*>(program.c_str())};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            const uid_t kNobody = 65534;
            if (pauseAt != nullptr)
                setenv("XBM2GTB_PAUSE_AT", pauseAt, 1);
            if (chdir(folder.c_str()) == 0 && (!unprivileged || (setgid(kNobody) == 0 && setuid(kNobody) == 0)))
                execv(argv[0], argv.data());
            _exit(127);
        }
        close(err[1]);
        err_ = err[0];
    }
    ~Started() { close(err_); }

    // Reads standard error up to its next line end.
    std::string Line() {
        std::string line;
        char c;
        while (read(err_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    void Signal(int signal) { kill(pid_, signal); }

    // Whether the run stopped itself at its checkpoint.
    bool WaitStopped() {
        int status = 0;
        return waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }

    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        return status;
    }

private:
    std::unique_ptr<ReachableCopy> copy_;
    pid_t pid_ = -1;
    int err_ = -1;
};

// A run killed beyond catching (SIGKILL, a power cut) leaves its temporary
// files, which the next run for the name clears; a person's files named
// like them stay.
TEST_F(FrameFilesTest, ClearsOnlyTheTemporaryFilesOfAKilledRun) {
    for (const char* name : {".msg-005.gtb.k3x9a1", ".msg.gtb.0000zz", "..msg.gtb-files.ab12cd", ".msg-005.gtb.notes"})
        WriteFile(dir / name, "the user's");
    const std::vector<std::string> persons = FilesIn(dir.path());
    {
        Started run(Scroll("Twenty frames of text", 8, "msg"), dir.path(), false, "files-made");
        ASSERT_TRUE(run.WaitStopped());
        run.Signal(SIGKILL);
        run.Wait();
    }
    ASSERT_GE(FilesIn(dir.path()).size(), persons.size() + 21) << "20 temporary files and their mark";
    Make({"-text", "Hi", "-o", "msg", "-q"});
    std::vector<std::string> expected = persons;
    expected.insert(expected.end(), {".msg.gtb-files", "msg.gtb"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(dir.path()), expected);
    EXPECT_EQ(ReadFile(dir / ".msg-005.gtb.k3x9a1"), "the user's");
}

// Another user who adds a file under one of the new names while a run
// writes, in a shared folder, makes the run fail: the frames already in
// place go back out, and the folder holds the old set whole, with the
// other user's file beside it.
TEST_F(FrameFilesTest, AFileAddedUnderANewNameMidwayLeavesTheOldSetWhole) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to add another user's file";
    fs::permissions(dir.path(), fs::perms(01777));
    RunOptions asNobody;
    asNobody.unprivileged = true;
    Make(Scroll("Three frames", 32, "msg"), asNobody);
    const Contents before = ContentsOf(dir.path());
    Started run(Scroll("Twenty frames of text", 8, "msg"), dir.path(), true, "files-made");
    ASSERT_TRUE(run.WaitStopped());
    WriteFile(dir / "msg-020.gtb", "another user's");
    const uid_t kAnotherUser = 1;
    ASSERT_EQ(chown((dir / "msg-020.gtb").c_str(), kAnotherUser, kAnotherUser), 0);
    run.Signal(SIGCONT);
    EXPECT_EQ(run.Line(), "gtbmake: can't write msg-020.gtb: another user (daemon) put a file there meanwhile");
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    Contents expected = before;
    expected["msg-020.gtb"] = "another user's";
    EXPECT_EQ(ContentsOf(dir.path()), expected);
}

// A signal leaves the old set or the new one, whole, and no temporary
// file: one that comes once every file is written but none in place, the
// old; one that comes when the first is in place, the new, for the
// signals are held until the last is in. The run stops itself at each of
// those moments for the signal to come.
TEST_F(FrameFilesTest, ASignalLeavesTheOldSetOrTheNewOneWhole) {
    const std::string longer(200, 'x'), shorter(150, 'o');
    Make(Scroll(longer, 1, "msg"));
    const Contents before = ContentsOf(dir.path());
    Make(Scroll(shorter, 1, "msg"));
    const Contents after = ContentsOf(dir.path());
    ASSERT_NE(Names(before), Names(after));
    for (const auto& [moment, wanted] : {std::make_pair("files-made", &before), std::make_pair("first-file-in", &after)}) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(moment) + " " + std::to_string(signal));
            Restore(before);
            Started run(Scroll(shorter, 1, "msg"), dir.path(), false, moment);
            ASSERT_TRUE(run.WaitStopped());
            run.Signal(signal);
            run.Signal(SIGCONT);
            const int status = run.Wait();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
            EXPECT_TRUE(ContentsOf(dir.path()) == *wanted) << ContentsOf(dir.path()).size() << " files";
        }
    }
}

// Two runs for one name at once: one waits for the other, and the folder
// ends with one whole set, as if they had run one after the other. Both
// are held at the folder's lock by the test first, so that they start
// writing at the same moment if the lock let them.
TEST_F(FrameFilesTest, TwoRunsForOneNameDoNotMix) {
    const std::vector<std::string> first = Scroll(std::string(200, 'x'), 1, "msg");
    const std::vector<std::string> second = Scroll(std::string(200, 'o'), 1, "msg");
    Make(first);
    Make(second);
    const Contents firstThenSecond = ContentsOf(dir.path());
    Make(first);
    const Contents secondThenFirst = ContentsOf(dir.path());
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(flock(folder, LOCK_EX), 0);
        std::vector<std::string> loud = first, louder = second;
        loud.pop_back();  // no -q: they say that they wait
        louder.pop_back();
        Started one(loud, dir.path()), other(louder, dir.path());
        EXPECT_EQ(one.Line(), "gtbmake: waiting for another gtbmake writing in this folder");
        EXPECT_EQ(other.Line(), "gtbmake: waiting for another gtbmake writing in this folder");
        close(folder);
        for (Started* run : {&one, &other}) {
            const int status = run->Wait();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "attempt " << attempt;
        }
        const Contents now = ContentsOf(dir.path());
        EXPECT_TRUE(now == firstThenSecond || now == secondThenFirst)
            << "attempt " << attempt << ": a mix of " << now.size() << " files";
    }
}

// While another run writes in the folder (here the test holds the lock a
// run takes), a run says it waits, and writes nothing until the other is
// done. A shared lock, as the test takes, keeps out only an exclusive one.
TEST_F(FrameFilesTest, WaitsWhileAnotherRunWrites) {
    Make(Scroll("Twenty frames of text", 8, "msg"));
    const Contents before = ContentsOf(dir.path());
    const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(folder, LOCK_SH), 0);
    Started run({"-text", "Hi", "-o", "msg"}, dir.path());
    EXPECT_EQ(run.Line(), "gtbmake: waiting for another gtbmake writing in this folder");
    EXPECT_EQ(ContentsOf(dir.path()), before);
    close(folder);
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{".msg.gtb-files", "msg.gtb"}));
}

// A record names the files the last run wrote; what else it names is the
// user's, and so is a file the record once named and the run after it no
// longer wrote.
TEST_F(FrameFilesTest, ARecordRemovesOnlyFramesOfItsNameThatTheLastRunWrote) {
    Make(Scroll("Twenty frames of text", 8, "msg"));
    for (const char* name : {"notes.txt", "msg-01.gtb", "msg.xbm", "other-001.gtb"})
        WriteFile(dir / name, "the user's");
    WriteFile(dir / ".msg.gtb-files", ReadFile(dir / ".msg.gtb-files") +
                                          "notes.txt\nmsg-01.gtb\nmsg.xbm\nother-001.gtb\n../msg-001.gtb\n");
    Make({"-text", "Hi", "-o", "msg", "-q"});
    for (const char* name : {"notes.txt", "msg-01.gtb", "msg.xbm", "other-001.gtb"})
        EXPECT_EQ(ReadFile(dir / name), "the user's") << name;
    EXPECT_FALSE(FileExists(dir / "msg-001.gtb"));

    // Twenty frames, then four: the record names the four only, so a
    // fifth made by hand afterwards is kept by the next run.
    Make(Scroll("Twenty frames of text", 8, "msg"));
    Make(Scroll("Four frames!", 48, "msg"));
    ASSERT_TRUE(FileExists(dir / "msg-004.gtb"));
    ASSERT_FALSE(FileExists(dir / "msg-005.gtb"));
    WriteFile(dir / "msg-005.gtb", "made by hand");
    Make(Scroll("Two frame", 48, "msg"));
    EXPECT_EQ(ReadFile(dir / "msg-005.gtb"), "made by hand");
}

// In a sticky folder anyone may add a file: a record another user planted
// there names nothing of this user's.
TEST_F(FrameFilesTest, IgnoresARecordAnotherUserPlantedInASharedFolder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to plant another user's record";
    fs::permissions(dir.path(), fs::perms(01777));
    WriteFile(dir / "walk-001.gtb", "root's own frame");
    WriteFile(dir / ".walk.gtb-files", "walk-001.gtb\n");
    const uid_t kNobody = 65534;
    ASSERT_EQ(chown((dir / ".walk.gtb-files").c_str(), kNobody, kNobody), 0);
    Make({"-text", "Hi", "-o", "walk", "-q"});
    EXPECT_EQ(ReadFile(dir / "walk-001.gtb"), "root's own frame");
}

// In a shared folder, an old frame that now belongs to another user cannot
// be removed: the run stops before it replaces anything.
TEST_F(FrameFilesTest, StopsBeforeReplacingWhenAnOldFrameCannotBeRemoved) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a file to another user";
    fs::permissions(dir.path(), fs::perms(01777));
    RunOptions asNobody;
    asNobody.unprivileged = true;
    Make(Scroll("Three frames", 32, "msg"), asNobody);
    const uid_t kAnotherUser = 1;
    ASSERT_EQ(chown((dir / "msg-002.gtb").c_str(), kAnotherUser, kAnotherUser), 0);
    const Contents before = ContentsOf(dir.path());
    const RunResult result = Run({kMaker, "-text", "Hi", "-o", "msg"}, asNobody);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: can't remove the old frame msg-002.gtb: Operation not permitted\n");
    EXPECT_EQ(ContentsOf(dir.path()), before);

    // Nor can another user's file be replaced there, whether or not it is
    // writable: that too is found before the first file goes in.
    ASSERT_EQ(chmod((dir / "msg-002.gtb").c_str(), 0666), 0);
    const RunResult again = Run({kMaker, "-text", "Three frames", "-o", "msg", "-font", "5x8", "-step", "16"},
                                asNobody);
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_EQ(again.err, "gtbmake: can't create msg-002.gtb: Operation not permitted\n");
    EXPECT_EQ(ContentsOf(dir.path()), before);
}

}  // namespace
