// Arabic joined through FriBidi into Unicode's presentation forms, for
// fonts with no shaping tables of their own (every bitmap font): each
// letter in the form its neighbours call for (initial, medial, final,
// isolated), and lam with alef as their ligature; and the direction a
// text reads in.
#ifndef XBM2GTB_ARABIC_H
#define XBM2GTB_ARABIC_H

#include <string>

// Whether `line` holds letters that join (Arabic, Syriac, N'Ko...).
bool HasJoiningLetters(const std::u32string& line);

// `line`, in logical order, with its joining letters in their presentation
// forms: one character for each, a ligature standing in the first of its
// two letters and U+FEFF in the second.
std::u32string PresentationForms(const std::u32string& line);

// Whether `text` reads right to left: its first letter of a strong
// direction (Hebrew, Arabic) does, as Unicode's rule for a paragraph's
// direction says.
bool ReadsRightToLeft(const std::u32string& text);

#endif
