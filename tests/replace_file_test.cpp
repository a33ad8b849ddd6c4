/*
 * Tests ReplaceFile and PendingFile on the real filesystem in a scratch folder. A new file takes
 * the umask, and a replaced file keeps its mode bits, set-ID ones included. Links are followed to
 * the file they name, and a hard link keeps the old bytes. What is not a regular file is refused
 * with a one-line message. An unfinished or signalled write leaves the old file and no temporary.
 * AsNobody forks a child so that checks root would pass can run as an ordinary user.
 */
#include "replace_file/replace_file.h"

#include <csignal>
#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public testing::Test {
protected:
    ScratchDir dir;

    bool Replace(const std::string& path, const std::string& bytes) {
        // Cleared first so a message from an earlier case cannot satisfy a later expectation.
        error.clear();
        return ReplaceFile(path, bytes, error);
    }

    mode_t ModeOf(const std::string& path) {
        struct stat status;
        stat(path.c_str(), &status);
        // Masked to 07777 so only the permission, set-ID and sticky bits are compared, never the
        // file-type bits.
        return status.st_mode & 07777;
    }

    // Runs `work` in a child process as a user who is not root (nobody,
    // when the tests run as root, who may write anything), owning the folder
    // and pic.gtb in it. Whether `work` said yes.
    bool AsNobody(const std::function<bool()>& work) {
        const uid_t kNobody = 65534;
        // Only root may chown, so this runs only under root. pic.gtb must already exist, or the
        // chown fails and AsNobody reports false without running `work`.
        if (geteuid() == 0 && (chown(dir.path().c_str(), kNobody, kNobody) != 0 ||
                               chown((dir / "pic.gtb").c_str(), kNobody, kNobody) != 0))
            return false;
        const pid_t child = fork();
        if (child == 0) {
            // setgid comes before setuid because a process that has already given up root may no
            // longer change its group.
            if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
                _exit(3);
            // _exit keeps the child from running the test framework's teardown or the scratch
            // folder's destructor, which belong to the parent.
            _exit(work() ? 0 : 1);
        }
        int status = 0;
        // True only if the fork succeeded, the child was reaped, it exited normally, and its
        // status was 0; a refused privilege drop exits 3 and so counts as false.
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string error;
};

TEST_F(ReplaceFileTest, CreatesANewFileAsFopenWould) {
    // With umask 022 a file created as fopen would create it gets 0666 & ~022 = 0644. The old mask
    // is restored at once so later tests are not affected.
    const mode_t mask = umask(022);
    EXPECT_TRUE(Replace(dir / "new.gtb", "new"));
    umask(mask);
    EXPECT_EQ(ReadFile(dir / "new.gtb"), "new");
    EXPECT_EQ(ModeOf(dir / "new.gtb"), 0644u);
    // A single entry shows that no temporary file was left beside the result.
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"new.gtb"});
}

TEST_F(ReplaceFileTest, KeepsThePermissionBitsOfTheFileItReplaces) {
    for (mode_t mode : {0600, 0640, 0755, 02755, 04755, 01644}) {
        // The old file is far longer than "new", so any old bytes left past the new end would show
        // in ReadFile.
        WriteFile(dir / "pic.gtb", std::string(5000, 'x'));
        ASSERT_EQ(chmod((dir / "pic.gtb").c_str(), mode), 0);
        EXPECT_TRUE(Replace(dir / "pic.gtb", "new")) << error;
        EXPECT_EQ(ReadFile(dir / "pic.gtb"), "new");
        EXPECT_EQ(ModeOf(dir / "pic.gtb"), mode) << std::oct << mode;
    }
}

// The kernel clears set-ID bits at a write by anyone but root, so a user's
// own set-ID file keeps them only if they are given after the bytes: checked
// as a user who is not root.
TEST_F(ReplaceFileTest, KeepsTheSetIdBitsOfAUsersOwnFile) {
    for (mode_t mode : {04755, 02750}) {
        WriteFile(dir / "pic.gtb", std::string(5000, 'x'));
        EXPECT_TRUE(AsNobody([&] {
            std::string childError;
            // The chmod is made inside the child so that the owner, not root, sets the bits. The
            // ModeOf check confirms they took hold before the replace.
            return chmod((dir / "pic.gtb").c_str(), mode) == 0 && ModeOf(dir / "pic.gtb") == mode &&
                   ReplaceFile(dir / "pic.gtb", "new", childError);
        }));
        EXPECT_EQ(ReadFile(dir / "pic.gtb"), "new");
        EXPECT_EQ(ModeOf(dir / "pic.gtb"), mode) << std::oct << mode;
    }
}

// A file its owner made read-only is refused, as writing it would be, even
// where the folder would let it be renamed over: checked as a user who is
// not root, for root may write anything.
TEST_F(ReplaceFileTest, RefusesAFileItsOwnerMayNotWrite) {
    WriteFile(dir / "pic.gtb", "old");
    ASSERT_EQ(chmod((dir / "pic.gtb").c_str(), 0444), 0);
    EXPECT_TRUE(AsNobody([&] {
        std::string childError;
        // Both the refusal and its exact message must hold for the child to exit 0.
        return !ReplaceFile(dir / "pic.gtb", "new", childError) &&
               childError == "can't create " + (dir / "pic.gtb") + ": Permission denied";
    }));
    EXPECT_EQ(ReadFile(dir / "pic.gtb"), "old");
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"pic.gtb"});
}

