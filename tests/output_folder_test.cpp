// Where a run may write: a folder walked to link by link and taken only
// when no other user controls it. Folders and links are given to other
// users where the tests run as root.
#include "output_folder/output_folder.h"

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;

const uid_t kAnotherUser = 1;   // "daemon", whose own group is 1
const gid_t kEmptyGroup = 4242;  // no group of this number, nobody's own

class OutputFolderTest : public testing::Test {
protected:
    std::string Open(const std::string& path, bool make = false) {
        OutputFolder folder;
        std::string error;
        return folder.Open(path, make, "hint", error) ? "" : error;
    }

    static bool Root() { return geteuid() == 0; }

    ScratchDir dir;
};

TEST_F(OutputFolderTest, FollowsTheUsersOwnLinksAbsoluteOrNot) {
    fs::create_directories(dir / "a/b");
    fs::create_symlink("a/b", dir / "relative");
    fs::create_symlink(dir / "a", dir / "absolute");  // from "/", wherever the walk stands
    fs::create_symlink("../absolute/b", dir / "a/up");
    for (const std::string& path : {dir / "relative", dir / "absolute/b", dir / "a/up"}) {
        OutputFolder folder;
        std::string error;
        ASSERT_TRUE(folder.Open(path, false, "hint", error)) << path << ": " << error;
        struct stat opened, wanted;
        ASSERT_EQ(fstat(folder.fd(), &opened), 0);
        ASSERT_EQ(stat((dir / "a/b").c_str(), &wanted), 0);
        EXPECT_EQ(opened.st_ino, wanted.st_ino) << path;
    }
}

// A loop of links ends, as the kernel ends one.
TEST_F(OutputFolderTest, EndsALoopOfLinks) {
    fs::create_symlink("two", dir / "one");
    fs::create_symlink("one", dir / "two");
    fs::create_symlink("self/x", dir / "self");
    EXPECT_EQ(Open(dir / "one"), "can't open the folder " + (dir / "one") + "/: Too many levels of symbolic links");
    EXPECT_NE(Open(dir / "self"), "");
}

TEST_F(OutputFolderTest, MakesOnlyTheLastFolder) {
    EXPECT_EQ(Open(dir / "new", true), "");
    EXPECT_TRUE(fs::is_directory(dir / "new"));
    EXPECT_EQ(Open(dir / "missing/new", true),
              "can't open the folder " + (dir / "missing/new") + "/: No such file or directory");
    WriteFile(dir / "file", "");
    EXPECT_EQ(Open(dir / "file"), dir / "file" + " is not a folder, and the files go to a folder");
}

// Whose the folder is and who else may write it: the user's or root's,
// writable by the user's group only where the group holds nobody else, or
// sticky; another user's folder never, sticky or not.
TEST_F(OutputFolderTest, TakesOnlyAFolderNoOtherUserControls) {
    if (!Root())
        GTEST_SKIP() << "needs root, to give folders to others";
    struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::string refusal;
    };
    const Case cases[] = {
        {"own", 0, 0, 0755, ""},
        {"group-alone", 0, kEmptyGroup, 02775, ""},
        {"group-shared", 0, kAnotherUser, 02775, "may be written by other users"},
        {"everyone", 0, 0, 0777, "may be written by other users"},
        {"sticky", 0, 0, 01777, ""},
        {"others", kAnotherUser, kAnotherUser, 0755, "belongs to another user (daemon)"},
        {"others-sticky", kAnotherUser, kAnotherUser, 01777, "belongs to another user (daemon)"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        fs::create_directory(path);
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(Open(path), c.refusal.empty() ? "" : "the folder " + path + "/ " + c.refusal + "; hint") << c.name;
    }
    // Nor through another user's link, even to a folder of the user's own.
    fs::create_symlink("own", dir / "planted");
    ASSERT_EQ(lchown((dir / "planted").c_str(), kAnotherUser, kAnotherUser), 0);
    EXPECT_EQ(Open(dir / "planted"),
              "the folder " + (dir / "planted") + "/ is reached through a link that another user (daemon) owns; hint");
}

TEST_F(OutputFolderTest, FindsAnInputByAnyOfItsNames) {
    WriteFile(dir / "picture.png", "bytes");
    fs::create_symlink("picture.png", dir / "link.gtb");
    fs::create_hard_link(dir / "picture.png", dir / "hard.gtb");
    WriteFile(dir / "other.gtb", "bytes");
    const std::vector<RunInput> inputs = InputsAt({{dir / "picture.png", "the picture"}, {dir / "gone", "a font"}});
    ASSERT_EQ(inputs.size(), 1u);
    for (const std::string name : {"picture.png", "link.gtb", "hard.gtb"})
        EXPECT_NE(InputAt(dir / name, inputs), nullptr) << name;
    EXPECT_EQ(InputAt(dir / "other.gtb", inputs), nullptr);
    EXPECT_EQ(InputAt(dir / "missing", inputs), nullptr);
}

}  // namespace
