#include "text_layout/characters.h"

#include <algorithm>
#include <iterator>

#include "text_layout/text_layout.h"
#include "utf8/utf8.h"

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Unicode's Default_Ignorable_Code_Point: characters that show nothing of
// their own when a font has no glyph for them.
const Range kDefaultIgnorable[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool In(const Range* begin, const Range* end, char32_t character) {
    return std::any_of(begin, end, [&](const Range& range) {
        return character >= range.first && character <= range.last;
    });
}

bool IsDefaultIgnorable(char32_t character) {
    return In(std::begin(kDefaultIgnorable), std::end(kDefaultIgnorable), character);
}

// Fitzpatrick's skin tones, which follow an emoji: drawn without, the
// emoji is its base.
bool IsSkinTone(char32_t character) {
    return character >= 0x1F3FB && character <= 0x1F3FF;
}

// A flag is two regional indicators, one for each letter of its country's
// code: "🇫🇷" reads "FR".
bool IsRegionalIndicator(char32_t character) {
    return character >= 0x1F1E6 && character <= 0x1F1FF;
}

// U+20E3 COMBINING ENCLOSING KEYCAP: what follows a digit, # or * in "1️⃣".
// No pixel font draws the keycap round the digit, so the digit stands alone.
bool IsKeycap(char32_t character) {
    return character == 0x20E3;
}

// Scripts whose letters a font must shape: the blocks of each, its
// extensions included.
struct ScriptBlock {
    Range range;
    const char* name;
};

const ScriptBlock kShapedScripts[] = {
    {{0x0900, 0x097F}, "Devanagari"}, {{0x0980, 0x09FF}, "Bengali"},    {{0x0A00, 0x0A7F}, "Gurmukhi"},
    {{0x0A80, 0x0AFF}, "Gujarati"},   {{0x0B00, 0x0B7F}, "Oriya"},      {{0x0B80, 0x0BFF}, "Tamil"},
    {{0x0C00, 0x0C7F}, "Telugu"},     {{0x0C80, 0x0CFF}, "Kannada"},    {{0x0D00, 0x0D7F}, "Malayalam"},
    {{0x0D80, 0x0DFF}, "Sinhala"},    {{0x0F00, 0x0FFF}, "Tibetan"},    {{0x1000, 0x109F}, "Myanmar"},
    {{0x1780, 0x17FF}, "Khmer"},      {{0x19E0, 0x19FF}, "Khmer"},      {{0x1CD0, 0x1CFF}, "Devanagari"},
    {{0xA8E0, 0xA8FF}, "Devanagari"}, {{0xA9E0, 0xA9FF}, "Myanmar"},    {{0xAA60, 0xAA7F}, "Myanmar"},
    {{0x11B00, 0x11B5F}, "Devanagari"},
};

// A carriage return alone (old Macs' line end) and Unicode's separators of
// lines and of paragraphs break a line too.
bool BreaksLine(char32_t character) {
    return character == U'\n' || character == U'\r' || character == 0x2028 || character == 0x2029;
}

bool ShowsSomething(const std::u32string& characters) {
    return std::any_of(characters.begin(), characters.end(), [](char32_t character) {
        return character != U' ' && character != U'\n' && !SteersLayout(character);
    });
}

}  // namespace

const char* ScriptThatNeedsShaping(char32_t character) {
    for (const ScriptBlock& block : kShapedScripts) {
        if (character >= block.range.first && character <= block.range.last)
            return block.name;
    }
    return nullptr;
}

bool SteersLayout(char32_t character) {
    return character == 0x200C || character == 0x200D ||  // joiners
           character == 0x200E || character == 0x200F || character == 0x061C ||  // marks of direction
           (character >= 0x202A && character <= 0x202E) || (character >= 0x2066 && character <= 0x2069);
}

bool CheckTextCharacters(const std::string& text, std::string& error) {
    if (text.size() > kLongestText) {
        error = "the text is " + std::to_string(text.size()) + " bytes long, over the limit of " +
                std::to_string(kLongestText);
        return false;
    }
    std::u32string typed;
    if (!DecodeUtf8(text, typed)) {
        error = "the text is not valid UTF-8";
        return false;
    }
    std::u32string unassigned;
    for (const char32_t character : typed) {
        if (IsControl(character) && character != U'\n' && character != U'\r' && character != U'\t') {
            error = "the text holds the control character " + DescribeCharacters(std::u32string(1, character), 1) +
                    " (only line breaks and tabs are taken)";
            return false;
        }
        if (IsUnassigned(character) && unassigned.find(character) == std::u32string::npos)
            unassigned += character;
    }
    if (!unassigned.empty()) {
        error = "the text holds " + std::string(unassigned.size() == 1 ? "a code point" : "code points") +
                " that Unicode does not assign: " + DescribeCharacters(unassigned, kCharactersNamed);
        return false;
    }
    return true;
}

bool CharactersToSet(const std::string& text, std::u32string& characters, std::string& error) {
    std::u32string typed;
    if (!CheckTextCharacters(text, error))
        return false;
    DecodeUtf8(ComposedUtf8(text), typed);
    characters.clear();
    std::size_t indicators = 0;  // regional indicators in a row: a flag each two
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char32_t character = typed[i];
        const bool crlf = character == U'\r' && i + 1 < typed.size() && typed[i + 1] == U'\n';
        if (crlf || IsSkinTone(character) || IsKeycap(character) ||
            (IsDefaultIgnorable(character) && !SteersLayout(character)))
            continue;
        indicators = IsRegionalIndicator(character) ? indicators + 1 : 0;
        if (indicators > 1 && indicators % 2 == 1)
            characters += U' ';  // between two flags
        if (BreaksLine(character))
            characters += U'\n';
        else if (character == U'\t')
            characters += U' ';
        else if (IsRegionalIndicator(character))
            characters += static_cast<char32_t>(U'A' + (character - 0x1F1E6));
        else
            characters += character;
    }
    if (!ShowsSomething(characters)) {
        error = "nothing to show: use a pause for a dark display";
        return false;
    }
    return true;
}