TEST_F(ReplaceFileTest, ReplacesTheFileALinkPointsTo) {
    fs::create_directories(dir / "store/deep");
    WriteFile(dir / "store/deep/real.gtb", "old");
    // A two-step chain of relative links: each target resolves from its own link's folder, and
    // both links must remain links.
    fs::create_symlink("deep/real.gtb", dir / "store/middle.gtb");
    fs::create_symlink("store/middle.gtb", dir / "link.gtb");
    ASSERT_TRUE(Replace(dir / "link.gtb", "new")) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "link.gtb"));
    EXPECT_TRUE(fs::is_symlink(dir / "store/middle.gtb"));
    EXPECT_EQ(ReadFile(dir / "store/deep/real.gtb"), "new");
    EXPECT_EQ(FilesIn(dir / "store/deep"), std::vector<std::string>{"real.gtb"});
}

TEST_F(ReplaceFileTest, CreatesTheFileADanglingLinkPointsTo) {
    fs::create_directory(dir / "store");
    fs::create_symlink("store/made.gtb", dir / "link.gtb");
    ASSERT_TRUE(Replace(dir / "link.gtb", "new")) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "link.gtb"));
    EXPECT_EQ(ReadFile(dir / "store/made.gtb"), "new");
}

TEST_F(ReplaceFileTest, LeavesAHardLinkWithTheWholeOldFile) {
    WriteFile(dir / "a.gtb", "old bytes, all of them");
    fs::create_hard_link(dir / "a.gtb", dir / "b.gtb");
    // b.gtb still holding the old bytes shows that a.gtb got a new file rather than being
    // rewritten in place.
    ASSERT_TRUE(Replace(dir / "a.gtb", "new"));
    EXPECT_EQ(ReadFile(dir / "a.gtb"), "new");
    EXPECT_EQ(ReadFile(dir / "b.gtb"), "old bytes, all of them");
}

TEST_F(ReplaceFileTest, RefusesWhatIsNotARegularFile) {
    fs::create_directory(dir / "folder.gtb");
    fs::create_symlink("folder.gtb", dir / "to-folder.gtb");
    ASSERT_EQ(mkfifo((dir / "fifo.gtb").c_str(), 0644), 0);
    // A link to itself, which must fail with the looping-links message instead of being created.
    fs::create_symlink("loop.gtb", dir / "loop.gtb");
    const std::pair<std::string, std::string> cases[] = {
        {dir / "folder.gtb", "Is a directory"},
        {dir / "to-folder.gtb", "Is a directory"},
        {dir / "fifo.gtb", "Is a named pipe, not a regular file"},
        {"/dev/null", "Is a device, not a regular file"},
        {dir / "missing/x.gtb", "No such file or directory"},
        {dir / "loop.gtb", "Too many levels of symbolic links"},
    };
    // Compared afterwards to show that no refused case left a temporary or replaced anything.
    const std::vector<std::string> before = FilesIn(dir.path());
    for (const auto& c : cases) {
        EXPECT_FALSE(Replace(c.first, "new")) << c.first;
        EXPECT_EQ(error, "can't create " + c.first + ": " + c.second);
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.gtb"));
    EXPECT_EQ(FilesIn(dir.path()), before);
}

TEST_F(ReplaceFileTest, AnUnfinishedFileLeavesTheOldOneAndNoTemporary) {
    WriteFile(dir / "pic.gtb", "old");
    {
        const std::unique_ptr<PendingFile> file = PendingFile::Open(dir / "pic.gtb", error);
        ASSERT_NE(file, nullptr);
        std::fputs("half of the new", file->stream());
        // While open, the pending bytes live in a temporary beside pic.gtb; leaving the scope
        // without finishing must remove it.
        EXPECT_EQ(FilesIn(dir.path()).size(), 2u);
    }
    EXPECT_EQ(ReadFile(dir / "pic.gtb"), "old");
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"pic.gtb"});
}

TEST_F(ReplaceFileTest, ASignalRemovesTheTemporaryFiles) {
    WriteFile(dir / "pic.gtb", "old");
    // Each signal gets a fresh child. The child must still die by that signal, so cleanup may not
    // swallow it, and both pending files' temporaries must be gone.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string childError;
            const auto first = PendingFile::Open(dir / "pic.gtb", childError);
            const auto second = PendingFile::Open(dir / "other.gtb", childError);
            std::fputs("new", first->stream());
            raise(signal);
            // Reached only if the signal did not end the child; the WIFSIGNALED check then fails.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"pic.gtb"}) << signal;
        EXPECT_EQ(ReadFile(dir / "pic.gtb"), "old");
    }
}

}  // namespace
