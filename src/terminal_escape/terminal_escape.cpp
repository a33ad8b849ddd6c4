/*
 * Renders arbitrary bytes for a terminal by walking them one UTF-8 character at a time.
 * CharacterLength decides whether the bytes at a position form a valid character, and IsControl
 * whether that character is a control. Invalid bytes and controls become \xNN escapes, and every
 * other character is copied as it is. Output stops once `longest` input bytes are consumed,
 * followed by a count of the rest. The isatty wrappers let callers ask whether stderr or stdout is
 * a terminal.
 */
#include "terminal_escape/terminal_escape.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {

std::string Escaped(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    return text;
}

// The length of the UTF-8 character at `at`, or 0 when the bytes there are
// not one (a stray continuation byte, an overlong form, a surrogate).
std::size_t CharacterLength(const std::string& text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // Lead byte patterns: 0xxxxxxx is 1 byte, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4. A
    // continuation byte 10xxxxxx, or 0xf8 and above, gives 0.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    // The mask 0x7f >> length keeps the lead's payload bits: 0x1f for two bytes, 0x0f for three,
    // 0x07 for four.
    unsigned long code = length == 1 ? lead : lead & (0x7fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        // Every following byte must be 10xxxxxx, or the character is invalid.
        if ((next >> 6) != 2)
            return 0;
        code = code << 6 | (next & 0x3fu);
    }
    static const unsigned long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Values under the smallest for their length are overlong: C0 80 decodes to 0, below 0x80, so
    // it is rejected.
    if (code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

bool IsControl(const std::string& text, std::size_t at, std::size_t length, bool keepLineBreaks) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (length == 1)
        return (byte < 0x20 && !(keepLineBreaks && (byte == '\n' || byte == '\t'))) || byte == 0x7f;
    // U+0080 to U+009F, the C1 controls, which some terminals obey.
    return length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0;
}

}  // namespace

bool StandardErrorIsATerminal() {
    // isatty returns 1 only for a terminal, so any error reads as not a terminal.
    return isatty(STDERR_FILENO) == 1;
}

bool StandardOutputIsATerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

std::string EscapedForTerminal(const std::string& text, std::size_t longest, bool keepLineBreaks) {
    std::string shown;
    std::size_t at = 0;
    // The limit is checked only before each character, so a multibyte character that starts before
    // `longest` is kept whole. With longest 5 and a 4-byte character at 4, `at` ends at 8.
    while (at < text.size() && at < longest) {
        const std::size_t length = CharacterLength(text, at);
        if (length == 0 || IsControl(text, at, length, keepLineBreaks)) {
            // An invalid sequence escapes just its first byte and steps one, so the next byte is
            // examined again as a possible lead.
            for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i)
                shown += Escaped(static_cast<unsigned char>(text[at + i]));
            at += std::max<std::size_t>(length, 1);
        } else {
            shown.append(text, at, length);
            at += length;
        }
    }
    if (at < text.size())
        shown += " [... " + std::to_string(text.size() - at) + " more bytes not shown]";
    return shown;
}
