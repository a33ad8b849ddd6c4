#include "text_layout/text_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <limits>
#include <memory>
#include <unordered_set>

#include "display/display.h"
#include "fonts/fonts.h"
#include "text_layout/arabic.h"
#include "frames/frames.h"
#include "text_layout/characters.h"
#include "text_layout/wrap.h"
#include "utf8/utf8.h"

namespace {

// Unifont draws nearly all of the first plane, its upper part the planes
// above (emoji among them).
const char* const kFallbackFonts[] = {"unifont", "unifont-upper"};
// Unifont again, with the tables that shape Devanagari and its kin.
const char* const kShapingFont = "unifont-opentype";

// The smallest font the automatic choice sets a text in without scrolling:
// one line of it stays legible (è from e, ą from q) down to 8 pixels; two
// lines and more down to 6.
const int kSmallestOneLineFont = 8;
const int kSmallestFont = 6;

// ---- Fonts for one layout ----

// The chosen font, the fonts for the characters it lacks, in the order
// they are asked, and the font that sets the scripts needing shaping when
// the chosen one has no tables to shape them (no bitmap font has).
struct FontSet {
    const Font* main = nullptr;
    std::vector<const Font*> fallbacks;
    const Font* shaper = nullptr;

    bool Shapes(char32_t character) const {
        return shaper != nullptr && !main->HasSubstitutions() && ScriptThatNeedsShaping(character) != nullptr &&
               shaper->Has(character);
    }

    const Font* For(char32_t character) const {
        if (Shapes(character))
            return shaper;
        if (main->Has(character))
            return main;
        for (const Font* fallback : fallbacks) {
            if (fallback->Has(character))
                return fallback;
        }
        return main;
    }

    bool Draws(char32_t character) const {
        return SteersLayout(character) || main->Has(character) || Shapes(character) ||
               std::any_of(fallbacks.begin(), fallbacks.end(), [&](const Font* font) { return font->Has(character); });
    }

    // The font of each character of `line`. A mark stays with the letter it
    // sits on when that letter's font has it, and a character that steers
    // the layout (a joiner) goes with the one before, so that neither
    // breaks a run of one font in two.
    std::vector<const Font*> ForEach(const std::u32string& line) const {
        std::vector<const Font*> fonts;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char32_t character = line[i];
            const Font* before = i > 0 ? fonts.back() : nullptr;
            if (before != nullptr && (SteersLayout(character) || (IsMark(character) && before->Has(character))))
                fonts.push_back(before);
            else
                fonts.push_back(For(character));
        }
        return fonts;
    }
};

const char* const kLayoutFailure = "can't lay out the text: out of memory";
const std::string kTooLong = "the text would scroll over more than " + std::to_string(kMostFrames) +
                             " frames; shorten it or take a larger -step";

// HarfBuzz's own joining, for fonts without tables, takes wrong forms of
// some letters: a line whose joining letters are all drawn by such fonts
// is joined here, into the presentation forms the fonts have, and the
// layout leaves it so. `joined` says whether it was.
std::u32string WithJoinedForms(const std::u32string& line, const FontSet& fonts, bool& joined) {
    joined = false;
    if (!HasJoiningLetters(line))
        return line;
    for (const Font* font : fonts.ForEach(line)) {
        if (font->HasSubstitutions())
            return line;
    }
    std::u32string forms = PresentationForms(line);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (forms[i] == line[i])
            continue;
        const bool ligature = i + 1 < line.size() && forms[i + 1] == 0xFEFF;
        if (!fonts.Draws(forms[i])) {
            forms[i] = line[i];
            if (ligature)
                forms[i + 1] = line[i + 1];
        }
    }
    forms.erase(std::remove(forms.begin(), forms.end(), char32_t{0xFEFF}), forms.end());
    joined = true;
    return forms;
}

bool Shape(const FontSet& fonts, const std::u32string& line, ShapedLine& shaped) {
    bool joined = false;
    const std::u32string forms = WithJoinedForms(line, fonts, joined);
    return ShapeLine(forms, fonts.ForEach(forms), joined, shaped);
}

// ---- Lines ----

std::vector<std::u32string> OwnLines(const std::u32string& text) {
    std::vector<std::u32string> lines(1);
    for (char32_t character : text) {
        if (character == U'\n')
            lines.emplace_back();
        else
            lines.back() += character;
    }
    return lines;
}

