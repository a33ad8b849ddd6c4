// The gallery: its entries as drawn (enough of them, each lit but never
// full, no two alike, every animation moving), how an entry file is read,
// and gtbmake's -gallery, a show's gallery item and the README's sheet.
#include <set>

#include "gallery/gallery.h"
#include "maker_test.h"

namespace {

// The gallery folder in the source tree; both AllEntries and the line count of the "-gallery"
// listing read it.
const fs::path kGallery = kSourceDir / "gallery";

// Reads every .toml file in the gallery folder. An entry is kept even when its read fails, so the
// counts below still see it, and the failure is reported with the reader's message.
std::vector<GalleryEntry> AllEntries() {
    std::vector<GalleryEntry> entries;
    for (const auto& file : fs::directory_iterator(kGallery)) {
        if (file.path().extension() != ".toml")
            continue;
        // The entry is added before the read so that ReadGalleryEntry fills it in place.
        entries.emplace_back();
        std::string error;
        EXPECT_TRUE(ReadGalleryEntry(file.path(), entries.back(), error)) << error;
    }
    return entries;
}

// Every frame must light something, and fewer than 85% of the 768 pixels (768 * 85 / 100 = 652 in
// integer arithmetic). Every delay must be above 0, and every entry needs tags.
TEST(GalleryTest, HoldsEnoughEntriesEachLitNeverFullNoTwoAlikeEveryAnimationMoving) {
    const std::vector<GalleryEntry> entries = AllEntries();
    std::size_t stills = 0, animations = 0;
    // Keyed on an entry's whole frame sequence, so two entries count as alike only when every
    // frame matches in order.
    std::set<std::vector<PixelBits>> drawings;
    for (const GalleryEntry& entry : entries) {
        SCOPED_TRACE(entry.name);
        (entry.Animated() ? animations : stills) += 1;
        EXPECT_FALSE(entry.tags.empty());
        std::vector<PixelBits> frames;
        for (const Frame& frame : entry.frames) {
            EXPECT_GT(frame.pixels.count(), 0u);
            EXPECT_LT(frame.pixels.count(), kDisplayPixels * 85 / 100);
            EXPECT_GT(frame.delay, 0u);
            frames.push_back(frame.pixels);
        }
        // insert returns false as its second value when an equal sequence is already in the set.
        EXPECT_TRUE(drawings.insert(frames).second) << "drawn twice";
        if (entry.Animated()) {
            // An animation must hold at least two different frames; repeating one frame does not
            // count as moving.
            EXPECT_GT(std::set<PixelBits>(frames.begin(), frames.end()).size(), 1u) << "an animation that stands";
        }
    }
    // At least 40 stills and 12 animations.
    EXPECT_GE(stills, 40u);
    EXPECT_GE(animations, 12u);
}

// An entry file is read in one way, and refused in one line naming it.
TEST(GalleryTest, ReadsAnEntryAndRefusesAMistakeInOneLine) {
    ScratchDir dir;
    std::string blank;
    // Sixteen rows of 48 characters, with only the last row all '#'. A good frame therefore lights
    // exactly the 48 pixels of row 15, as checked at the end.
    for (int row = 0; row < 16; ++row)
        blank += std::string(48, row == 15 ? '#' : '.') + "\n";
    // A multi-line TOML literal string, so the rows are read as written.
    const std::string frame = "'''\n" + blank + "'''";
    // Each case pairs a file's text with its expected refusal; an empty refusal means the file
    // must be read.
    const std::pair<std::string, std::string> kCases[] = {
        {"name = \"dot\"\ntags = [\"test\"]\ndrawing = " + frame + "\n", ""},
        {"name = \"dot\"\ntags = [\"test\"]\ndrawing = [" + frame + ", " + frame + "]\ndelay = [100, 300]\n", ""},
        {"name = \"other\"\ntags = [\"test\"]\ndrawing = " + frame + "\n",
         "dot.toml: name must be the file's own name, in small letters, digits and -"},
        {"name = \"dot\"\ntags = []\ndrawing = " + frame + "\n", "dot.toml: tags must be a list of words"},
        {"name = \"dot\"\ntags = [\"test\"]\ndrawing = [" + frame + ", " + frame + "]\n",
         "dot.toml: delay must be milliseconds above 0, one number or one for each frame"},
        {"name = \"dot\"\ntags = [\"test\"]\ndrawing = [" + frame + "]\ndelay = [100, 200]\n",
         "dot.toml: delay must be milliseconds above 0, one number or one for each frame"},
        {"name = \"dot\"\ntags = [\"test\"]\ndrawing = \"#.\"\n",
         "dot.toml: frame 1: the drawing has 1 row; a drawing is 16 rows of 48 # (lit) and . (dark)"},
        {"name = \"dot\"\ntags = [\"test\"]\ndrawing = " + frame + "\ncolour = 1\n", "dot.toml: unknown key colour"},
    };
    for (const auto& [text, error] : kCases) {
        WriteFile(dir / "dot.toml", text);
        GalleryEntry entry;
        std::string why;
        const bool read = ReadGalleryEntry(dir / "dot.toml", entry, why);
        EXPECT_EQ(read, error.empty()) << why;
        if (!error.empty()) {
            // The refusal begins with the file's path in the scratch folder, which dir / error
            // rebuilds in front of the "dot.toml: ..." text.
            EXPECT_EQ(why, dir / error);
        }
    }
    GalleryEntry entry;
    std::string why;
    // Case 1 holds two frames with delays of 100 and 300 ms.
    WriteFile(dir / "dot.toml", kCases[1].first);
    ASSERT_TRUE(ReadGalleryEntry(dir / "dot.toml", entry, why)) << why;
    ASSERT_EQ(entry.frames.size(), 2u);
    EXPECT_EQ(entry.frames[1].delay, 300u);
    // Row 15, column 47 is the bottom-right pixel.
    EXPECT_TRUE(entry.frames[0].pixels[PixelIndex(15, 47)]);
    EXPECT_EQ(entry.frames[0].pixels.count(), 48u);
}

class GalleryMakerTest : public MakerTest {};

// "-gallery" lists every entry, a line each; "-gallery NAME" writes it as
// any drawing, effects and all; a show's gallery item is the same.
TEST_F(GalleryMakerTest, ListsWritesAndShowsAnEntry) {
    RunResult result = Make({"-gallery"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Counts every file in the gallery folder, not only .toml ones, so the listing passes only
    // while the folder holds entry files alone.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'),
              static_cast<long>(std::distance(fs::directory_iterator(kGallery), fs::directory_iterator())));
    // The columns are name, kind, frame count, total time in seconds and tags; spinner's 8 frames
    // add up to 0.8 s.
    EXPECT_NE(result.out.find("\nheart           still      1 frame       1.0 s  heart, love, symbol\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\nspinner         animation  8 frames      0.8 s  loader, wait, animation\n"),
              std::string::npos);

    GalleryEntry heart;
    std::string error;
    ASSERT_TRUE(ReadGalleryEntry((kGallery / "heart.toml").string(), heart, error)) << error;
    // The written file must equal heart's first frame drawn with 1000 ms, the 1.0 s the listing
    // shows.
    MakeQuietly({"-gallery", "heart"});
    EXPECT_EQ(ReadFile(dir / "heart.gtb"),
              DisplayOf([&](int row, int column) { return heart.frames[0].pixels[PixelIndex(row, column)]; }, 1000));
    // -inverse flips every pixel, -delay replaces the entry's delay, and -o names the output
    // negative.gtb.
    MakeQuietly({"-gallery", "heart", "-inverse", "-delay", "250", "-o", "negative"});
    EXPECT_EQ(ReadFile(dir / "negative.gtb"),
              DisplayOf([&](int row, int column) { return !heart.frames[0].pixels[PixelIndex(row, column)]; }, 250));

    // With no effect, spinner's eight frames are written as line-001.gtb to line-008.gtb.
    MakeQuietly({"-gallery", "spinner", "-effect", "none", "-o", "line"});
    WriteFile(dir / "s.toml", "[[item]]\ngallery = \"spinner\"\n");
    MakeQuietly({"-show", "s.toml"});
    // The show writes s/0001.gtb onward. "000" and "00" pad only single digits, which k up to 8
    // always is.
    for (int k = 1; k <= 8; ++k) {
        const std::string number = std::to_string(k);
        EXPECT_EQ(ReadFile(fs::path(dir / "s") / ("000" + number + ".gtb")), ReadFile(dir / ("line-00" + number + ".gtb")));
    }

    // Each refusal exits with status 1 and prints its text after "gtbmake: ".
    const std::pair<std::vector<std::string>, std::string> kRefusals[] = {
        {{"-gallery", "nothing-here"}, "no gallery entry is called nothing-here (gtbmake -gallery lists them)"},
        {{"-gallery", "../gallery/heart"}, "no gallery entry is called ../gallery/heart (gtbmake -gallery lists them)"},
        {{"-gallery", "heart", "-ink", "dark"}, "-ink is for pictures and animations only (gtbmake -h shows the usage)"},
        {{"-gallery", "-delay", "5"}, "-gallery alone lists the gallery; options go with -gallery NAME"},
        {{"-gallery", "-sheet", "out.gif"}, "-sheet takes the sheet's name, as gallery.png"},
        {{"-text", "x", "-gallery", "heart"}, "-text or -gallery, not both (gtbmake -h shows the usage)"},
    };
    for (const auto& [args, refusal] : kRefusals) {
        result = Make(args);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "gtbmake: " + refusal + "\n");
    }
}

// The README's contact sheet is what the command it names writes today.
TEST_F(GalleryMakerTest, TheReadmesSheetIsWhatTheCommandWrites) {
    // The README must both name the command and embed the picture it writes.
    const std::string readme = ReadFile(kSourceDir / "README.md");
    ASSERT_NE(readme.find("gtbmake -gallery -sheet docs/gallery.png"), std::string::npos);
    ASSERT_NE(readme.find("![The gallery, as gtbmake -gallery -sheet docs/gallery.png draws it](docs/gallery.png)"),
              std::string::npos);
    MakeQuietly({"-gallery", "-sheet", "gallery.png"});
    // The generated sheet must match the committed one byte for byte; the failure message gives
    // the command that rewrites it.
    EXPECT_EQ(ReadFile(dir / "gallery.png"), ReadFile(kSourceDir / "docs/gallery.png"))
        << "run: build/gtbmake -gallery -sheet docs/gallery.png";
}

}  // namespace
