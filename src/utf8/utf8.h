// UTF-8 text as the tools take it (a text to set, a file's name made from
// it), through GLib's Unicode functions.
#ifndef XBM2GTB_UTF8_H
#define XBM2GTB_UTF8_H

#include <cstddef>
#include <string>

// The characters of `text`; false when it is not valid UTF-8 (overlong
// forms, surrogates and NUL bytes included).
bool DecodeUtf8(const std::string& text, std::u32string& characters);

std::string EncodeUtf8(char32_t character);
std::string EncodeUtf8(const std::u32string& characters);

// `text`, valid UTF-8, in Unicode's composed form (NFC): "e" and U+0301
// become "é".
std::string ComposedUtf8(const std::string& text);

// Unicode's general categories of a character that a text's layout asks.
bool IsControl(char32_t character);  // Cc: U+0000 to U+001F, U+007F to U+009F
bool IsMark(char32_t character);     // Mn, Mc, Me: what combines with the letter before
bool IsUnassigned(char32_t character);  // Cn: no character yet, or a noncharacter

// Letters, digits, and the marks that combine with them ("e" and U+0301).
bool IsWordCharacter(char32_t character);
char32_t LowerCase(char32_t character);

// Characters named for a message: U+1F600 "😀", U+0007 (control characters
// by their code only), at most `shown` of them, then how many more.
std::string DescribeCharacters(const std::u32string& characters, std::size_t shown);

#endif
