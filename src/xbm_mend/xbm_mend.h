// Mends the XBM text that common editors and converters write into the form
// xbm2gtb reads, changing only what must change: a text the converter
// already reads is left byte for byte as it is, and whatever comes out of a
// mend is checked with the converter's own reader.
#ifndef XBM2GTB_XBM_MEND_H
#define XBM2GTB_XBM_MEND_H

#include <string>
#include <vector>

struct MendResult {
    enum class Outcome { kUnchanged, kMended, kRefused };
    Outcome outcome = Outcome::kRefused;
    std::string text;                // the mended text, for kMended
    std::vector<std::string> notes;  // what was changed, in the order of the text
    std::string error;               // why it was refused: "NAME: line 3: ..."
};

// `text` is the whole content of the file called `name` in messages. It is
// left as it was; room for one more character spares a copy of it while it
// is checked.
MendResult MendXbm(std::string& text, const std::string& name);

#endif
