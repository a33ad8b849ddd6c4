/*
 * Wraps FriBidi for Arabic-style joining and paragraph direction. Each function copies the
 * u32string into FriBidiChar arrays first, because FriBidi works on its own types.
 * PresentationForms runs FriBidi's steps in order, each feeding the next: bidi types, brackets,
 * embedding levels, joining types, joining, then shaping.
 */
#include "text_layout/arabic.h"

#include <vector>

#include <fribidi.h>

bool HasJoiningLetters(const std::u32string& line) {
    for (const char32_t character : line) {
        // Only dual-joining (D) and right-joining (R) letters count; transparent marks alone do
        // not.
        if (FRIBIDI_IS_JOINING_TYPE_D(fribidi_get_joining_type(character)) ||
            FRIBIDI_IS_JOINING_TYPE_R(fribidi_get_joining_type(character)))
            return true;
    }
    return false;
}

std::u32string PresentationForms(const std::u32string& line) {
    const auto length = static_cast<FriBidiStrIndex>(line.size());
    std::vector<FriBidiChar> text(line.begin(), line.end());
    std::vector<FriBidiCharType> types(line.size());
    std::vector<FriBidiBracketType> brackets(line.size());
    std::vector<FriBidiLevel> levels(line.size());
    std::vector<FriBidiArabicProp> joining(line.size());
    fribidi_get_bidi_types(text.data(), length, types.data());
    fribidi_get_bracket_types(text.data(), length, types.data(), brackets.data());
    // FRIBIDI_PAR_ON lets FriBidi take the direction from the text itself; the levels are needed
    // by fribidi_join_arabic.
    FriBidiParType direction = FRIBIDI_PAR_ON;
    // A result of 0 means the levels could not be computed, so the line comes back unshaped.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()) == 0)
        return line;
    fribidi_get_joining_types(text.data(), length, joining.data());
    fribidi_join_arabic(types.data(), length, levels.data(), joining.data());
    // Shaping rewrites `text` in place, so the result has as many characters as `line`.
    fribidi_shape_arabic(FRIBIDI_FLAGS_ARABIC, levels.data(), length, joining.data(), text.data());
    return std::u32string(text.begin(), text.end());
}

bool ReadsRightToLeft(const std::u32string& text) {
    const auto length = static_cast<FriBidiStrIndex>(text.size());
    const std::vector<FriBidiChar> characters(text.begin(), text.end());
    std::vector<FriBidiCharType> types(text.size());
    fribidi_get_bidi_types(characters.data(), length, types.data());
    // Any direction other than RTL gives false.
    return fribidi_get_par_direction(types.data(), length) == FRIBIDI_PAR_RTL;
}
