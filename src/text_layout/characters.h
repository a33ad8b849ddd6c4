// A text as it is set: the characters to lay out, from the UTF-8 a user
// typed. Composed (NFC), so that a letter and its accent are one character;
// line breaks and tabs as the layout takes them; what draws nothing
// (variation selectors, zero-width spaces, tags) left out, except the
// joiners and direction marks that the layout itself reads; an emoji's
// skin tone left to its base emoji; a keycap as its digit; a flag as its
// two letters, a space between two flags.
#ifndef XBM2GTB_TEXT_CHARACTERS_H
#define XBM2GTB_TEXT_CHARACTERS_H

#include <string>

// Characters that draw nothing but steer the layout: joiners (Arabic's
// joining, emoji sequences) and marks of direction. They take no font.
bool SteersLayout(char32_t character);

// The script of a character that only a font with shaping tables sets
// right, its vowel signs reordered and its conjuncts joined (Devanagari
// and the other Indic scripts, Tibetan, Myanmar, Khmer); null for others.
const char* ScriptThatNeedsShaping(char32_t character);

// How many characters a message names, of those it is about.
const std::size_t kCharactersNamed = 5;

// The characters of `text` to lay out, lines split at "\n". Refuses, with
// a one-line reason: what CheckTextCharacters refuses, and text that would
// show nothing at all.
bool CharactersToSet(const std::string& text, std::u32string& characters, std::string& error);

#endif
