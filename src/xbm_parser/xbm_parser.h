// The XBM reader: turns the text of an XBM (X BitMap) image into a sequence
// of pixel bits, and enforces the display's 48 x 16 size through the image's
// width and height #define lines.
#ifndef XBM2GTB_XBM_PARSER_H
#define XBM2GTB_XBM_PARSER_H

#include <string>

#include "display/display.h"

// Parses `text` (read up to its first NUL byte) and appends 8 bits to `bits`
// for every number of its data array. Returns whether the whole text was
// understood; when it was not, reports on standard error where reading stopped.
// A width other than 48 or a height other than 16 ends the process with
// status 1 from inside the parse.
bool XBMParse(const std::string& text, PixelBits& bits);

#endif