std::vector<std::u32string> Words(const std::u32string& line) {
    std::vector<std::u32string> words(1);
    for (char32_t character : line) {
        if (character == U' ' && !words.back().empty())
            words.emplace_back();
        else if (character != U' ')
            words.back() += character;
    }
    if (words.back().empty())
        words.pop_back();
    return words;
}

std::u32string Joined(const std::vector<std::u32string>& words, std::size_t from, std::size_t to) {
    std::u32string line;
    for (std::size_t i = from; i < to; ++i)
        line += (i > from ? U" " : U"") + words[i];
    return line;
}

// Breaks one line at spaces into `count` lines, making the widest as
// narrow as it can be. Bitmap fonts have no kerning, so a line's width is
// its words' widths and a space between each two.
bool Wrap(const std::u32string& text, int count, const FontSet& fonts, std::vector<std::u32string>& wrapped) {
    const std::vector<std::u32string> words = Words(text);
    if (words.size() <= 1) {
        wrapped = {text};
        return true;
    }
    std::vector<std::int64_t> widths;
    ShapedLine shaped;
    for (const std::u32string& word : words) {
        if (!Shape(fonts, word, shaped))
            return false;
        widths.push_back(shaped.advance);
    }
    if (!Shape(fonts, U" ", shaped))
        return false;
    const std::vector<std::size_t> starts = WrapWords(widths, shaped.advance, static_cast<std::size_t>(count));
    wrapped.clear();
    for (std::size_t line = 0; line < starts.size(); ++line)
        wrapped.push_back(Joined(words, starts[line], line + 1 < starts.size() ? starts[line + 1] : words.size()));
    return true;
}

// ---- Layout ----

struct Line {
    ShapedLine shaped;
    int ascent = 0;
    int descent = 0;
};

struct Layout {
    std::vector<Line> lines;
    std::int64_t width = 0;  // of the widest line
    int height = 0;  // of all lines, by the fonts' ascents and descents
    std::vector<const Font*> fonts;  // that set it, the main one first

    bool Fits(const Area& area) const { return width <= area.width && height <= area.height; }
};

// A line stands on the main font's baseline, as tall as its ascent and
// descent; glyphs of other fonts (an emoji, a Cyrillic letter in a Latin
// font) add the rows their ink reaches beyond them. When that makes the
// line taller than `room`, though those glyphs would fit it, they move
// down or up together, as little as puts them in the room the main font
// leaves.
void MeasureLine(const Font& main, int room, Line& line) {
    line.ascent = main.ascent();
    line.descent = main.descent();
    int above = std::numeric_limits<int>::min(), below = std::numeric_limits<int>::min();
    for (const PlacedGlyph& placed : line.shaped.glyphs) {
        if (placed.font != &main && placed.glyph->rows > 0) {
            above = std::max(above, placed.y + placed.glyph->top);
            below = std::max(below, placed.glyph->rows - placed.y - placed.glyph->top);
        }
    }
    if (above == std::numeric_limits<int>::min())
        return;
    line.ascent = std::max(line.ascent, above);
    line.descent = std::max(line.descent, below);
    if (line.ascent + line.descent <= room || above + below > room || main.height() > room)
        return;
    line.ascent = std::clamp(line.ascent, main.ascent(), room - main.descent());
    line.descent = room - line.ascent;
    const int up = std::max(0, below - line.descent) - std::max(0, above - line.ascent);
    for (PlacedGlyph& placed : line.shaped.glyphs) {
        if (placed.font != &main)
            placed.y += up;
    }
}

// Lays out `texts`, one line each, in the room of `area`'s height.
bool MakeLayout(const std::vector<std::u32string>& texts, const FontSet& fonts, int height, Layout& layout) {
    layout = Layout();
    layout.fonts = {fonts.main};
    const int room = height / static_cast<int>(std::max<std::size_t>(1, texts.size()));
    for (const std::u32string& text : texts) {
        Line line;
        if (!Shape(fonts, text, line.shaped))
            return false;
        MeasureLine(*fonts.main, room, line);
        for (const PlacedGlyph& placed : line.shaped.glyphs) {
            if (std::find(layout.fonts.begin(), layout.fonts.end(), placed.font) == layout.fonts.end())
                layout.fonts.push_back(placed.font);
        }
        layout.width = std::max(layout.width, line.shaped.advance);
        layout.height += line.ascent + line.descent;
        layout.lines.push_back(std::move(line));
    }
    return true;
}

