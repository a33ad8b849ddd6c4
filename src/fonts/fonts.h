// Bitmap fonts through FreeType: the list of Debian's pixel fonts that the
// programs know by name, opening a font (by that name or from any BDF, PCF
// or OTB file) at one pixel size, and its characters as FreeType draws
// them in one bit a pixel. FreeType's types stay inside this unit.
#ifndef XBM2GTB_FONTS_H
#define XBM2GTB_FONTS_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/noncopyable.hpp>

// What a known font is for: setting text (the automatic choice tries
// these), setting text when asked for by name (the bold ones), only
// drawing characters the chosen font lacks, or only setting the scripts
// that need shaping.
enum class FontRole { kText, kByName, kFallback, kShaping };

struct CatalogFont {
    const char* name;     // what -font takes: "5x8", "terminus-16"
    const char* file;     // where the Debian package puts it
    int width;            // the size of its character cell, in pixels
    int height;
    const char* package;  // the Debian package that holds it
    FontRole role;
};

// The known fonts, tallest first; within a height, in the order the
// automatic choice tries them.
const std::vector<CatalogFont>& FontCatalog();
const CatalogFont* FindCatalogFont(const std::string& name);
bool IsInstalled(const CatalogFont& font);

// The extension a font file's first bytes call for (".bdf", ".pcf",
// ".pcf.gz", ".ttf", ".otf"); null when they begin no font file.
const char* FontFileExtension(const std::string& firstBytes);

// Whether a -font value names a font file (a path, or a name with an
// extension) rather than a font of the list.
bool NamesAFontFile(const std::string& font);

// No pixel font moves the pen further than this for one character; an
// advance a font file claims beyond it is cut to it.
const int kLargestAdvance = 1024;

// A character drawn: its bits, from its first row of ink to its last, and
// where they stand from the pen on the baseline.
struct Glyph {
    int advance = 0;  // how far the pen moves, in pixels
    int left = 0;     // from the pen to the first column
    int top = 0;      // from the baseline up to the first row
    int width = 0;
    int rows = 0;     // none for a glyph without ink
    std::vector<bool> bits;  // rows x width, row by row

    bool Lit(int row, int column) const {
        return bits[static_cast<std::size_t>(row * width + column)];
    }
};

class FontLibrary;

// One font at one pixel size.
class Font : private boost::noncopyable {
public:
    ~Font();

    const std::string& name() const { return name_; }
    int ascent() const { return ascent_; }    // pixels above the baseline
    int descent() const { return descent_; }  // pixels below it
    int height() const { return ascent_ + descent_; }

    // Whether the font draws `character`: a glyph of it with ink, or, for a
    // space, without (an empty glyph of a letter is a gap in the font).
    bool Has(char32_t character) const;
    // Whether the font has OpenType tables to shape with (an outline font
    // may; a bitmap font never does): glyph substitutions (Arabic's forms),
    // and glyph positions (where marks go).
    bool HasSubstitutions() const { return substitutes_; }
    bool HasPositions() const { return positions_; }
    const Glyph& GlyphOf(char32_t character) const;
    // The font's glyph number `index`, as a layout of the font names it.
    const Glyph& GlyphAt(unsigned index) const;

private:
    friend class FontLibrary;
    friend bool ShapeLine(const std::u32string& line, const std::vector<const Font*>& fonts, bool joined,
                          struct ShapedLine& shaped);
    struct Face;
    explicit Font(std::unique_ptr<Face> face, std::string name);

    Glyph Render(unsigned index) const;

    std::unique_ptr<Face> face_;
    std::string name_;
    // FreeType reads a .pcf.gz by decompressing from its start whenever it
    // goes back, so each glyph is drawn once.
    mutable std::unordered_map<unsigned, Glyph> drawn_;
    int ascent_ = 0;
    int descent_ = 0;
    bool substitutes_ = false;
    bool positions_ = false;
};

// A line set by libraqm (FriBidi and HarfBuzz) on the fonts' own faces:
// right-to-left runs in visual order, Arabic joined (from the font's
// presentation forms when it has no tables of its own), marks over their
// letters. Glyphs stand where the layout puts them, in pixels.
struct PlacedGlyph {
    const Glyph* glyph = nullptr;
    const Font* font = nullptr;  // that drew it
    int x = 0;  // the pen, from the line's start
    int y = 0;  // up from the baseline
};

struct ShapedLine {
    std::vector<PlacedGlyph> glyphs;  // left to right as shown
    std::int64_t advance = 0;         // from the line's start to where its pen ends
};

// Sets `line` with `fonts[i]` drawing `line[i]`; `joined` when its letters
// already stand in their joining forms, which the layout then leaves as
// they are. False when the layout library fails (it cannot allocate).
bool ShapeLine(const std::u32string& line, const std::vector<const Font*>& fonts, bool joined, ShapedLine& shaped);

class FontLibrary : private boost::noncopyable {
public:
    FontLibrary();
    ~FontLibrary();

    // The pixel heights `file` comes in: its bitmap sizes, or, for an
    // outline font, every height from the display's down to 6.
    bool Heights(const std::string& file, std::vector<int>& heights, std::string& error);

    // Opens `file` at `height` pixels; `name` is how messages call it.
    std::unique_ptr<Font> Open(const std::string& file, int height, const std::string& name,
                               std::string& error);

    // See FontShelf::UnpackEveryFont.
    void UnpackEveryFont();

private:
    struct Library;
    std::unique_ptr<Library> library_;
    std::uint32_t largestUnpacked_;
};

// Every font opened once at each size, and kept: a program that sets many
// texts (the studio) opens the same few fonts again and again, and
// FreeType reads a compressed font from its start each time. A font file
// that changes is opened anew. FreeType's objects serve one thread at a
// time, so a text is set with the shelf locked.
class FontShelf : private boost::noncopyable {
public:
    static FontShelf& Shared();
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

    // As FontLibrary's, with the shelf locked; the font stays on the shelf.
    const Font* Open(const std::string& file, int height, const std::string& name, std::string& error);
    bool Heights(const std::string& file, std::vector<int>& heights, std::string& error);

    // Unpacks every gzip'd font it opens, large ones too: worth it in a
    // program that keeps its fonts (the studio), where Unifont's 5 MB are
    // unpacked once and its glyphs read quickly ever after. A single run
    // unpacks only small fonts, and reads a large one only where it needs.
    void UnpackEveryFont() { library_.UnpackEveryFont(); }

private:
    FontShelf() = default;

    FontLibrary library_;
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Font>> fonts_;  // by file, its state on disk, size and name
};

#endif
