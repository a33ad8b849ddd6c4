// Writes a 48 x 16 picture as XBM text in exactly the layout xbm2gtb reads:
// two #define lines, then the declaration at the start of the next line,
// twelve numbers a line, no comma after the last.
#ifndef XBM2GTB_XBM_WRITER_H
#define XBM2GTB_XBM_WRITER_H

#include <string>

#include "display_file/display_file.h"

std::string XbmText(const PixelBits& pixels, const std::string& name);

// The XBM name for a file: its name without a final ".gtb" or ".xbm", made
// into a C identifier that xbm2gtb's size checks read rightly.
std::string XbmNameFor(const std::string& path);

#endif
