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
#include "text_layout/wrap.h"
#include "utf8/utf8.h"

namespace {

// Unifont draws nearly all of the first plane, its upper part the planes
// above (emoji among them).
const char* const kFallbackFonts[] = {"unifont", "unifont-upper"};

// The smallest font the automatic choice sets a text in without scrolling:
// one line of it stays legible (è from e, ą from q) down to 8 pixels; two
// lines and more down to 6.
const int kSmallestOneLineFont = 8;
const int kSmallestFont = 6;

// How many characters that no font has a message names.
const std::size_t kCharactersNamed = 5;

// ---- Fonts for one layout ----

// The chosen font, and the fonts for the characters it lacks, in the
// order they are asked.
struct FontSet {
    const Font* main = nullptr;
    std::vector<const Font*> fallbacks;

    const Font& For(char32_t character) const {
        if (main->Has(character))
            return *main;
        for (const Font* fallback : fallbacks) {
            if (fallback->Has(character))
                return *fallback;
        }
        return *main;
    }

    bool Draws(char32_t character) const {
        return main->Has(character) ||
               std::any_of(fallbacks.begin(), fallbacks.end(), [&](const Font* font) { return font->Has(character); });
    }
};

// Advances are bounded by the font unit, so a sum of them cannot overflow.
std::int64_t Advance(const FontSet& fonts, const std::u32string& line) {
    std::int64_t advance = 0;
    for (char32_t character : line)
        advance += fonts.For(character).GlyphOf(character).advance;
    return advance;
}

// ---- Lines ----

std::vector<std::u32string> OwnLines(const std::u32string& text) {
    std::vector<std::u32string> lines(1);
    for (char32_t character : text) {
        if (character == U'\n')
            lines.emplace_back();
        else if (character == U'\t')
            lines.back() += U' ';
        else if (character != U'\r')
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
std::vector<std::u32string> Wrap(const std::u32string& text, int count, const FontSet& fonts) {
    const std::vector<std::u32string> words = Words(text);
    std::vector<std::int64_t> widths;
    for (const std::u32string& word : words)
        widths.push_back(Advance(fonts, word));
    if (words.size() <= 1)
        return {text};
    const std::vector<std::size_t> starts = WrapWords(widths, Advance(fonts, U" "), static_cast<std::size_t>(count));
    std::vector<std::u32string> wrapped;
    for (std::size_t line = 0; line < starts.size(); ++line)
        wrapped.push_back(Joined(words, starts[line], line + 1 < starts.size() ? starts[line + 1] : words.size()));
    return wrapped;
}

// ---- Layout ----

struct Line {
    std::u32string text;
    std::int64_t width = 0;
    int ascent = 0;
    int descent = 0;
};

struct Layout {
    std::vector<Line> lines;
    std::int64_t width = 0;  // of the widest line
    int height = 0;  // of all lines, by the fonts' ascents and descents

    bool Fits() const { return width <= kDisplayWidth && height <= kDisplayHeight; }
};

Layout MakeLayout(const std::vector<std::u32string>& texts, const FontSet& fonts) {
    Layout layout;
    for (const std::u32string& text : texts) {
        Line line;
        line.text = text;
        line.width = Advance(fonts, text);
        line.ascent = fonts.main->ascent();
        line.descent = fonts.main->descent();
        for (char32_t character : text) {
            line.ascent = std::max(line.ascent, fonts.For(character).ascent());
            line.descent = std::max(line.descent, fonts.For(character).descent());
        }
        layout.width = std::max(layout.width, line.width);
        layout.height += line.ascent + line.descent;
        layout.lines.push_back(line);
    }
    return layout;
}

// A one-bit drawing surface that drops what falls outside it.
struct Canvas {
    int width;
    int height;
    std::vector<bool> bits;

    Canvas(int width, int height)
        : width(width), height(height), bits(static_cast<std::size_t>(width * height), false) {}

    void Draw(const Glyph& glyph, int x, int y) {  // x, y: the glyph's top-left
        for (int row = 0; row < glyph.rows; ++row)
            for (int column = 0; column < glyph.width; ++column)
                if (glyph.Lit(row, column) && x + column >= 0 && x + column < width && y + row >= 0 &&
                    y + row < height)
                    bits[static_cast<std::size_t>((y + row) * width + x + column)] = true;
    }

    bool Lit(int x, int y) const {
        return x >= 0 && x < width && y >= 0 && y < height &&
               bits[static_cast<std::size_t>(y * width + x)];
    }
};

// Each line centred in `canvas` by its advance; the block centred down by
// the fonts' ascents and descents.
void DrawLines(const Layout& layout, const FontSet& fonts, Canvas& canvas) {
    int top = (canvas.height - layout.height) / 2;
    for (const Line& line : layout.lines) {
        const int baseline = top + line.ascent;
        int pen = static_cast<int>((canvas.width - line.width) / 2);
        for (char32_t character : line.text) {
            const Glyph& glyph = fonts.For(character).GlyphOf(character);
            canvas.Draw(glyph, pen + glyph.left, baseline - glyph.top);
            pen += glyph.advance;
        }
        top += line.ascent + line.descent;
    }
}

PixelBits Window(const Canvas& canvas, int left) {
    PixelBits pixels(kDisplayPixels);
    for (int row = 0; row < kDisplayHeight; ++row)
        for (int column = 0; column < kDisplayWidth; ++column)
            pixels[PixelIndex(row, column)] = canvas.Lit(column - left, row);
    return pixels;
}

// Where the ink of a drawing ends: one past its last lit column.
int InkedWidth(const Canvas& canvas) {
    for (int x = canvas.width; x > 0; --x) {
        for (int y = 0; y < canvas.height; ++y) {
            if (canvas.Lit(x - 1, y))
                return x;
        }
    }
    return 0;
}

// One frame per step, from the text just beyond the right edge to its last
// inked column at the left one: the next pass then starts with one empty
// frame, and only one.
std::vector<Frame> Scroll(const Canvas& strip, const TextOptions& options) {
    const long distance = kDisplayWidth + InkedWidth(strip);
    const std::size_t count = static_cast<std::size_t>((distance + options.step - 1) / options.step);
    const std::vector<std::uint64_t> delays = ScrollDelays(count, options.step, options.speed);
    std::vector<Frame> frames;
    for (std::size_t k = 0; k < count; ++k)
        frames.push_back(Frame{Window(strip, kDisplayWidth - static_cast<int>(k) * options.step), delays[k]});
    return frames;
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

// The characters neither font draws, each once, in the order they come.
std::u32string Missing(const std::u32string& text, const FontSet& fonts) {
    std::u32string missing;
    std::unordered_set<char32_t> seen;
    for (char32_t character : text) {
        if (character != U'\n' && character != U'\r' && character != U'\t' && seen.insert(character).second &&
            !fonts.Draws(character))
            missing += character;
    }
    return missing;
}

struct Choice {
    const Font* font = nullptr;
    Layout layout;
};

}  // namespace

bool SetText(const std::string& text, const TextOptions& options, std::vector<Frame>& frames,
             std::string& error) {
    if (text.size() > kLongestText) {
        error = "the text is " + std::to_string(text.size()) + " bytes long, over the limit of " +
                std::to_string(kLongestText);
        return false;
    }
    std::u32string characters;
    if (!DecodeUtf8(text, characters)) {
        error = "the text is not valid UTF-8";
        return false;
    }
    FontShelf& library = FontShelf::Shared();
    const std::unique_lock<std::mutex> oneAtATime = library.Lock();
    std::vector<Candidate> candidates;
    if (!Candidates(library, options.font, candidates, error))
        return false;
    std::vector<const Font*> fallbacks;
    for (const char* name : kFallbackFonts) {
        const CatalogFont* known = FindCatalogFont(name);
        if (!IsInstalled(*known))
            continue;
        const Font* fallback = library.Open(known->file, known->height, name, error);
        if (fallback == nullptr)
            return false;
        fallbacks.push_back(fallback);
    }

    const std::vector<std::u32string> ownLines = OwnLines(characters);
    Choice fitting, scrolling;
    std::u32string missing;
    const bool wrap = options.lines > 1 && ownLines.size() == 1;
    const std::size_t lineCount =
        wrap ? std::min(static_cast<std::size_t>(options.lines), std::max<std::size_t>(1, Words(ownLines[0]).size()))
             : ownLines.size();
    // A font asked for by name is taken at any size; the automatic choice
    // goes down only as far as stays legible, and scrolls beyond.
    const int smallest = !options.font.empty() ? 0 : lineCount > 1 ? kSmallestFont : kSmallestOneLineFont;
    for (const Candidate& candidate : candidates) {
        if (candidate.height < smallest && scrolling.font != nullptr)
            break;
        const Font* font = library.Open(candidate.file, candidate.height, candidate.name, error);
        if (font == nullptr)
            return false;
        const FontSet fonts{font, fallbacks};
        const std::u32string lacking = Missing(characters, fonts);
        if (!lacking.empty()) {
            missing = missing.empty() ? lacking : missing;
            continue;
        }
        // Lines at least as tall as the font's own could not fit the display
        // however the text is wrapped: the wrap is not worth making.
        if (lineCount * static_cast<std::size_t>(font->height()) > static_cast<std::size_t>(kDisplayHeight))
            continue;
        const std::vector<std::u32string> lines = wrap ? Wrap(ownLines[0], options.lines, fonts) : ownLines;
        Layout layout = MakeLayout(lines, fonts);
        if (layout.Fits() && candidate.height >= smallest) {
            fitting = {font, std::move(layout)};
            break;
        }
        if (scrolling.font == nullptr && layout.height <= kDisplayHeight)
            scrolling = {font, std::move(layout)};
    }
    Choice& chosen = fitting.font != nullptr ? fitting : scrolling;
    if (chosen.font == nullptr) {
        error = !missing.empty() ? "no font has the characters " + DescribeCharacters(missing, kCharactersNamed)
                                 : "the text needs more than 16 rows, even in the smallest font";
        return false;
    }
    const FontSet fonts{chosen.font, fallbacks};
    if (fitting.font != nullptr) {
        Canvas display(kDisplayWidth, kDisplayHeight);
        DrawLines(chosen.layout, fonts, display);
        frames = {Frame{Window(display, 0), kStillDelay}};
        return true;
    }
    // Each character moves the pen at most kLargestAdvance, so the ink ends
    // no more than that short of the advances: a text certainly too long
    // is refused before its strip is drawn, the rest once it is.
    const auto tooLong = [&](std::int64_t width) {
        return (kDisplayWidth + width + options.step - 1) / options.step > static_cast<std::int64_t>(kMaxTextFrames);
    };
    const std::string tooLongError = "the text would scroll over more than " + std::to_string(kMaxTextFrames) +
                                     " frames; shorten it or take a larger -step";
    if (tooLong(chosen.layout.width - kLargestAdvance)) {
        error = tooLongError;
        return false;
    }
    Canvas strip(static_cast<int>(chosen.layout.width), kDisplayHeight);
    DrawLines(chosen.layout, fonts, strip);
    if (tooLong(InkedWidth(strip))) {
        error = tooLongError;
        return false;
    }
    frames = Scroll(strip, options);
    return true;
}
