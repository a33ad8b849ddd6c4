// Bytes from a file, made safe to echo on a terminal: a control character
// or a byte that is not UTF-8 could move the cursor, change colours or
// retitle the window, and megabytes of text would bury the screen.
#ifndef XBM2GTB_TERMINAL_ESCAPE_H
#define XBM2GTB_TERMINAL_ESCAPE_H

#include <cstddef>
#include <string>

// Whether the standard error or output stream is a terminal.
bool StandardErrorIsATerminal();
bool StandardOutputIsATerminal();

// `text` with control characters (all but line feeds and tabs, unless
// `keepLineBreaks` is false) and bytes that are not valid UTF-8 shown as
// "\x1b", cut after `longest` bytes with a mark that says how many more
// there were.
std::string EscapedForTerminal(const std::string& text, std::size_t longest, bool keepLineBreaks = true);

#endif
