// The name of a text's display files, in a library of its own (text_naming),
// as it needs the UTF-8 unit and the programs that only read display files
// do not.
#ifndef XBM2GTB_TEXT_STEM_H
#define XBM2GTB_TEXT_STEM_H

#include <string>

// Lower case, each run of characters other than letters and digits made one
// "-", whole words up to 32 characters (a longer first word is cut); "text"
// when nothing is left.
std::string TextFileStem(const std::string& text);

#endif
