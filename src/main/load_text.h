// Loads the picture file named on the command line into one text string.
#ifndef XBM2GTB_LOAD_TEXT_H
#define XBM2GTB_LOAD_TEXT_H

#include <cstddef>
#include <string>

// The largest picture text read: far above any real picture (a 16384 x
// 16384 XBM is about 200 MB of text), and far below what would take the
// machine's memory.
const std::size_t kLargestText = std::size_t{1} << 30;

// Fills `text` with the whole file, byte for byte, followed by one line feed,
// so that a last line without its own line feed still ends like the others.
// Only a regular file of at most kLargestText bytes is read. On failure,
// reports on standard error and returns false.
bool LoadText(const std::string& path, std::string& text);

#endif
