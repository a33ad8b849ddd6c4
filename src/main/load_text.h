// Loads the picture file named on the command line into one text string.
#ifndef XBM2GTB_LOAD_TEXT_H
#define XBM2GTB_LOAD_TEXT_H

#include <string>

// Fills `text` with the whole file, byte for byte, followed by one line feed,
// so that a last line without its own line feed still ends like the others.
// On failure, reports on standard error and returns false.
bool LoadText(const std::string& path, std::string& text);

#endif
