// End-to-end tests of gtbmake -text. The expected pixels come from the
// fonts' own glyphs as FreeType gives them, set by hand at the place the
// layout rules say, not from an earlier run of the program.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <regex>

#include "program_test.h"

namespace {

const std::string kMaker = GTBMAKE_BINARY;
const std::string kFonts = "/usr/share/fonts/X11/misc/";

// One font read straight with FreeType: a bitmap font of X11's at its
// one size, or an outline font given by its path at `pixels`.
class TestFont {
public:
    explicit TestFont(const std::string& file, int pixels = 0) {
        FT_Init_FreeType(&library_);
        FT_New_Face(library_, (file[0] == '/' ? file : kFonts + file).c_str(), 0, &face_);
        if (pixels > 0)
            FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels));
        else
            FT_Select_Size(face_, 0);
    }
    ~TestFont() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }

    int ascent() const { return static_cast<int>(face_->size->metrics.ascender >> 6); }
    int descent() const { return static_cast<int>(-face_->size->metrics.descender >> 6); }
    bool Has(char32_t c) const { return FT_Get_Char_Index(face_, c) != 0; }

    int Advance(char32_t c) const {
        FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
        return static_cast<int>(face_->glyph->advance.x >> 6);
    }

    // From the pen to one past the glyph's last lit column.
    int InkEnd(char32_t c) const {
        FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
        const FT_Bitmap& bitmap = face_->glyph->bitmap;
        int end = 0;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column)
                if ((bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column / 8] >> (7 - column % 8)) & 1)
                    end = std::max(end, static_cast<int>(column) + 1);
        return face_->glyph->bitmap_left + end;
    }

    // Lights the glyph's pixels with the pen at `pen` on `baseline`.
    // The rows a character's ink reaches above the baseline and from it down.
    std::pair<int, int> InkRows(char32_t c) const {
        FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
        const FT_Bitmap& bitmap = face_->glyph->bitmap;
        int first = -1, last = -1;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column)
                if ((bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column / 8] >> (7 - column % 8)) & 1) {
                    first = first < 0 ? static_cast<int>(row) : first;
                    last = static_cast<int>(row);
                }
        return {face_->glyph->bitmap_top - first, last + 1 - face_->glyph->bitmap_top};
    }

    void Draw(char32_t c, int pen, int baseline, std::vector<std::vector<bool>>& display) const {
        FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
        const FT_Bitmap& bitmap = face_->glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column)
                if ((bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column / 8] >> (7 - column % 8)) & 1) {
                    const int y = baseline - face_->glyph->bitmap_top + static_cast<int>(row);
                    const int x = pen + face_->glyph->bitmap_left + static_cast<int>(column);
                    if (y >= 0 && y < 16 && x >= 0 && x < 48)
                        display[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = true;
                }
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

using Display = std::vector<std::vector<bool>>;

Display Blank() {
    return Display(16, std::vector<bool>(48, false));
}

std::string DisplayFileOf(const Display& display, std::uint64_t delay) {
    return ExpectedDisplayFile(BytesWhereLit([&](int row, int column) {
                                   return display[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
                               }),
                               delay);
}

// Which display pixels a display file lights.
Display PixelsOf(const std::string& file) {
    Display display = Blank();
    for (int column = 0; column < 48 && file.size() == 104; ++column)
        for (int row = 0; row < 16; ++row)
            display[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = LitIn(file, row, column);
    return display;
}

// A line of text centred by its advance, standing on `baseline`.
// `text` from column `pen` on, standing on `baseline`.
void DrawLine(const TestFont& font, const std::u32string& text, int pen, int baseline, Display& display) {
    for (char32_t c : text) {
        font.Draw(c, pen, baseline, display);
        pen += font.Advance(c);
    }
}

class TextTest : public ProgramTest {
protected:
    RunResult Make(std::vector<std::string> args) {
        args.insert(args.begin(), kMaker);
        args.push_back("-q");
        return Run(args);
    }

    // The files a run wrote, in order: its numbered files, or its one file.
    // A run that wrote none fails the test, so that no loop over them
    // passes having checked nothing.
    std::vector<std::string> Frames(const std::string& stem) {
        std::vector<std::string> frames;
        for (const std::string& name : FilesIn(dir.path()))
            if (name.compare(0, stem.size() + 1, stem + "-") == 0)
                frames.push_back(ReadFile(dir / name));
        if (frames.empty() && FileExists(dir / (stem + ".gtb")))
            frames.push_back(ReadFile(dir / (stem + ".gtb")));
        EXPECT_FALSE(frames.empty()) << "no files named " << stem;
        return frames;
    }
};

TEST_F(TextTest, SetsTheFontsOwnGlyphsCentred) {
    const TestFont font("5x8.pcf.gz");
    ASSERT_EQ(Make({"-text", "Hi", "-font", "5x8"}).exitStatus, 0);
    Display expected = Blank();
    // 10 x 8 pixels: 19 columns on each side, 4 rows above and below.
    DrawLine(font, U"Hi", 19, 4 + font.ascent(), expected);
    EXPECT_EQ(ReadFile(dir / "hi.gtb"), DisplayFileOf(expected, 1000));
}

// "ace" has no ascenders and "Ape" a descender; both stand on the line the
// font's ascent and descent give, not on their ink.
TEST_F(TextTest, KeepsOneBaselineWhateverTheInk) {
    const TestFont font("6x13.pcf.gz");
    for (const std::u32string& text : {std::u32string(U"ace"), std::u32string(U"Ape")}) {
        const std::string word(text.begin(), text.end());
        ASSERT_EQ(Make({"-text", word, "-font", "6x13", "-o", word}).exitStatus, 0);
        Display expected = Blank();
        DrawLine(font, text, 15, 1 + font.ascent(), expected);  // 18 x 13: 15 columns left, 1 row above
        EXPECT_EQ(ReadFile(dir / (word + ".gtb")), DisplayFileOf(expected, 1000)) << word;
    }
}

TEST_F(TextTest, ChoosesTheTallestFontInWhichTheTextFits) {
    ASSERT_EQ(Make({"-text", "ace Ape"}).exitStatus, 0);  // 7 characters: 42 pixels in 6x13
    ASSERT_EQ(Make({"-text", "ace Ape", "-font", "6x13", "-o", "chosen"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(dir / "ace-ape.gtb"), ReadFile(dir / "chosen.gtb"));
}

TEST_F(TextTest, ScrollsFromTheRightEdgeToTheLeftOne) {
    const TestFont font("5x8.pcf.gz");
    const std::u32string message = U"Hello, scrolling world";  // 110 pixels of advance
    const int width = 21 * font.Advance(U'H') + font.InkEnd(U'd');  // where its ink ends
    ASSERT_EQ(Make({"-text", "Hello, scrolling world", "-font", "5x8", "-speed", "30"}).exitStatus, 0);
    const std::vector<std::string> frames = Frames("hello-scrolling-world");
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(48 + width));
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        total += DelayIn(frames[k]);
        EXPECT_TRUE(DelayIn(frames[k]) == 33 || DelayIn(frames[k]) == 34) << k;
        if (k == 0)
            continue;
        const Display before = PixelsOf(frames[k - 1]), after = PixelsOf(frames[k]);
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column + 1 < 48; ++column)
                ASSERT_EQ(after[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)],
                          before[static_cast<std::size_t>(row)][static_cast<std::size_t>(column + 1)])
                    << "frame " << k << " is not the one before moved by a pixel";
    }
    EXPECT_EQ(total, static_cast<std::uint64_t>((48 + width) * 1000 / 30.0 + 0.5));
    EXPECT_EQ(PixelsOf(frames[0]), Blank());  // it enters from beyond the right edge
    Display last = Blank();                   // and its last column leaves at the left
    for (int row = 0; row < 16; ++row)
        last[static_cast<std::size_t>(row)][0] = PixelsOf(frames.back())[static_cast<std::size_t>(row)][0];
    EXPECT_EQ(PixelsOf(frames.back()), last);
}

// A scroll moves a step a frame, its last step only as far as brings the
// ink's last column to column 0. -hold stops it where it reads: its start
// at the display's left edge and its end at the right one, frames of their
// own when the steps pass them by.
TEST_F(TextTest, ScrollsInStepsAndHoldsWhereItReads) {
    const TestFont font("5x8.pcf.gz");
    const std::u32string text = U"Hello, scrolling world";
    const int ink = static_cast<int>(text.size() - 1) * font.Advance(U'H') + font.InkEnd(U'd');
    for (const int step : {3, 4, 7, 48}) {
        SCOPED_TRACE(step);
        const std::string stem = "s" + std::to_string(step);
        ASSERT_EQ(Make({"-text", "Hello, scrolling world", "-font", "5x8", "-step", std::to_string(step), "-hold",
                        "500", "-o", stem})
                      .exitStatus,
                  0);
        const std::vector<std::string> frames = Frames(stem);
        // Where the text stands in each frame: columns moved from beyond the right edge.
        std::vector<int> offsets;
        for (int offset = 0; offset < 47 + ink; offset += step)
            offsets.push_back(offset);
        offsets.push_back(47 + ink);
        for (const int stop : {48, ink})
            offsets.push_back(stop);
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        ASSERT_EQ(frames.size(), offsets.size());
        Display strip(16, std::vector<bool>(static_cast<std::size_t>(ink) + 96, false));
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const int next = k + 1 < offsets.size() ? offsets[k + 1] : offsets[k] + step;
            const bool stop = offsets[k] == 48 || offsets[k] == ink;
            EXPECT_EQ(DelayIn(frames[k]), static_cast<std::uint64_t>(40 * (next - offsets[k]) + (stop ? 500 : 0)))
                << k;  // 40 ms a pixel at 25 pixels a second
            Display expected = Blank();
            DrawLine(font, text, 48 - offsets[k], font.ascent() + (16 - font.ascent() - font.descent()) / 2, expected);
            EXPECT_EQ(PixelsOf(frames[k]), expected) << "frame " << k << " at " << offsets[k];
        }
        // The last frame: the ink's last column at column 0, nothing beyond.
        const Display last = PixelsOf(frames.back());
        bool atZero = false;
        for (int row = 0; row < 16; ++row) {
            atZero = atZero || last[static_cast<std::size_t>(row)][0];
            for (int column = 1; column < 48; ++column)
                EXPECT_FALSE(last[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
        }
        EXPECT_TRUE(atZero);
    }
}

// A scroll is timed by the speed wherever one is given, and a delay times
// what stands still: one command line may set both for texts of any length.
TEST_F(TextTest, TimesAScrollByItsSpeedAndAStillTextByTheDelay) {
    ASSERT_EQ(Make({"-text", "Hi", "-font", "5x8", "-delay", "2000", "-speed", "30"}).exitStatus, 0);
    EXPECT_EQ(DelayIn(ReadFile(dir / "hi.gtb")), 2000u);
    ASSERT_EQ(Make({"-text", "Hello, scrolling world", "-font", "5x8", "-delay", "2000", "-speed", "30"}).exitStatus,
              0);
    for (const std::string& frame : Frames("hello-scrolling-world"))
        EXPECT_TRUE(DelayIn(frame) == 33 || DelayIn(frame) == 34) << DelayIn(frame);
    // Without a speed, the delay times a scroll's every frame, as it did.
    ASSERT_EQ(Make({"-text", "Hello, scrolling world", "-font", "5x8", "-delay", "70", "-o", "slow"}).exitStatus, 0);
    for (const std::string& frame : Frames("slow"))
        EXPECT_EQ(DelayIn(frame), 70u);
}

TEST_F(TextTest, TakesMissingCharactersFromUnifont) {
    const TestFont font("8x16.pcf.gz"), unifont("unifont.pcf.gz");
    ASSERT_FALSE(font.Has(U'\u20ac'));
    ASSERT_EQ(Make({"-text", "A\u20ac", "-font", "8x16", "-o", "euro"}).exitStatus, 0);
    Display expected = Blank();
    const int width = font.Advance(U'A') + unifont.Advance(U'\u20ac');
    const int ascent = std::max(font.ascent(), unifont.ascent());
    const int top = (16 - (ascent + std::max(font.descent(), unifont.descent()))) / 2;
    font.Draw(U'A', (48 - width) / 2, top + ascent, expected);
    unifont.Draw(U'\u20ac', (48 - width) / 2 + font.Advance(U'A'), top + ascent, expected);
    EXPECT_EQ(ReadFile(dir / "euro.gtb"), DisplayFileOf(expected, 1000));
}

TEST_F(TextTest, FailsCleanlyOnACharacterNoFontHas) {
    const RunResult result = Make({"-text", "private \U000F0041!"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: no font has the characters U+F0041 \"\U000F0041\"\n");
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{});
}

TEST_F(TextTest, SetsTwoLines) {
    const TestFont font("5x8.pcf.gz");
    Display expected = Blank();
    DrawLine(font, U"Two", 16, font.ascent(), expected);  // 15 pixels wide
    DrawLine(font, U"lines", 11, 8 + font.ascent(), expected);  // 25 pixels wide
    ASSERT_EQ(Make({"-text", "Two lines", "-lines", "2", "-font", "5x8", "-o", "wrapped"}).exitStatus, 0);
    ASSERT_EQ(Make({"-text", "Two\nlines", "-font", "5x8", "-o", "broken"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(dir / "wrapped.gtb"), DisplayFileOf(expected, 1000));
    EXPECT_EQ(ReadFile(dir / "broken.gtb"), DisplayFileOf(expected, 1000));
    ASSERT_EQ(Make({"-text", "Two lines", "-lines", "2", "-o", "chosen"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(dir / "chosen.gtb"), DisplayFileOf(expected, 1000));  // 5x8 is the first 8-pixel font
}

TEST_F(TextTest, NamesTheFilesAfterTheText) {
    const std::pair<std::string, std::string> cases[] = {
        {"Hi, you!", "hi-you"},
        {"  --Sale: 5% off--  ", "sale-5-off"},
        {"Gr\u00fc\u00dfe aus K\u00f6ln", "gr\u00fc\u00dfe-aus-k\u00f6ln"},
        {"!!!", "text"},
        {"The quick brown fox jumps over the lazy dog", "the-quick-brown-fox-jumps-over"},
        {"Abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz012345"},
    };
    std::string pattern;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_EQ(Make({"-text", c.first, "-delay", "1", "-step", "48"}).exitStatus, 0);
        EXPECT_TRUE(FileExists(dir / (c.second + ".gtb")) || FileExists(dir / (c.second + "-001.gtb")));
        pattern += (pattern.empty() ? "" : "|") + c.second;
    }
    const std::regex named("(" + pattern + ")(-[0-9]{3})?\\.gtb|\\.(" + pattern + ")\\.gtb-files");
    for (const std::string& name : FilesIn(dir.path()))
        EXPECT_TRUE(std::regex_match(name, named)) << name;
}

TEST_F(TextTest, ListsTheFontsItKnows) {
    const RunResult result = Run({kMaker, "-fonts"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "NAME               SIZE   PACKAGE           INSTALLED");
    for (const char* line : {"\n5x8                5x8    xfonts-base       yes\n",
                             "\nterminus-16        8x16   xfonts-terminus   yes\n",
                             "\nspleen-8x16        8x16   fonts-spleen      yes\n",
                             "\nunifont            8x16   xfonts-unifont    yes\n",
                             "\nunifont-upper      16x16  fonts-unifont     yes\n"})
        EXPECT_NE(result.out.find(line), std::string::npos) << line;
}

TEST_F(TextTest, RefusesWhatItCannotSet) {
    WriteFile(dir / "not-a-font.pcf", "hello");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-text", "x", "-font", "comic"}, "gtbmake: no font is called comic (gtbmake -fonts lists them)\n"},
        {{"-text", "x", "-font", "not-a-font.pcf"}, "gtbmake: not-a-font.pcf is not a font FreeType reads\n"},
        {{"-text", "x", "-font", "missing.bdf"}, "gtbmake: can't open the font missing.bdf\n"},
        {{"-text", "\xff"}, "gtbmake: the text is not valid UTF-8\n"},
        {{"-text", "x", "-fit", "cover"},
         "gtbmake: -fit is for pictures and animations only (gtbmake -h shows the usage)\n"},
        {{"pic.png", "-font", "5x8"}, "gtbmake: -font is for texts only (gtbmake -h shows the usage)\n"},
        {{"-text", "x", "pic.png"}, "gtbmake: a picture or -text, not both (gtbmake -h shows the usage)\n"},
        {{"-text", "x", "-speed", "0"}, "gtbmake: invalid -speed value \"0\" (0.1 to 1000 pixels a second)\n"},
        {{"-text", "x", "-step", "49"}, "gtbmake: invalid -step value \"49\" (1 to 48 pixels)\n"},
        {{"-text", "x", "-step", "0"}, "gtbmake: invalid -step value \"0\" (1 to 48 pixels)\n"},
        {{"-text", "x", "-lines", "0"}, "gtbmake: invalid -lines value \"0\" (1 to 16)\n"},
        {{"-text", "a b c", "-lines", "3", "-font", "6x13"},
         "gtbmake: -lines 3: 3 lines of the text need 39 rows in 6x13 (the display has 16)\n"},
        {{"-text", "a\nb\nc"}, "gtbmake: the text's 3 lines need 18 rows even in 4x6 (the display has 16)\n"},
        {{"-text", "\xe4\xbd\xa0\xe5\xa5\xbd \xe4\xb8\x96\xe7\x95\x8c", "-lines", "2", "-font", "5x8"},
         "gtbmake: -lines 2: 2 lines of the text need 32 rows in 5x8 and unifont (the display has 16)\n"},
        {{"-text", ""}, "gtbmake: nothing to show: use a pause for a dark display\n"},
        {{"-text", " \n\t\xe2\x80\x8b"}, "gtbmake: nothing to show: use a pause for a dark display\n"},
        {{"-text", "a\xcd\xb8"}, "gtbmake: the text holds a code point that Unicode does not assign: U+0378\n"},
        {{"-text", "\xef\xbf\xbe\xcd\xb8"},
         "gtbmake: the text holds code points that Unicode does not assign: U+FFFE, U+0378\n"},
        {{"-text", "\xe4\xbd\xa0\xe5\xa5\xbd\n\xe4\xb8\x96\xe7\x95\x8c"},
         "gtbmake: the text's 2 lines need 32 rows even in 4x6 and unifont (the display has 16)\n"},
        {{"-text", "ok\x1b[2J"},
         "gtbmake: the text holds the control character U+001B (only line breaks and tabs are taken)\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {kMaker};
        args.insert(args.end(), c.first.begin(), c.first.end());
        const RunResult result = Run(args);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, c.second);
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"not-a-font.pcf"});
    }
}

TEST_F(TextTest, InverseNegatesEveryPixel) {
    for (const char* text : {"Hi", "Hello, scrolling world"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(Make({"-text", text, "-font", "5x8", "-step", "8", "-o", "plain"}).exitStatus, 0);
        ASSERT_EQ(Make({"-text", text, "-font", "5x8", "-step", "8", "-o", "inverse", "-inverse"}).exitStatus, 0);
        const std::vector<std::string> plain = Frames("plain"), inverse = Frames("inverse");
        ASSERT_EQ(plain.size(), inverse.size());
        for (std::size_t k = 0; k < plain.size(); ++k) {
            for (std::size_t i = 0; i < 96; ++i)
                ASSERT_EQ(static_cast<unsigned char>(inverse[k][i]), static_cast<unsigned char>(~plain[k][i]))
                    << "frame " << k << ", byte " << i;
            EXPECT_EQ(inverse[k].substr(96), plain[k].substr(96));
        }
    }
}

// 10,000 frames is the most a scroll may have: one step more is refused
// with nothing written.
TEST_F(TextTest, ScrollsUpToTenThousandFrames) {
    const TestFont font("4x6.pcf.gz");
    const int advance = font.Advance(U'x');
    // n characters scroll in 48 frames and one a column of their ink: x's,
    // and a last character whose ink ends where exactly 10,000 frames come.
    char32_t last = 0;
    for (char32_t c : std::u32string(U"xMWHm#@"))
        if (last == 0 && font.Advance(c) == advance && (10000 - 48 - font.InkEnd(c)) % advance == 0)
            last = c;
    ASSERT_NE(last, 0u) << "no character of 4x6 ends its ink where 10,000 frames come";
    const std::size_t count = static_cast<std::size_t>((10000 - 48 - font.InkEnd(last)) / advance);
    const std::string exact = std::string(count, 'x') + static_cast<char>(last);
    const RunResult over = Make({"-text", "x" + exact, "-font", "4x6", "-o", "long"});
    EXPECT_EQ(over.exitStatus, 1);
    EXPECT_EQ(over.err, "gtbmake: the text would scroll over more than 10000 frames; shorten it or take a larger -step\n");
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(Make({"-text", exact, "-font", "4x6", "-o", "long"}).exitStatus, 0);
    EXPECT_TRUE(FileExists(dir / "long-10000.gtb"));
    EXPECT_EQ(Frames("long").size(), 10000u);
}

// A font file may claim any advance: a BDF's DWIDTH 65535 neither
// overflows a width nor fits a long text onto the display.
TEST_F(TextTest, BoundsTheAdvancesAFontClaims) {
    std::string rows;
    for (int row = 0; row < 8; ++row)
        rows += "FF\n";
    WriteFile(dir / "wide.bdf", "STARTFONT 2.1\nFONT -test-wide-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                                "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\n"
                                "FONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
                                "SWIDTH 500 0\nDWIDTH 65535 0\nBBX 8 8 0 0\nBITMAP\n" + rows +
                                "ENDCHAR\nENDFONT\n");
    const RunResult result = Make({"-text", std::string(40000, 'A'), "-font", "wide.bdf", "-step", "48"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: the text would scroll over more than 10000 frames; shorten it or take a larger -step\n");
    EXPECT_EQ(Make({"-text", "AA", "-font", "wide.bdf", "-step", "48", "-o", "aa"}).exitStatus, 0);
    EXPECT_GT(Frames("aa").size(), 2u);  // a scroll, not one blank frame
}

// However many characters no font has, the message names a few.
TEST_F(TextTest, NamesAFewOfTheCharactersNoFontHas) {
    std::string text;
    for (char32_t c = 0xF0000; c < 0xF0000 + 32000; ++c)  // private use: in no font
        text += std::string{static_cast<char>(0xf0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3f)),
                            static_cast<char>(0x80 | (c >> 6 & 0x3f)), static_cast<char>(0x80 | (c & 0x3f))};
    const RunResult result = Make({"-text", text});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: no font has the characters U+F0000 \"\U000F0000\", U+F0001 \"\U000F0001\", "
                          "U+F0002 \"\U000F0002\", U+F0003 \"\U000F0003\", U+F0004 \"\U000F0004\" and 31995 more\n");
}

// 65,535 words on 16 lines: refused (no font is that small) at once, not
// after a wrap quadratic in the words.
TEST_F(TextTest, RefusesManyWordsOnManyLinesAtOnce) {
    std::string words = "w";
    for (int i = 1; i < 65535; ++i)
        words += " w";
    RunOptions options;
    options.timeoutSeconds = 30;
    const RunResult result = Run({kMaker, "-text", words, "-lines", "16", "-q"}, options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbmake: -lines 16: 16 lines of the text need 96 rows even in 4x6 (the display has 16)\n");
}

// A one-line text too long for an 8-pixel font scrolls in the tallest one
// rather than shrinking to letters whose accents cannot be told apart.
TEST_F(TextTest, ScrollsRatherThanSetOneLineBelowEightPixels) {
    for (const std::string text : {"Cr\u00e8me br\u00fbl\u00e9e", "Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105",
                                   "A longer message than any font can hold on the display"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(Make({"-text", text, "-o", "chosen"}).exitStatus, 0);
        ASSERT_EQ(Make({"-text", text, "-o", "tallest", "-font", "terminus-16"}).exitStatus, 0);
        const std::vector<std::string> chosen = Frames("chosen");
        EXPECT_GT(chosen.size(), 1u);
        EXPECT_EQ(chosen, Frames("tallest"));
    }
    // Two lines may go down to 6 pixels: ten characters a line fit the
    // display only in 4 x 6.
    ASSERT_EQ(Make({"-text", "ABCDEFGHIJ\nKLMNOPQRST", "-o", "two"}).exitStatus, 0);
    ASSERT_EQ(Make({"-text", "ABCDEFGHIJ\nKLMNOPQRST", "-o", "small", "-font", "4x6"}).exitStatus, 0);
    EXPECT_TRUE(FileExists(dir / "two.gtb"));
    EXPECT_EQ(ReadFile(dir / "two.gtb"), ReadFile(dir / "small.gtb"));
}

// A character above the first plane (an emoji) comes from Unifont's upper
// part, an outline font of square pixels, drawn at 16 pixels exactly; the
// text is set in the first font of the list whose line then still fits 16
// rows: 8x16 (Terminus's and Spleen's baselines would need 17 or 18).
TEST_F(TextTest, TakesEmojiFromUnifontsUpperPlanes) {
    const std::string upper = "/usr/share/fonts/opentype/unifont/unifont_upper.otf";
    const TestFont font("8x16.pcf.gz"), cake(upper, 16);
    ASSERT_TRUE(cake.Has(U'\U0001F382'));
    ASSERT_EQ(Make({"-text", "A\U0001F382", "-font", "8x16", "-o", "cake"}).exitStatus, 0);
    Display expected = Blank();
    const int width = font.Advance(U'A') + cake.Advance(U'\U0001F382');
    // The line: the font's ascent and descent, and the rows the cake's ink
    // reaches beyond them.
    const auto [above, below] = cake.InkRows(U'\U0001F382');
    const int ascent = std::max(font.ascent(), above), descent = std::max(font.descent(), below);
    ASSERT_LE(ascent + descent, 16);
    const int baseline = (16 - (ascent + descent)) / 2 + ascent;
    font.Draw(U'A', (48 - width) / 2, baseline, expected);
    cake.Draw(U'\U0001F382', (48 - width) / 2 + font.Advance(U'A'), baseline, expected);
    EXPECT_EQ(ReadFile(dir / "cake.gtb"), DisplayFileOf(expected, 1000));
    EXPECT_EQ(Make({"-text", "Happy birthday Anna! \U0001F382"}).exitStatus, 0);

    // A CJK letter from Unifont on the font's baseline would need more than
    // 16 rows: it moves down into the rows the font leaves below, the
    // font's letters staying on their baseline at the display's.
    const TestFont terminus("ter-u16n_unicode.pcf.gz"), unifont("unifont.pcf.gz");
    const auto [high, low] = unifont.InkRows(U'\u4f60');
    ASSERT_GT(high + terminus.descent(), 16);
    ASSERT_LE(high + low, 16);
    ASSERT_EQ(Make({"-text", "A\u4f60", "-o", "cjk"}).exitStatus, 0);  // terminus-16 is the first choice
    Display cjk = Blank();
    const int across = terminus.Advance(U'A') + unifont.Advance(U'\u4f60');
    terminus.Draw(U'A', (48 - across) / 2, terminus.ascent(), cjk);
    unifont.Draw(U'\u4f60', (48 - across) / 2 + terminus.Advance(U'A'), high, cjk);  // its ink from row 0
    EXPECT_EQ(ReadFile(dir / "cjk.gtb"), DisplayFileOf(cjk, 1000));

    // Given as a file, an outline font is set at the tallest size that fits.
    ASSERT_EQ(Make({"-text", "\U0001F382", "-font", upper, "-o", "alone"}).exitStatus, 0);
    Display alone = Blank();
    cake.Draw(U'\U0001F382', 16, (16 - (cake.ascent() + cake.descent())) / 2 + cake.ascent(), alone);
    EXPECT_EQ(ReadFile(dir / "alone.gtb"), DisplayFileOf(alone, 1000));
}

// Right-to-left scripts read in their own direction: the characters stand
// from right to left, Arabic's joined in the forms the font's presentation
// forms give (here "بيت": final teh, medial yeh, initial beh from the left).
TEST_F(TextTest, SetsRightToLeftScriptsInTheirOrder) {
    const TestFont unifont("unifont.pcf.gz");
    const std::pair<std::string, std::u32string> cases[] = {
        {"\u05e9\u05dc\u05d5\u05dd", U"\u05dd\u05d5\u05dc\u05e9"},  // שלום
        {"\u0628\u064a\u062a", U"\ufe96\ufef4\ufe91"},              // بيت
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text);
        ASSERT_EQ(Make({"-text", text, "-font", "unifont", "-o", "rtl"}).exitStatus, 0);
        Display expected = Blank();
        int width = 0;
        for (char32_t c : shown)
            width += unifont.Advance(c);
        DrawLine(unifont, shown, (48 - width) / 2, unifont.ascent(), expected);
        EXPECT_EQ(ReadFile(dir / "rtl.gtb"), DisplayFileOf(expected, 1000));
    }
}

// A line too long to stand scrolls the way it reads: Hebrew or Arabic to
// the right, its first word coming in first from the left edge, as the
// very frames of a scroll left played backwards; a line that starts in
// Latin scrolls left whatever it holds later; -effect says otherwise.
TEST_F(TextTest, ScrollsARightToLeftLineRightItsFirstWordFirst) {
    const auto pixels = [&](const std::string& stem) {
        std::vector<Display> shown;
        for (const std::string& frame : Frames(stem))
            shown.push_back(PixelsOf(frame));
        return shown;
    };
    const std::string hebrew = "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u05d9\u05e4\u05d4";  // שלום עולם יפה
    const std::string arabic = "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645";  // مرحبا بالعالم
    for (const std::string& text : {hebrew, "123 " + hebrew, arabic}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(Make({"-text", text, "-font", "unifont", "-o", "own"}).exitStatus, 0);
        ASSERT_EQ(Make({"-text", text, "-font", "unifont", "-effect", "scroll-left", "-o", "left"}).exitStatus, 0);
        std::vector<Display> left = pixels("left");
        ASSERT_GT(left.size(), 48u);
        std::reverse(left.begin(), left.end());
        EXPECT_EQ(pixels("own"), left);  // each run removes what the one before wrote beyond its own
    }
    const std::string mixed = "Hi " + hebrew;
    ASSERT_EQ(Make({"-text", mixed, "-font", "unifont", "-o", "own"}).exitStatus, 0);
    ASSERT_EQ(Make({"-text", mixed, "-font", "unifont", "-effect", "scroll-left", "-o", "left"}).exitStatus, 0);
    EXPECT_EQ(pixels("own"), pixels("left"));
}

// What phones and keyboards type around the characters draws as people
// mean it: a text with it gives the very frames of the text without.
TEST_F(TextTest, DrawsWhatIsMeantOfSequencesAndInvisibles) {
    const std::pair<std::string, std::string> cases[] = {
        {"I \u2764\ufe0f NY", "I \u2764 NY"},                                      // the emoji presentation selector
        {"Cafe\u0301", "Caf\u00e9"},                                                 // a combining accent
        {"zero\u200bwidth\u00adspace", "zerowidthspace"},                            // invisible ones
        {"\U0001F44D\U0001F3FD", "\U0001F44D"},                                      // a skin tone
        {"\U0001F468\u200d\U0001F469\u200d\U0001F467", "\U0001F468\U0001F469\U0001F467"},  // a family
        {"\U0001F1EB\U0001F1F7 ok", "FR ok"},                                        // a flag
        {"\U0001F1E9\U0001F1EA\U0001F1EF\U0001F1F5", "DE JP"},                        // two flags, apart
        {"1\ufe0f\u20e3 #\u20e3", "1 #"},                                              // keycaps, no empty box
        {"tag\U000E0067\U000E0062\U000E007F", "tag"},                               // tags
        {"two\r\nlines", "two\nlines"},
    };
    for (const auto& [typed, meant] : cases) {
        SCOPED_TRACE(meant);
        ASSERT_EQ(Make({"-text", typed, "-o", "typed"}).exitStatus, 0);
        ASSERT_EQ(Make({"-text", meant, "-o", "meant"}).exitStatus, 0);
        EXPECT_EQ(Frames("typed"), Frames("meant"));
        for (const std::string& name : FilesIn(dir.path()))
            std::filesystem::remove(dir / name);
    }
}

// A mark with no composed form sits over its letter, adding no width.
TEST_F(TextTest, SetsAMarkOverItsLetter) {
    ASSERT_EQ(Make({"-text", "q\u0303q", "-font", "unifont", "-o", "marked"}).exitStatus, 0);
    ASSERT_EQ(Make({"-text", "qq", "-font", "unifont", "-o", "plain"}).exitStatus, 0);
    const Display marked = PixelsOf(ReadFile(dir / "marked.gtb")), plain = PixelsOf(ReadFile(dir / "plain.gtb"));
    int added = 0;
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 48; ++column) {
            const bool inMarked = marked[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            const bool inPlain = plain[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            EXPECT_TRUE(inMarked || !inPlain) << row << ", " << column;  // both q's where they were
            if (inMarked && !inPlain) {
                ++added;
                EXPECT_LT(column, 24) << "the tilde stands over the first q";
            }
        }
    EXPECT_GT(added, 0);
}

// A mark the letter's font lacks is drawn by a font that has it, never
// left to the one that would draw nothing.
TEST_F(TextTest, TakesAMarkTheLettersFontLacksFromAnother) {
    const RunResult result = Run({kMaker, "-text", "q\u0303q", "-font", "spleen-5x8", "-o", "marked"});
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.err.find("spleen-5x8 lacks, drawn in unifont: U+0303"), std::string::npos) << result.err;
    ASSERT_EQ(Make({"-text", "qq", "-font", "spleen-5x8", "-o", "plain"}).exitStatus, 0);
    const auto lit = [](const Display& display) {
        int count = 0;
        for (const auto& row : display)
            for (bool pixel : row)
                count += pixel ? 1 : 0;
        return count;
    };
    EXPECT_GT(lit(PixelsOf(ReadFile(dir / "marked.gtb"))), lit(PixelsOf(ReadFile(dir / "plain.gtb"))));
}

// A font asked for that lacks characters draws the rest from another font,
// and says so once.
TEST_F(TextTest, NotesTheFontThatDrewWhatTheChosenOneLacks) {
    std::vector<std::string> args = {kMaker, "-text", "\u0393\u03b5\u03b9\u03ac \u03c3\u03bf\u03c5 A", "-font",
                                     "spleen-5x8", "-o", "greek", "-step", "48"};
    const RunResult result = Run(args);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err.rfind("gtbmake: note: greek-001.gtb to greek-0", 0), 0u) << result.err;
    const std::string note = ".gtb has characters that spleen-5x8 lacks, "
                             "drawn in unifont: U+0393 \"\u0393\", U+03B5 \"\u03b5\", U+03B9 \"\u03b9\", "
                             "U+03AC \"\u03ac\", U+03C3 \"\u03c3\" and 2 more\n";
    EXPECT_NE(result.err.find(note), std::string::npos) << result.err;
    EXPECT_EQ(Make({"-text", "plain", "-font", "spleen-5x8"}).err, "");
}

// Every font falls back alike, naming what it lacks: a font whose glyphs
// would not share a baseline with Unifont's within 16 rows, and a font
// whose glyph of a letter is empty.
TEST_F(TextTest, FallsBackTheSameWayInEveryFont) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-text", "Hg\u0416", "-font", "spleen-8x16", "-o", "hg"},
         "gtbmake: note: hg.gtb has characters that spleen-8x16 lacks, drawn in unifont: U+0416 \"\u0416\"\n"},
        {{"-text", "\u00e9", "-font", "spleen-5x8", "-o", "e"},
         "gtbmake: note: e.gtb has characters that spleen-5x8 lacks, drawn in unifont: U+00E9 \"\u00e9\"\n"},
    };
    for (const auto& [args, note] : cases) {
        std::vector<std::string> line = {kMaker};
        line.insert(line.end(), args.begin(), args.end());
        const RunResult result = Run(line);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, note);
    }
    // Unifont's é, on the baseline of the line the font and its ink make.
    const TestFont unifont("unifont.pcf.gz"), spleen("spleen-5x8.pcf.gz");
    const auto [above, below] = unifont.InkRows(U'\u00e9');
    const int ascent = std::max(spleen.ascent(), above), descent = std::max(spleen.descent(), below);
    Display e = Blank();
    DrawLine(unifont, U"\u00e9", 20, (16 - ascent - descent) / 2 + ascent, e);
    EXPECT_EQ(ReadFile(dir / "e.gtb"), DisplayFileOf(e, 1000));
    EXPECT_NE(PixelsOf(ReadFile(dir / "hg.gtb")), Blank());
}

