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

// Judges a file holding exactly `bytes`. The reader ends the process on a
// wrong size, so it runs in a child process, which sees `bytes` without a
// copy; the line feed that loading adds is appended there only, and goes
// without a copy when `bytes` has room for one more character.
ConverterVerdict CheckWithConverter(std::string& bytes);

#endif
