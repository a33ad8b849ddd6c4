// What the studio's page sends: kept aside under a tame name of the
// studio's making until the show is saved, then copied beside the show;
// refused when it is no picture or font, however it is named.
#include "studio/uploads.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "picture_files.h"
#include "run_program.h"

namespace {

// The fixture points TMPDIR at the scratch folder, with a trailing separator, before Open runs, so
// Open already sees it; a failed Open stops the test with its error.
class UploadsTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("TMPDIR", (dir / "").c_str(), 1);
        std::string error;
        ASSERT_TRUE(uploads.Open(error)) << error;
    }

    ScratchDir dir;
    // Uploads is given the show's path, and the names Add returns are relative to that show's
    // folder: the copy test reads them as dir / name.
    Uploads uploads{dir / "window.toml"};
    // Content that Add takes as a picture and refuses as a font, 48 bytes long.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0');
};

TEST_F(UploadsTest, NamesAnUploadTamelyAndNeverTwice) {
    std::string source, error;
    // The folder parts, the capitals, the spaces and the parentheses all go: "../../My Logo
    // (final).PNG" becomes my-logo-final.png under window-pictures.
    ASSERT_TRUE(uploads.Add(UploadKind::kPicture, "../../My Logo (final).PNG", png, source, error)) << error;
    EXPECT_EQ(source, "window-pictures/my-logo-final.png");
    EXPECT_NE(uploads.PendingPath(source), "");
    std::string again;
    // A name written differently that tames to the same one gets the next free suffix, -2.
    ASSERT_TRUE(uploads.Add(UploadKind::kPicture, "my logo final.png", png, again, error)) << error;
    EXPECT_EQ(again, "window-pictures/my-logo-final-2.png");
    // A file already beside the show also counts as taken, though Add never made it.
    std::filesystem::create_directory(dir / "window-pictures");
    WriteFile(dir / "window-pictures/x.png", "the user's");
    ASSERT_TRUE(uploads.Add(UploadKind::kPicture, "x.png", png, again, error)) << error;
    EXPECT_EQ(again, "window-pictures/x-2.png") << "a name taken beside the show";
    // An empty name falls back to picture plus the kind's extension.
    ASSERT_TRUE(uploads.Add(UploadKind::kPicture, "", png, again, error)) << error;
    EXPECT_EQ(again, "window-pictures/picture.png");
}

TEST_F(UploadsTest, RefusesWhatIsNoPictureOrFontWhateverItsName) {
    std::string source, error;
    EXPECT_FALSE(uploads.Add(UploadKind::kPicture, "notes.png", "just text", source, error));
    EXPECT_EQ(error, "notes.png is not a picture or video the studio reads (PNG, JPEG, GIF, WebP, TIFF, PNM, SVG, "
                     "BMP or XBM; MP4, MOV, MKV, WebM or AVI)");
    // The kind asked for decides: picture content is still refused as a font.
    EXPECT_FALSE(uploads.Add(UploadKind::kFont, "f.ttf", png, source, error));
    EXPECT_EQ(error, "f.ttf is not a font file the studio reads (BDF, PCF, TrueType or OpenType)");
}

TEST_F(UploadsTest, CopiesWhatTheShowUsesBesideItAndSpeaksInItsTerms) {
    std::string used, unused, error;
    ASSERT_TRUE(uploads.Add(UploadKind::kPicture, "a.png", png, used, error));
    ASSERT_TRUE(uploads.Add(UploadKind::kPicture, "b.png", png, unused, error));
    // InSourceTerms rewrites the pending path inside a message into the source name the show uses.
    EXPECT_EQ(uploads.InSourceTerms("can't read " + uploads.PendingPath(used) + ": broken"),
              "can't read " + used + ": broken");
    Show show;
    show.items.emplace_back();
    show.items[0].source = used;
    std::vector<std::string> copied;
    // Copy only copies sources that some item uses, reports them, and leaves b.png pending and not
    // beside the show.
    ASSERT_TRUE(uploads.Copy(show, copied, error)) << error;
    EXPECT_EQ(copied, std::vector<std::string>{used});
    EXPECT_EQ(ReadFile(dir / used), png);
    EXPECT_FALSE(FileExists(dir / unused));
    // TakeBack removes the files that Copy reported.
    uploads.TakeBack(copied);
    EXPECT_FALSE(FileExists(dir / used));
}

}  // namespace
