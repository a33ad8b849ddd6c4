// A drawing written as text, as shows and the gallery write it: 16 rows of
// 48 characters, # for a lit pixel and . for a dark one.
#ifndef XBM2GTB_DRAWING_TEXT_H
#define XBM2GTB_DRAWING_TEXT_H

#include <string>
#include <vector>

#include "display/display.h"

// The drawing of `rows`; false with a sentence when they are not 16 rows
// of 48 # and . ("row 3 of the drawing is ...").
bool DrawingFromRows(const std::vector<std::string>& rows, PixelBits& pixels, std::string& error);

// The same from a text, one row a line; white space around the rows and
// empty lines before and after them are no part of it.
bool DrawingFromText(const std::string& text, PixelBits& pixels, std::string& error);

#endif