// Devanagari needs shaping, which no bitmap font has: its vowel signs
// reordered and its virama joined by Unifont's OpenType font, as that font
// sets it when asked for, on one display, with a note.
TEST_F(TextTest, SetsDevanagariInAFontThatShapesIt) {
    const std::string hindi = "\u0939\u093f\u0928\u094d\u0926\u0940";  // हिन्दी
    const RunResult result = Run({kMaker, "-text", hindi, "-font", "8x16", "-o", "hindi"});
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "gtbmake: note: hindi.gtb has Devanagari, which 8x16 cannot shape: set in "
                          "unifont-opentype\n");
    const std::string shaper = "/usr/share/fonts/opentype/unifont/unifont.otf";
    ASSERT_EQ(Make({"-text", hindi, "-font", shaper, "-o", "shaped"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(dir / "hindi.gtb"), ReadFile(dir / "shaped.gtb"));
    // The vowel sign i stands before its consonant, as it is read: the
    // first column of ink is its hook, left of the consonant's stem.
    const Display shown = PixelsOf(ReadFile(dir / "hindi.gtb"));
    ASSERT_EQ(Make({"-text", "\u0939", "-font", shaper, "-o", "ha"}).exitStatus, 0);
    const auto firstColumn = [](const Display& display) {
        for (int column = 0; column < 48; ++column)
            for (int row = 0; row < 16; ++row)
                if (display[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)])
                    return column;
        return 48;
    };
    EXPECT_LT(firstColumn(shown), 24 - 16 / 2);  // wider than one letter, centred
    // The automatic choice sets it on one display too.
    ASSERT_EQ(Make({"-text", hindi, "-o", "auto"}).exitStatus, 0);
    EXPECT_EQ(Frames("auto").size(), 1u);
}

}  // namespace
