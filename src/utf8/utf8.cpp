/*
 * Converts between UTF-8 text and code points and answers questions about single characters, each
 * through a GLib Unicode call. DecodeUtf8 splits the text at NUL bytes, since GLib's validation
 * stops there, and the string encoder and DescribeCharacters both build on the one-character
 * EncodeUtf8.
 */
#include "utf8/utf8.h"

#include <algorithm>
#include <cstdio>

#include <glib.h>

bool DecodeUtf8(const std::string& text, std::u32string& characters) {
    characters.clear();
    // GLib takes a NUL byte for the end of a text; in UTF-8 it is U+0000,
    // which the caller may want to name.
    for (std::size_t start = 0; start <= text.size();) {
        // Each piece runs to the next NUL or the end: "a\0" gives the piece "a", then U+0000, then
        // an empty last piece that adds nothing; an empty text yields no characters and true.
        const std::size_t end = std::min(text.find('\0', start), text.size());
        const char* piece = text.data() + start;
        // On failure `characters` still holds what the earlier pieces decoded.
        if (!g_utf8_validate(piece, static_cast<gssize>(end - start), nullptr))
            return false;
        for (const char* at = piece; at < text.data() + end; at = g_utf8_next_char(at))
            characters += static_cast<char32_t>(g_utf8_get_char(at));
        if (end < text.size())
            characters += U'\0';
        start = end + 1;
    }
    return true;
}

std::string EncodeUtf8(char32_t character) {
    // Six bytes is the most g_unichar_to_utf8 writes; it writes no terminating NUL, hence the
    // explicit length.
    char bytes[6];
    const gint length = g_unichar_to_utf8(static_cast<gunichar>(character), bytes);
    return std::string(bytes, static_cast<std::size_t>(length));
}

std::string EncodeUtf8(const std::u32string& characters) {
    std::string text;
    for (char32_t character : characters)
        text += EncodeUtf8(character);
    return text;
}

std::string ComposedUtf8(const std::string& text) {
    gchar* composed = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC);
    // GLib returns null for invalid UTF-8, and the text then comes back unchanged.
    if (composed == nullptr)
        return text;
    std::string result(composed);
    g_free(composed);
    return result;
}

bool IsControl(char32_t character) {
    return g_unichar_type(static_cast<gunichar>(character)) == G_UNICODE_CONTROL;
}

bool IsUnassigned(char32_t character) {
    return g_unichar_type(static_cast<gunichar>(character)) == G_UNICODE_UNASSIGNED;
}

bool IsMark(char32_t character) {
    return g_unichar_ismark(static_cast<gunichar>(character));
}

bool IsWordCharacter(char32_t character) {
    const gunichar c = static_cast<gunichar>(character);
    return g_unichar_isalnum(c) || g_unichar_ismark(c);
}

char32_t LowerCase(char32_t character) {
    return static_cast<char32_t>(g_unichar_tolower(static_cast<gunichar>(character)));
}

std::string DescribeCharacters(const std::u32string& characters, std::size_t shown) {
    std::string text;
    for (std::size_t i = 0; i < characters.size() && i < shown; ++i) {
        char code[16];
        // At least four hex digits, more when needed: U+0007, U+1F600.
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(characters[i]));
        text += (text.empty() ? "" : ", ") + std::string(code);
        // Non-printable characters, controls among them, are shown by their code alone.
        if (g_unichar_isprint(static_cast<gunichar>(characters[i])))
            text += " \"" + EncodeUtf8(characters[i]) + "\"";
    }
    if (characters.size() > shown)
        text += " and " + std::to_string(characters.size() - shown) + " more";
    return text;
}
