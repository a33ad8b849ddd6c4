// Asks the converter's own XBM reader whether it would convert a text, so
// that what the mender leaves alone and what it writes are judged by the
// very code that will read them.
#ifndef XBM2GTB_CONVERTER_CHECK_H
#define XBM2GTB_CONVERTER_CHECK_H

#include <string>

enum class ConverterVerdict {
    kAccepted,
    kWrongSize,        // a width other than 48 or a height other than 16
    kUnreadable,       // the reader stops before the end
    kWrongPixelCount,  // not 768 pixels
    kCheckFailed,      // the check itself could not run
};

// Judges a file holding exactly `bytes`, with the converter's own reader
// told to stay quiet and to stop, rather than end the process, at a wrong
// size. The line feed that loading adds is appended for the reading and
// taken off after; it needs no copy when `bytes` has room for one more.
ConverterVerdict CheckWithConverter(std::string& bytes);

#endif
