// Fonts as the layout takes them: the catalog's order, what a font counts
// as having, glyphs cut to their ink, the sizes of an outline font, and a
// line set in its own direction.
#include "fonts/fonts.h"

#include <cstdio>
#include <memory>
#include <utility>

#include <gtest/gtest.h>
#include <zlib.h>

#include "display/display.h"

namespace {

const Font& Opened(const std::string& name) {
    const CatalogFont* known = FindCatalogFont(name);
    EXPECT_NE(known, nullptr) << name;
    std::string error;
    const Font* font = FontShelf::Shared().Open(known->file, known->height, name, error);
    EXPECT_NE(font, nullptr) << error;
    return *font;
}

// Tallest first, so that the automatic choice tries the largest that fits;
// every name once.
TEST(FontCatalogTest, ListsTheFontsTallestFirstEachOnce) {
    const std::vector<CatalogFont>& catalog = FontCatalog();
    ASSERT_FALSE(catalog.empty());
    int last = kDisplayHeight;
    for (const CatalogFont& font : catalog) {
        if (font.role != FontRole::kText)
            continue;
        EXPECT_LE(font.height, last) << font.name;
        last = font.height;
        EXPECT_EQ(FindCatalogFont(font.name), &font) << font.name;
    }
    EXPECT_EQ(FindCatalogFont("comic"), nullptr);
}

TEST(FontCatalogTest, TellsAFontFileFromItsFirstBytesAndName) {
    const std::pair<std::string, const char*> kStarts[] = {
        {"STARTFONT 2.1\n", ".bdf"}, {std::string("\x01" "fcp", 4), ".pcf"}, {"\x1f\x8b\x08", ".pcf.gz"},
        {std::string("\0\1\0\0", 4), ".ttf"}, {"OTTO", ".otf"}, {"GIF89a", nullptr}, {"", nullptr},
    };
    for (const auto& [start, extension] : kStarts) {
        const char* found = FontFileExtension(start);
        EXPECT_EQ(found == nullptr ? "" : found, std::string(extension == nullptr ? "" : extension)) << start;
    }
    EXPECT_TRUE(NamesAFontFile("my.bdf"));
    EXPECT_TRUE(NamesAFontFile("fonts/x"));
    EXPECT_FALSE(NamesAFontFile("5x8"));        // a name of the list
    EXPECT_FALSE(NamesAFontFile("terminus"));   // no path, no extension: a name, unknown
}

// A font has a character when its glyph has ink, or is a space; an empty
// glyph of a letter is a gap in the font. A glyph keeps its rows of ink
// only, where they stand from the baseline.
TEST(FontTest, HasWhatItDrawsAndCutsGlyphsToTheirInk) {
    const Font& spleen = Opened("spleen-5x8");
    EXPECT_TRUE(spleen.Has(U'e'));
    EXPECT_TRUE(spleen.Has(U' '));
    EXPECT_FALSE(spleen.Has(U'\u00e9'));  // a glyph there, with no ink
    EXPECT_FALSE(spleen.Has(U'\u4f60'));

    const Font& unifont = Opened("unifont");
    const Glyph& x = unifont.GlyphOf(U'x');
    ASSERT_GT(x.rows, 0);
    for (const int row : {0, x.rows - 1}) {
        bool ink = false;
        for (int column = 0; column < x.width; ++column)
            ink = ink || x.Lit(row, column);
        EXPECT_TRUE(ink) << "row " << row << " of x has no ink";
    }
    EXPECT_LT(x.rows, unifont.height());  // a small letter, no cell's blank rows
    EXPECT_GT(x.top, 0);
    EXPECT_LE(x.top, unifont.ascent());
    EXPECT_EQ(unifont.GlyphOf(U' ').rows, 0);
}

// An outline font comes in every height from the display's down to 6; a
// bitmap font in its own.
TEST(FontLibraryTest, GivesTheHeightsAFontComesIn) {
    std::vector<int> heights;
    std::string error;
    ASSERT_TRUE(FontShelf::Shared().Heights(FindCatalogFont("unifont-upper")->file, heights, error)) << error;
    ASSERT_EQ(heights.size(), 11u);
    EXPECT_EQ(heights.front(), 16);
    EXPECT_EQ(heights.back(), 6);
    ASSERT_TRUE(FontShelf::Shared().Heights(FindCatalogFont("5x8")->file, heights, error)) << error;
    EXPECT_EQ(heights, std::vector<int>{8});
    EXPECT_FALSE(FontShelf::Shared().Heights("/nonexistent.bdf", heights, error));
    EXPECT_EQ(error, "can't open the font /nonexistent.bdf");
}

// A gzip'd font is read whole, whatever its trailer claims: a file joined
// of two gzip files (as `cat a.gz b.gz` makes) claims only the last one's
// size, and is the same font.
TEST(FontLibraryTest, ReadsAPackedFontOfTwoPartsWhole) {
    const std::string file = FindCatalogFont("5x8")->file;
    std::string font;
    gzFile in = gzopen(file.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char chunk[4096];
    for (int read = 0; (read = gzread(in, chunk, sizeof chunk)) > 0;)
        font.append(chunk, static_cast<std::size_t>(read));
    gzclose(in);
    ASSERT_GT(font.size(), 1000u);
    const std::string joined = testing::TempDir() + "joined-5x8.pcf.gz";
    const std::size_t half = font.size() / 2;
    for (const auto& [mode, part] : {std::make_pair("wb", font.substr(0, half)), std::make_pair("ab", font.substr(half))}) {
        gzFile out = gzopen(joined.c_str(), mode);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(gzwrite(out, part.data(), static_cast<unsigned>(part.size())), static_cast<int>(part.size()));
        gzclose(out);
    }

    FontLibrary library;
    std::string error;
    const std::unique_ptr<Font> whole = library.Open(file, 8, "5x8", error);
    ASSERT_NE(whole, nullptr) << error;
    const std::unique_ptr<Font> read = library.Open(joined, 8, "5x8", error);
    ASSERT_NE(read, nullptr) << error;
    for (const char32_t character : std::u32string(U"AMWgz~")) {
        const Glyph& expected = whole->GlyphOf(character);
        const Glyph& glyph = read->GlyphOf(character);
        ASSERT_EQ(glyph.rows, expected.rows) << static_cast<char>(character);
        ASSERT_EQ(glyph.width, expected.width) << static_cast<char>(character);
        for (int row = 0; row < glyph.rows; ++row)
            for (int column = 0; column < glyph.width; ++column)
                EXPECT_EQ(glyph.Lit(row, column), expected.Lit(row, column)) << static_cast<char>(character);
    }
    std::remove(joined.c_str());
}

// A line is set in its own direction: Hebrew's first letter stands at the
// right; the pen runs on by each advance.
TEST(ShapeLineTest, SetsALineInItsDirection) {
    const Font& unifont = Opened("unifont");
    const std::u32string hebrew = U"\u05e9\u05dc\u05d5\u05dd";  // שלום
    ShapedLine shaped;
    ASSERT_TRUE(ShapeLine(hebrew, std::vector<const Font*>(hebrew.size(), &unifont), false, shaped));
    ASSERT_EQ(shaped.glyphs.size(), 4u);
    EXPECT_EQ(shaped.advance, 32);
    EXPECT_EQ(shaped.glyphs.front().glyph, &unifont.GlyphOf(U'\u05dd'));  // the last letter, at the left
    EXPECT_EQ(shaped.glyphs.back().glyph, &unifont.GlyphOf(U'\u05e9'));
    EXPECT_EQ(shaped.glyphs.back().x, 24);
    EXPECT_EQ(shaped.glyphs.back().font, &unifont);
}

}  // namespace