// Each line centred in `canvas` by its advance; the block centred down by
// the fonts' ascents and descents.
void DrawLines(const Layout& layout, Bitmap& canvas) {
    int top = (canvas.height - layout.height) / 2;
    for (const Line& line : layout.lines) {
        const int baseline = top + line.ascent;
        const int start = static_cast<int>((canvas.width - line.shaped.advance) / 2);
        for (const PlacedGlyph& placed : line.shaped.glyphs) {
            const Glyph& glyph = *placed.glyph;
            const int left = start + placed.x + glyph.left, rowTop = baseline - placed.y - glyph.top;
            for (int row = 0; row < glyph.rows; ++row)
                for (int column = 0; column < glyph.width; ++column)
                    if (glyph.Lit(row, column))
                        canvas.Set(left + column, rowTop + row);
        }
        top += line.ascent + line.descent;
    }
}

Bitmap Drawn(const Layout& layout, std::int64_t width, int height) {
    Bitmap canvas(static_cast<int>(width), height);
    DrawLines(layout, canvas);
    return canvas;
}

// ---- Choosing the font ----

struct Candidate {
    std::string file;
    std::string name;
    int height;
};

bool Candidates(FontShelf& library, const std::string& font, std::vector<Candidate>& candidates,
                std::string& error) {
    if (font.empty()) {
        for (const CatalogFont& known : FontCatalog()) {
            if (known.role == FontRole::kText && IsInstalled(known))
                candidates.push_back({known.file, known.name, known.height});
        }
        if (candidates.empty())
            error = "no pixel font is installed (install xfonts-base, or name a font file with -font)";
        return !candidates.empty();
    }
    std::string file = font;
    if (const CatalogFont* known = FindCatalogFont(font)) {
        if (!IsInstalled(*known)) {
            error = "the font " + font + " is not installed (it comes with the package " +
                    known->package + ")";
            return false;
        }
        file = known->file;
    } else if (!NamesAFontFile(font)) {
        error = "no font is called " + font + " (gtbmake -fonts lists them)";
        return false;
    }
    std::vector<int> heights;
    if (!library.Heights(file, heights, error))
        return false;
    for (int height : heights)
        candidates.push_back({file, font, height});
    return true;
}

// The characters no font of `fonts` draws, each once, in the order they come.
std::u32string Missing(const std::u32string& text, const FontSet& fonts) {
    std::u32string missing;
    std::unordered_set<char32_t> seen;
    for (char32_t character : text) {
        if (character != U'\n' && seen.insert(character).second && !fonts.Draws(character))
            missing += character;
    }
    return missing;
}

// Whether the main font of `fonts` sets all of `text` alone.
bool MainSetsAll(const std::u32string& text, const FontSet& fonts) {
    return std::all_of(text.begin(), text.end(), [&](char32_t character) {
        return character == U'\n' || SteersLayout(character) || fonts.For(character) == fonts.main;
    });
}

// "5x8", or "5x8 and unifont": the fonts of a layout, for a message.
std::string NamesOf(const std::vector<const Font*>& fonts) {
    std::string names;
    for (std::size_t i = 0; i < fonts.size(); ++i)
        names += (i == 0 ? "" : i + 1 == fonts.size() ? " and " : ", ") + fonts[i]->name();
    return names;
}

struct Choice {
    const Font* font = nullptr;
    Layout layout;
};

// The text's lines: its own, or the one line wrapped into `lines`.
struct LinePlan {
    std::vector<std::u32string> own;
    bool wrap = false;
    std::size_t count = 0;
};

LinePlan PlanLines(const std::u32string& characters, int lines) {
    LinePlan plan;
    plan.own = OwnLines(characters);
    plan.wrap = lines > 1 && plan.own.size() == 1;
    plan.count = plan.wrap ? std::min(static_cast<std::size_t>(lines), std::max<std::size_t>(1, Words(plan.own[0]).size()))
                           : plan.own.size();
    return plan;
}

