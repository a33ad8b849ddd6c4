// Breaking a line of words into a given number of lines, the widest as
// narrow as it can be. Works on widths alone, so it knows nothing of fonts.
#ifndef XBM2GTB_WRAP_H
#define XBM2GTB_WRAP_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Where each line starts, as indices into `wordWidths`: min(count, words)
// lines, each of at least one word, a `spaceWidth` between two words of a
// line. Of the ways that make the widest line narrowest, the one whose
// last line starts earliest, and so on back to the first line. Takes time
// in proportion to the words times the lines, times the logarithm of the
// widths.
std::vector<std::size_t> WrapWords(const std::vector<std::int64_t>& wordWidths, std::int64_t spaceWidth,
                                   std::size_t count);

#endif
