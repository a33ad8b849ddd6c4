#include "fonts/fonts.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <raqm.h>
#include <zlib.h>

#include "display/display.h"
#include "file_io/file_io.h"

namespace {

#define XBM2GTB_MISC "/usr/share/fonts/X11/misc/"

const std::vector<CatalogFont> kCatalog = {
    {"terminus-16", XBM2GTB_MISC "ter-u16n_unicode.pcf.gz", 8, 16, "xfonts-terminus", FontRole::kText},
    {"spleen-8x16", XBM2GTB_MISC "spleen-8x16.pcf.gz", 8, 16, "fonts-spleen", FontRole::kText},
    {"8x16", XBM2GTB_MISC "8x16.pcf.gz", 8, 16, "xfonts-base", FontRole::kText},
    {"unifont", XBM2GTB_MISC "unifont.pcf.gz", 8, 16, "xfonts-unifont", FontRole::kText},
    {"9x15", XBM2GTB_MISC "9x15.pcf.gz", 9, 15, "xfonts-base", FontRole::kText},
    {"terminus-14", XBM2GTB_MISC "ter-u14n_unicode.pcf.gz", 8, 14, "xfonts-terminus", FontRole::kText},
    {"7x14", XBM2GTB_MISC "7x14.pcf.gz", 7, 14, "xfonts-base", FontRole::kText},
    {"6x13", XBM2GTB_MISC "6x13.pcf.gz", 6, 13, "xfonts-base", FontRole::kText},
    {"7x13", XBM2GTB_MISC "7x13.pcf.gz", 7, 13, "xfonts-base", FontRole::kText},
    {"8x13", XBM2GTB_MISC "8x13.pcf.gz", 8, 13, "xfonts-base", FontRole::kText},
    {"terminus-12", XBM2GTB_MISC "ter-u12n_unicode.pcf.gz", 6, 12, "xfonts-terminus", FontRole::kText},
    {"spleen-6x12", XBM2GTB_MISC "spleen-6x12.pcf.gz", 6, 12, "fonts-spleen", FontRole::kText},
    {"6x12", XBM2GTB_MISC "6x12.pcf.gz", 6, 12, "xfonts-base", FontRole::kText},
    {"6x10", XBM2GTB_MISC "6x10.pcf.gz", 6, 10, "xfonts-base", FontRole::kText},
    {"6x9", XBM2GTB_MISC "6x9.pcf.gz", 6, 9, "xfonts-base", FontRole::kText},
    {"5x8", XBM2GTB_MISC "5x8.pcf.gz", 5, 8, "xfonts-base", FontRole::kText},
    {"spleen-5x8", XBM2GTB_MISC "spleen-5x8.pcf.gz", 5, 8, "fonts-spleen", FontRole::kText},
    {"5x7", XBM2GTB_MISC "5x7.pcf.gz", 5, 7, "xfonts-base", FontRole::kText},
    {"4x6", XBM2GTB_MISC "4x6.pcf.gz", 4, 6, "xfonts-base", FontRole::kText},
    {"terminus-16-bold", XBM2GTB_MISC "ter-u16b_unicode.pcf.gz", 8, 16, "xfonts-terminus", FontRole::kByName},
    {"terminus-14-bold", XBM2GTB_MISC "ter-u14b_unicode.pcf.gz", 8, 14, "xfonts-terminus", FontRole::kByName},
    {"6x13-bold", XBM2GTB_MISC "6x13B.pcf.gz", 6, 13, "xfonts-base", FontRole::kByName},
    {"terminus-12-bold", XBM2GTB_MISC "ter-u12b_unicode.pcf.gz", 6, 12, "xfonts-terminus", FontRole::kByName},
    // Unifont's planes above the first, emoji among them: an outline font of
    // square pixels, exact at 16 pixels.
    {"unifont-upper", "/usr/share/fonts/opentype/unifont/unifont_upper.otf", 16, 16, "fonts-unifont",
     FontRole::kFallback},
    // Unifont's first plane with the OpenType tables through which HarfBuzz
    // shapes the scripts that need it (Devanagari), where a bitmap font
    // cannot: its marks take no room of their own.
    {"unifont-opentype", "/usr/share/fonts/opentype/unifont/unifont.otf", 16, 16, "fonts-unifont",
     FontRole::kShaping},
};

#undef XBM2GTB_MISC

// An outline font is tried at every height from the display's down to
// this, the smallest that still reads.
const int kSmallestOutlineHeight = 6;

// FreeType would wait on a named pipe and read a device without end: a
// font must be a regular file. One that is missing is FreeType's to say.
bool IsReadableAsFile(const std::string& file, std::string& error) {
    struct stat status;
    if (stat(file.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return true;
    const char* reason = NotRegularReason(status.st_mode);
    error = "can't read the font " + file + ": " + (reason != nullptr ? reason : std::strerror(EISDIR));
    return false;
}

int Pixels(FT_Pos value26Dot6) {
    const FT_Pos pixels = (value26Dot6 + 32) >> 6;
    return static_cast<int>(std::clamp<FT_Pos>(pixels, -(1 << 20), 1 << 20));
}

}  // namespace

struct FontLibrary::Library {
    FT_Library handle = nullptr;
};

struct Font::Face {
    FT_Face handle = nullptr;
    std::vector<FT_Byte> bytes;  // the file unpacked, when FreeType reads it from memory
    ~Face() {
        if (handle != nullptr)
            FT_Done_Face(handle);
    }
};

const std::vector<CatalogFont>& FontCatalog() {
    return kCatalog;
}

const CatalogFont* FindCatalogFont(const std::string& name) {
    for (const CatalogFont& font : kCatalog) {
        if (name == font.name)
            return &font;
    }
    return nullptr;
}

bool IsInstalled(const CatalogFont& font) {
    return access(font.file, R_OK) == 0;
}

const char* FontFileExtension(const std::string& firstBytes) {
    static const std::pair<std::string, const char*> kKinds[] = {
        {"STARTFONT", ".bdf"}, {"\x01" "fcp", ".pcf"}, {"\x1f\x8b", ".pcf.gz"},
        {std::string("\0\1\0\0", 4), ".ttf"}, {"true", ".ttf"}, {"OTTO", ".otf"},
    };
    for (const auto& [start, extension] : kKinds) {
        if (firstBytes.compare(0, start.size(), start) == 0)
            return extension;
    }
    return nullptr;
}

bool NamesAFontFile(const std::string& font) {
    return FindCatalogFont(font) == nullptr && font.find_first_of("/.") != std::string::npos;
}

Font::Font(std::unique_ptr<Face> face, std::string name) : face_(std::move(face)), name_(std::move(name)) {
    const FT_Size_Metrics& metrics = face_->handle->size->metrics;
    ascent_ = Pixels(metrics.ascender);
    descent_ = -Pixels(metrics.descender);
    FT_ULong length = 0;
    substitutes_ = FT_Load_Sfnt_Table(face_->handle, TTAG_GSUB, 0, nullptr, &length) == 0 && length > 0;
    length = 0;
    positions_ = FT_Load_Sfnt_Table(face_->handle, TTAG_GPOS, 0, nullptr, &length) == 0 && length > 0;
}

Font::~Font() = default;

namespace {

// Unicode's spaces (Zs but the Ogham mark, which has ink) and the blank
// Braille pattern: characters whose glyph is rightly empty.
bool IsBlank(char32_t character) {
    return character == U' ' || character == 0x00A0 || (character >= 0x2000 && character <= 0x200A) ||
           character == 0x202F || character == 0x205F || character == 0x3000 || character == 0x2800;
}

}  // namespace

bool Font::Has(char32_t character) const {
    const unsigned index = FT_Get_Char_Index(face_->handle, character);
    if (index == 0)
        return false;
    return IsBlank(character) || GlyphAt(index).rows > 0;
}

const Glyph& Font::GlyphOf(char32_t character) const {
    return GlyphAt(FT_Get_Char_Index(face_->handle, character));
}

const Glyph& Font::GlyphAt(unsigned index) const {
    auto found = drawn_.find(index);
    if (found == drawn_.end())
        found = drawn_.emplace(index, Render(index)).first;
    return found->second;
}

namespace {

// A glyph's rows from its first with ink to its last: a bitmap font's cell
// may hold blank rows, which would make the glyph seem to reach further
// than it does. A glyph with no ink keeps no rows.
void TrimBlankRows(Glyph& glyph) {
    const auto blank = [&](int row) {
        const auto start = glyph.bits.begin() + static_cast<std::ptrdiff_t>(row * glyph.width);
        return std::find(start, start + glyph.width, true) == start + glyph.width;
    };
    int first = 0, last = glyph.rows;
    while (first < last && blank(first))
        ++first;
    while (last > first && blank(last - 1))
        --last;
    glyph.bits.erase(glyph.bits.begin() + static_cast<std::ptrdiff_t>(last * glyph.width), glyph.bits.end());
    glyph.bits.erase(glyph.bits.begin(), glyph.bits.begin() + static_cast<std::ptrdiff_t>(first * glyph.width));
    glyph.top -= first;
    glyph.rows = last - first;
}

}  // namespace

Glyph Font::Render(unsigned index) const {
    Glyph glyph;
    if (index >= static_cast<unsigned>(face_->handle->num_glyphs) ||
        FT_Load_Glyph(face_->handle, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        return glyph;
    const FT_GlyphSlot slot = face_->handle->glyph;
    glyph.advance = std::clamp(Pixels(slot->advance.x), 0, kLargestAdvance);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(slot->bitmap.width);
    glyph.rows = static_cast<int>(slot->bitmap.rows);
    glyph.bits.assign(static_cast<std::size_t>(glyph.width * glyph.rows), false);
    for (int row = 0; row < glyph.rows; ++row) {
        const unsigned char* line = slot->bitmap.buffer + row * slot->bitmap.pitch;
        for (int column = 0; column < glyph.width; ++column) {
            const bool lit = slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                 ? (line[column / 8] >> (7 - column % 8)) & 1
                                 : line[column] >= 128;
            glyph.bits[static_cast<std::size_t>(row * glyph.width + column)] = lit;
        }
    }
    TrimBlankRows(glyph);
    return glyph;
}

namespace {

// libraqm's state for one line, released however the line ends.
struct RaqmLayout {
    raqm_t* handle = raqm_create();
    ~RaqmLayout() {
        if (handle != nullptr)
            raqm_destroy(handle);
    }
};

}  // namespace

bool ShapeLine(const std::u32string& line, const std::vector<const Font*>& fonts, bool joined, ShapedLine& shaped) {
    shaped = ShapedLine();
    if (line.empty())
        return true;
    RaqmLayout layout;
    const std::vector<std::uint32_t> text(line.begin(), line.end());
    if (layout.handle == nullptr || !raqm_set_text(layout.handle, text.data(), text.size()) ||
        !raqm_set_par_direction(layout.handle, RAQM_DIRECTION_DEFAULT))
        return false;
    // Each run of characters of one font is set in that font.
    for (std::size_t start = 0; start < line.size();) {
        std::size_t end = start + 1;
        while (end < line.size() && fonts[end] == fonts[start])
            ++end;
        if (!raqm_set_freetype_face_range(layout.handle, fonts[start]->face_->handle, start, end - start))
            return false;
        start = end;
    }
    // HarfBuzz joins a font without tables from presentation forms too, and
    // takes wrong ones for some letters (a medial yeh as a ligature of yeh
    // and reh): letters given already joined are kept as they are.
    for (const char* feature : {"-init", "-medi", "-fina", "-isol", "-rlig", "-liga", "-calt"}) {
        if (joined && !raqm_add_font_feature(layout.handle, feature, -1))
            return false;
    }
    if (!raqm_layout(layout.handle))
        return false;
    std::size_t count = 0;
    const raqm_glyph_t* glyphs = raqm_get_glyphs(layout.handle, &count);
    if (glyphs == nullptr)
        return false;
    std::map<FT_Face, const Font*> fontOfFace;
    for (const Font* font : fonts)
        fontOfFace.emplace(font->face_->handle, font);
    FT_Pos pen = 0;  // in 64ths of a pixel, as the layout gives it
    for (std::size_t i = 0; i < count; ++i) {
        const raqm_glyph_t& glyph = glyphs[i];
        const auto font = fontOfFace.find(glyph.ftface);
        if (font == fontOfFace.end())
            return false;
        const Glyph& drawn = font->second->GlyphAt(glyph.index);
        // Without positions of its own, a font's marks are drawn at the
        // height they have in it (a pixel font draws them where they go
        // over a small letter); HarfBuzz's guess would lift them off.
        const FT_Pos up = font->second->HasPositions() ? glyph.y_offset : 0;
        shaped.glyphs.push_back({&drawn, font->second, Pixels(pen + glyph.x_offset), Pixels(up)});
        // HarfBuzz holds an advance in 16 bits of pixels: one a font file
        // claims beyond that wraps round, and the glyph's own (bounded) holds.
        const bool plausible = glyph.x_advance >= 0 && glyph.x_advance <= kLargestAdvance * 64;
        pen += plausible ? glyph.x_advance : static_cast<FT_Pos>(drawn.advance) * 64;
    }
    shaped.advance = (pen + 32) >> 6;
    return true;
}

namespace {

// A gzip'd font (most of Debian's pixel fonts) of up to this much unpacked
// is unpacked into memory once: FreeType reading a .gz itself unpacks it
// from the start again for every glyph it looks back for, which made
// shaping a line slow. A larger one (Unifont's 5 MB, mostly a fallback for
// a few glyphs, which a single run would unpack for nothing) and any other
// file are read through FreeType's own stream, which reads only what it
// needs; unless the program keeps its fonts (UnpackEveryFont).
constexpr std::uint32_t kLargestUnpackedFont = 2 << 20;
constexpr std::uint32_t kLargestUnpackedKeptFont = 64 << 20;

}  // namespace

FontLibrary::FontLibrary() : library_(new Library), largestUnpacked_(kLargestUnpackedFont) {
    FT_Init_FreeType(&library_->handle);
}

void FontLibrary::UnpackEveryFont() {
    largestUnpacked_ = kLargestUnpackedKeptFont;
}

FontLibrary::~FontLibrary() {
    if (library_->handle != nullptr)
        FT_Done_FreeType(library_->handle);
}

bool FontLibrary::Heights(const std::string& file, std::vector<int>& heights, std::string& error) {
    if (!IsReadableAsFile(file, error))
        return false;
    FT_Face face = nullptr;
    if (library_->handle == nullptr || FT_New_Face(library_->handle, file.c_str(), 0, &face) != 0) {
        error = access(file.c_str(), R_OK) != 0 ? "can't open the font " + file
                                                 : file + " is not a font FreeType reads";
        return false;
    }
    heights.clear();
    for (int i = 0; i < face->num_fixed_sizes; ++i)
        heights.push_back(face->available_sizes[i].height);
    if (heights.empty() && FT_IS_SCALABLE(face)) {
        for (int height = kDisplayHeight; height >= kSmallestOutlineHeight; --height)
            heights.push_back(height);
    }
    FT_Done_Face(face);
    std::sort(heights.rbegin(), heights.rend());
    if (heights.empty())
        error = file + " has no size to draw with";
    return !heights.empty();
}

namespace {

// The size a gzip file gives for what it holds (its last four bytes, the
// size modulo 4 GB); 0 when it is not one.
std::uint32_t PackedSize(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char magic[2] = {0, 0};
    unsigned char size[4] = {0, 0, 0, 0};
    if (!in.read(reinterpret_cast<char*>(magic), 2) || magic[0] != 0x1f || magic[1] != 0x8b ||
        !in.seekg(-4, std::ios::end) || !in.read(reinterpret_cast<char*>(size), 4))
        return 0;
    return size[0] | (size[1] << 8) | (size[2] << 16) | (static_cast<std::uint32_t>(size[3]) << 24);
}

// The whole of a gzip'd font of up to `largest` bytes, unpacked; false for
// any other file.
bool Unpacked(const std::string& file, std::uint32_t largest, std::vector<FT_Byte>& bytes) {
    const std::uint32_t claimed = PackedSize(file);
    if (claimed == 0 || claimed > largest)
        return false;
    gzFile packed = gzopen(file.c_str(), "rb");
    if (packed == nullptr)
        return false;
    // All it holds, whatever the trailer claims (a file joined of two gzip
    // files claims only the last one's size), up to the limit.
    bytes.clear();
    FT_Byte chunk[1 << 16];
    int read = 0;
    while (bytes.size() <= largest && (read = gzread(packed, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + read);
    gzclose(packed);
    if (read != 0 || bytes.size() > largest) {
        bytes = {};
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Font> FontLibrary::Open(const std::string& file, int height, const std::string& name,
                                        std::string& error) {
    std::unique_ptr<Font::Face> face(new Font::Face);
    if (!IsReadableAsFile(file, error))
        return nullptr;
    const bool opened = library_->handle != nullptr &&
        (Unpacked(file, largestUnpacked_, face->bytes)
             ? FT_New_Memory_Face(library_->handle, face->bytes.data(), static_cast<FT_Long>(face->bytes.size()), 0,
                                  &face->handle) == 0
             : FT_New_Face(library_->handle, file.c_str(), 0, &face->handle) == 0);
    if (!opened) {
        error = "can't open the font " + file;
        return nullptr;
    }
    FT_Face handle = face->handle;
    int strike = -1;
    for (int i = 0; i < handle->num_fixed_sizes; ++i) {
        if (handle->available_sizes[i].height == height)
            strike = i;
    }
    const FT_Error failure = strike >= 0 ? FT_Select_Size(handle, strike)
                                         : FT_Set_Pixel_Sizes(handle, 0, static_cast<FT_UInt>(height));
    if (failure != 0) {
        error = "can't draw " + name + " at " + std::to_string(height) + " pixels";
        return nullptr;
    }
    return std::unique_ptr<Font>(new Font(std::move(face), name));
}

namespace {

// The file as it is on disk now: another file, or the same one changed,
// is another font.
std::string FileState(const std::string& file) {
    struct stat status;
    if (stat(file.c_str(), &status) != 0)
        return "";
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" + std::to_string(status.st_size) +
           ":" + std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
}

}  // namespace

FontShelf& FontShelf::Shared() {
    static FontShelf shelf;
    return shelf;
}

const Font* FontShelf::Open(const std::string& file, int height, const std::string& name, std::string& error) {
    const std::string key = file + '\n' + FileState(file) + '\n' + std::to_string(height) + '\n' + name;
    std::unique_ptr<Font>& kept = fonts_[key];
    if (kept == nullptr)
        kept = library_.Open(file, height, name, error);
    const Font* font = kept.get();
    if (font == nullptr)
        fonts_.erase(key);
    return font;
}

bool FontShelf::Heights(const std::string& file, std::vector<int>& heights, std::string& error) {
    return library_.Heights(file, heights, error);
}