// Why no font sets the text: characters none has, or lines too many for
// the display even in the layout that needs the fewest rows (`fonts`, the
// fonts that set it).
std::string NoFontReason(const std::u32string& missing, const LinePlan& lines, int rowsNeeded,
                         const std::string& fonts, const TextOptions& options, const Area& area) {
    if (rowsNeeded == 0)
        return "no font has the characters " + DescribeCharacters(missing, kCharactersNamed);
    const std::string room = area.height == kDisplayHeight ? "the display has " + std::to_string(area.height)
                                                           : std::to_string(area.height) + " inside the marquee";
    const std::string need = " need " + std::to_string(rowsNeeded) + " rows " +
                             (options.font.empty() ? "even in " : "in ") + fonts + " (" + room + ")";
    if (lines.wrap)
        return "-lines " + std::to_string(options.lines) + ": " + std::to_string(lines.count) + " lines of the text" +
               need;
    return "the text's " + std::to_string(lines.count) + " lines" + need;
}

// A font asked for by name that lacks some of the text's characters: one
// note naming the fonts that drew them.
void NoteFallbacks(const std::vector<std::u32string>& lines, const FontSet& fonts, std::vector<std::string>& notes) {
    std::u32string lacking;
    std::vector<std::string> drawers;
    std::unordered_set<char32_t> seen;
    for (const std::u32string& line : lines) {
        const std::vector<const Font*> used = fonts.ForEach(line);
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (used[i] == fonts.main || used[i] == fonts.shaper || SteersLayout(line[i]) ||
                !seen.insert(line[i]).second)
                continue;
            lacking += line[i];
            if (std::find(drawers.begin(), drawers.end(), used[i]->name()) == drawers.end())
                drawers.push_back(used[i]->name());
        }
    }
    if (lacking.empty())
        return;
    std::string names;
    for (std::size_t i = 0; i < drawers.size(); ++i)
        names += (i == 0 ? "" : i + 1 == drawers.size() ? " and " : ", ") + drawers[i];
    notes.push_back("has characters that " + fonts.main->name() + " lacks, drawn in " + names + ": " +
                    DescribeCharacters(lacking, kCharactersNamed));
}

// Scripts set in the shaping font: one note naming them and the font.
void NoteShaping(const std::vector<std::u32string>& lines, const FontSet& fonts, std::vector<std::string>& notes) {
    std::vector<std::string> scripts;
    for (const std::u32string& line : lines) {
        for (const char32_t character : line) {
            const char* script = ScriptThatNeedsShaping(character);
            if (fonts.Shapes(character) && std::find(scripts.begin(), scripts.end(), script) == scripts.end())
                scripts.push_back(script);
        }
    }
    if (scripts.empty())
        return;
    std::string names;
    for (std::size_t i = 0; i < scripts.size(); ++i)
        names += (i == 0 ? "" : i + 1 == scripts.size() ? " and " : ", ") + scripts[i];
    notes.push_back("has " + names + ", which " + fonts.main->name() + " cannot shape: set in " +
                    fonts.shaper->name());
}

// The text's words in pages, one line each, as many words a page as fit
// the area: a line of its own starts a page; a word wider than the area
// is a page of its own width.
bool Pages(const LinePlan& lines, const FontSet& fonts, const Area& area, std::int64_t widest,
           std::vector<Bitmap>& pages, std::string& error) {
    std::vector<std::u32string> texts;
    for (const std::u32string& line : lines.own) {
        std::u32string page;
        for (const std::u32string& word : Words(line)) {
            const std::u32string longer = page.empty() ? word : page + U" " + word;
            Layout layout;
            if (!MakeLayout({longer}, fonts, area.height, layout)) {
                error = kLayoutFailure;
                return false;
            }
            if (layout.width <= area.width || page.empty()) {
                page = longer;
                continue;
            }
            texts.push_back(page);
            page = word;
        }
        if (!page.empty())
            texts.push_back(page);
    }
    for (const std::u32string& text : texts) {
        Layout layout;
        if (!MakeLayout({text}, fonts, area.height, layout)) {
            error = kLayoutFailure;
            return false;
        }
        if (layout.width > widest) {
            error = kTooLong;
            return false;
        }
        pages.push_back(Drawn(layout, std::max<std::int64_t>(layout.width, area.width), area.height));
    }
    return true;
}

// The fonts every layout may call on, those installed: the fallbacks and
// the shaping font.
bool OpenHelpers(FontShelf& library, FontSet& helpers, std::string& error) {
    const auto open = [&](const char* name, const Font*& font) {
        const CatalogFont* known = FindCatalogFont(name);
        font = nullptr;
        if (!IsInstalled(*known))
            return true;
        font = library.Open(known->file, known->height, name, error);
        return font != nullptr;
    };
    for (const char* name : kFallbackFonts) {
        const Font* fallback = nullptr;
        if (!open(name, fallback))
            return false;
        if (fallback != nullptr)
            helpers.fallbacks.push_back(fallback);
    }
    return open(kShapingFont, helpers.shaper);
}

}  // namespace

