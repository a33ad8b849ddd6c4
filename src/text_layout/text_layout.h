// Sets text in bitmap fonts, for the display or an effect: centred when it
// fits, as a strip to scroll when it does not, or in pages. Lines are
// shaped by libraqm (every script, in its direction) and laid out from the
// fonts' advances, ascents and descents, never from the ink, so that words
// stand on one baseline.
#ifndef XBM2GTB_TEXT_LAYOUT_H
#define XBM2GTB_TEXT_LAYOUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "display/bitmap.h"

struct TextOptions {
    std::string font;  // a catalog name or a font file; empty to choose
    int lines = 0;     // lines to wrap the text into; 0 keeps its own
};

// A longer text could not be shown within an item's 10,000 frames in any
// font (at most two lines of 4-pixel-wide characters, 48 pixels a frame),
// so it is refused before it is laid out.
const std::size_t kLongestText = 1u << 20;

// Whether `text` can be set at all: no longer than kLongestText, UTF-8,
// no control characters but line breaks and tabs, and no code point that
// Unicode leaves unassigned (no font draws it but as a box of its code).
// False with the sentence every program gives ("the text holds the
// control character U+0000 ...").
bool CheckTextCharacters(const std::string& text, std::string& error);

// What a text is wanted for: standing still when it fits and scrolling as
// a strip when not; a strip to scroll across in any case; or pages that an
// effect shows in turn.
enum class TextUse { kStillOrStrip, kStrip, kPages };

// A text laid out in an area of the display (all of it, or inside the
// marquee's border).
struct TextPieces {
    bool fits = false;   // it stands on the area unscrolled, in a font that reads
    Bitmap still;        // when it fits: the area, the text centred on it
    Bitmap strip;        // its lines at their full width, as high as the area
    // Pages: the still, or, when the text does not fit, its words one line a
    // page, as many as fit the area's width (a wider word alone).
    std::vector<Bitmap> pages;
    bool rightToLeft = false;  // its first letter of a direction reads so
    // Words to the user, each said of the text: a font asked for that
    // lacks characters another font drew.
    std::vector<std::string> notes;
};

// Lays out `text`, UTF-8 with "\n" starting a new line, for `use`: in the
// tallest font in which it fits the area (or the one asked for), or, when
// none does, the tallest in which its lines fit the area's height. A strip
// or page wider than `widest` pixels is refused as too long to scroll. On
// failure (a font that cannot be opened, characters no font has, text
// that fits no font at all), returns false with a one-line reason.
bool LayOutText(const std::string& text, const TextOptions& options, const Area& area, TextUse use,
                std::int64_t widest, TextPieces& pieces, std::string& error);

#endif
