#include "naming/text_stem.h"

#include <vector>

#include "utf8/utf8.h"

std::string TextFileStem(const std::string& text) {
    const std::size_t kMaxLength = 32;
    std::u32string characters;
    if (!DecodeUtf8(text, characters))
        characters.clear();
    // The runs of letters and digits, in lower case.
    std::vector<std::u32string> words(1);
    for (char32_t character : characters) {
        if (!IsWordCharacter(character)) {
            if (!words.back().empty())
                words.emplace_back();
            continue;
        }
        words.back() += LowerCase(character);
    }
    // Whole words while they fit; a first word longer than that is cut.
    std::u32string stem;
    for (const std::u32string& word : words) {
        if (word.empty())
            continue;
        const std::size_t length = stem.size() + (stem.empty() ? 0 : 1) + word.size();
        if (length > kMaxLength) {
            if (stem.empty())
                stem = word.substr(0, kMaxLength);
            break;
        }
        stem += (stem.empty() ? U"" : U"-") + word;
    }
    return stem.empty() ? "text" : EncodeUtf8(stem);
}