bool LayOutText(const std::string& text, const TextOptions& options, const Area& area, TextUse use,
                std::int64_t widest, TextPieces& pieces, std::string& error) {
    pieces = TextPieces();
    std::u32string characters;
    if (!CheckTextCharacters(text, error) || !CharactersToSet(text, characters, error))
        return false;
    FontShelf& library = FontShelf::Shared();
    const std::unique_lock<std::mutex> oneAtATime = library.Lock();
    std::vector<Candidate> candidates;
    if (!Candidates(library, options.font, candidates, error))
        return false;
    FontSet shared;
    if (!OpenHelpers(library, shared, error))
        return false;

    const LinePlan lines = PlanLines(characters, options.lines);
    Choice fitting, scrolling;
    std::u32string missing;
    int rowsNeeded = 0;
    std::string fontsNeeding;
    // The fewest rows any layout needs, in the smallest fonts that need them.
    const auto needs = [&](int rows, const std::string& fonts) {
        if (rowsNeeded == 0 || rows <= rowsNeeded) {
            rowsNeeded = rows;
            fontsNeeding = fonts;
        }
    };
    // A font asked for by name is taken at any size; the automatic choice
    // goes down only as far as stays legible, and scrolls beyond.
    const int smallest = !options.font.empty() ? 0 : lines.count > 1 ? kSmallestFont : kSmallestOneLineFont;
    for (const Candidate& candidate : candidates) {
        if (candidate.height < smallest && scrolling.font != nullptr)
            break;
        const Font* font = library.Open(candidate.file, candidate.height, candidate.name, error);
        if (font == nullptr)
            return false;
        FontSet fonts = shared;
        fonts.main = font;
        const std::u32string lacking = Missing(characters, fonts);
        if (!lacking.empty()) {
            missing = missing.empty() ? lacking : missing;
            continue;
        }
        // Lines at least as tall as the font's own could not fit the area
        // however the text is wrapped: the wrap is not worth making, unless
        // other fonts' glyphs make the figure a refusal gives.
        const std::size_t rows = lines.count * static_cast<std::size_t>(font->height());
        const bool tooTall = rows > static_cast<std::size_t>(area.height);
        if (tooTall && MainSetsAll(characters, fonts)) {
            needs(static_cast<int>(rows), font->name());
            continue;
        }
        std::vector<std::u32string> texts = lines.own;
        Layout layout;
        if ((lines.wrap && !Wrap(lines.own[0], options.lines, fonts, texts)) ||
            !MakeLayout(texts, fonts, area.height, layout)) {
            error = kLayoutFailure;
            return false;
        }
        if (layout.Fits(area) && candidate.height >= smallest) {
            fitting = {font, std::move(layout)};
            break;
        }
        if (scrolling.font == nullptr && layout.height <= area.height)
            scrolling = {font, std::move(layout)};
        else if (layout.height > area.height)
            needs(layout.height, NamesOf(layout.fonts));
    }
    Choice& chosen = fitting.font != nullptr ? fitting : scrolling;
    if (chosen.font == nullptr) {
        error = NoFontReason(missing, lines, rowsNeeded, fontsNeeding, options, area);
        return false;
    }
    FontSet fonts = shared;
    fonts.main = chosen.font;
    if (!options.font.empty())
        NoteFallbacks(lines.own, fonts, pieces.notes);
    NoteShaping(lines.own, fonts, pieces.notes);
    pieces.fits = fitting.font != nullptr;
    pieces.rightToLeft = ReadsRightToLeft(characters);
    if (pieces.fits)
        pieces.still = Drawn(chosen.layout, area.width, area.height);
    if (use == TextUse::kPages) {
        if (pieces.fits)
            pieces.pages = {pieces.still};
        return pieces.fits || Pages(lines, fonts, area, widest, pieces.pages, error);
    }
    if (pieces.fits && use == TextUse::kStillOrStrip)
        return true;
    // Each character moves the pen at most kLargestAdvance, so the ink ends
    // no more than that short of the advances: a strip certainly too long
    // is refused before it is drawn.
    if (chosen.layout.width - kLargestAdvance > widest) {
        error = kTooLong;
        return false;
    }
    pieces.strip = Drawn(chosen.layout, chosen.layout.width, area.height);
    return true;
}
