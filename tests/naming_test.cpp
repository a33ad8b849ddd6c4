// What the tools' files are called, in one table per rule.
#include "naming/naming.h"
#include "naming/text_stem.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

// PictureStem takes off only the last extension: "archive.tar.gz" keeps ".tar", a dot that starts
// a name (".hidden", "a/.b") is no extension, and a dot in a folder name ("dir.d") is left alone.
TEST(NamingTest, NamesAPicturesFilesAfterItsPath) {
    const Cases cases = {{"img/Cat.png", "img/Cat"}, {"archive.tar.gz", "archive.tar"}, {"noext", "noext"},
                         {".hidden", ".hidden"},     {"dir.d/pic", "dir.d/pic"},       {"a/.b", "a/.b"}};
    for (const auto& c : cases)
        EXPECT_EQ(PictureStem(c.first), c.second) << c.first;
}

// Lower case, one "-" for each run of other characters, whole words up to
// 32 characters: exactly 32 still fit, a longer first word is cut.
TEST(NamingTest, NamesATextsFilesAfterItsWords) {
    // Worked cuts: "the-quick-brown-fox-jumps-over" is 30 characters and "-the" would make 34, so
    // it stops there; "abcdefghij-klmnopqrst-uvwxyz1234" is exactly 32; with "uvwxyz12345" it
    // would be 33, so that word goes. Input with no letter or digit, including an empty string and
    // bytes that are not UTF-8, gives "text".
    const Cases cases = {
        {"Hi, you!", "hi-you"},
        {"  --Sale: 5% off--  ", "sale-5-off"},
        {"Gr\u00fc\u00dfe aus K\u00f6ln", "gr\u00fc\u00dfe-aus-k\u00f6ln"},
        {"Cafe\u0301 noir", "cafe\u0301-noir"},  // a combining accent stays with its letter
        {"!!!", "text"},
        {"", "text"},
        {"\xff\xfe", "text"},
        {"The quick brown fox jumps over the lazy dog", "the-quick-brown-fox-jumps-over"},
        {"abcdefghij klmnopqrst uvwxyz1234 more", "abcdefghij-klmnopqrst-uvwxyz1234"},
        {"abcdefghij klmnopqrst uvwxyz12345", "abcdefghij-klmnopqrst"},
        {"Abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz012345"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextFileStem(c.first), c.second) << c.first;
}

TEST(NamingTest, NamesFramesInPlayingOrder) {
    // The number is padded to the digits of the frame count, at least three: counts 12 and 999
    // give "007", and 1000 gives "0007".
    EXPECT_EQ(FramePath("cat", 7, 12), "cat-007.gtb");
    EXPECT_EQ(FramePath("cat", 7, 999), "cat-007.gtb");
    EXPECT_EQ(FramePath("cat", 7, 1000), "cat-0007.gtb");
    EXPECT_EQ(FramePath("a/cat", 12345, 12345, ".xbm"), "a/cat-12345.xbm");
    // A single frame has no number at all, and the record of a build's files is a hidden name
    // beside them.
    EXPECT_EQ(FrameNames("cat", 1, ".gtb"), std::vector<std::string>{"cat.gtb"});
    EXPECT_EQ(FrameNames("cat", 2, ".xbm"), (std::vector<std::string>{"cat-001.xbm", "cat-002.xbm"}));
    EXPECT_EQ(RecordName("cat", ".gtb"), ".cat.gtb-files");
    // IsFramePathOf wants exactly the stem, one "-", three or more digits and ".gtb": two digits,
    // a letter among the digits, another extension or a longer stem are refused.
    for (const char* name : {"cat-001.gtb", "cat-0001.gtb", "cat-123456.gtb"})
        EXPECT_TRUE(IsFramePathOf(name, "cat")) << name;
    for (const char* name : {"cat-01.gtb", "cat.gtb", "cat-abc.gtb", "cat-001.xbm", "cat-001.gtb.bak",
                             "dog-001.gtb", "cats-001.gtb", "cat--001.gtb", "cat-00a1.gtb"})
        EXPECT_FALSE(IsFramePathOf(name, "cat")) << name;
    EXPECT_TRUE(IsFrameNameOf("cat.gtb", "cat", ".gtb"));
    EXPECT_FALSE(IsFrameNameOf("cat.xbm", "cat", ".gtb"));
}

TEST(NamingTest, SendsTheFilesWhereOTells) {
    const ScratchDir dir;
    // The folder must exist: an existing folder given without a trailing slash still gets the
    // picture's name inside it, as the last case shows.
    std::filesystem::create_directory(dir / "out");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "img/Cat"},
        {"named.gtb", "named"},
        {"named.xbm", "named.xbm"},  // only the extension of what is written is taken off
        {"plain", "plain"},
        {".gtb", ".gtb"},
        {"some/where/", "some/where/Cat"},
        {dir / "out", dir / "out/Cat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputStem("img/Cat", c.first, ".gtb"), c.second) << c.first;
}

// An XBM name is a C name that xbm2gtb's size checks read rightly.
TEST(NamingTest, MakesXbmNamesThatTheConverterReadsRightly) {
    // A leading digit gets "gtb" in front, "-" becomes "_", and the underscore before "width" or
    // "height" is dropped: "a_height_x" becomes "aheight_x".
    const Cases cases = {{"heart.gtb", "heart"},      {"dir/my-icon.xbm", "my_icon"},
                         {"2024.gtb", "gtb2024"},     {"big_width.gtb", "bigwidth"},
                         {"a_height_x.gtb", "aheight_x"}, {"-", "gtb_"}};
    for (const auto& c : cases)
        EXPECT_EQ(XbmNameFor(c.first), c.second) << c.first;
}

}  // namespace
