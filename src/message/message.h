// The converter's messages: whole lines on standard output or standard
// error through the C library's streams, each flushed as it ends, so that
// what goes to the two streams keeps its order. (C++ streams would cost
// their start-up in every run, a good part of a small conversion.)
#ifndef XBM2GTB_MESSAGE_H
#define XBM2GTB_MESSAGE_H

#include <cstdio>
#include <string>

// Writes `text` and a newline to `stream`, then flushes it. The text is
// written up to its first NUL byte, as a C string would be.
void WriteLine(std::FILE* stream, const std::string& text);

#endif
