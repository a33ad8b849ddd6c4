// Mends the XBM text that common editors and converters write into the form
// xbm2gtb reads, changing only what must change: a text the converter
// already reads is left byte for byte as it is, and whatever comes out of a
// mend is checked with the converter's own reader.
#ifndef XBM2GTB_XBM_MEND_H
#define XBM2GTB_XBM_MEND_H

#include <string>
#include <vector>

// What mending made of a text: nothing to change, or the mended text and
// what was changed.
struct Mended {
    bool changed = false;
    std::string text;                // the mended text, when changed
    std::vector<std::string> notes;  // what was changed, in the order of the text
};

// `text` is the whole content of the file called `name` in messages. It is
// left as it was; room for one more character spares a copy of it while it
// is checked. False with "NAME: line 3: ..." for what can't be mended
// without guessing.
bool MendXbm(std::string& text, const std::string& name, Mended& mended, std::string& error);

#endif
