// Writes a 48 x 16 picture as XBM text in exactly the layout xbm2gtb reads:
// two #define lines, then the declaration at the start of the next line,
// twelve numbers a line, no comma after the last.
#ifndef XBM2GTB_XBM_WRITER_H
#define XBM2GTB_XBM_WRITER_H

#include <string>

#include "display/display.h"

std::string XbmText(const PixelBits& pixels, const std::string& name);

#endif
