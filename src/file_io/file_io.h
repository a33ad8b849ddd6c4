// Reading a whole input (a named file, or standard input for "-") and
// writing standard output with every failure reported, for the tools that
// work on whole texts.
#ifndef XBM2GTB_FILE_IO_H
#define XBM2GTB_FILE_IO_H

#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>

struct ReadProblem {
    const char* what = "read";  // "open" or "read": what could not be done
    std::string reason;         // "No such file or directory", ...
};

// Fills `bytes` with the content, leaving room for one more byte. Stops
// after `limit` bytes, for a reader that only needs to know there are more.
// Returns false, with `problem` set, when the file cannot be opened or read.
bool ReadInput(const std::string& path, std::string& bytes, ReadProblem& problem,
               std::size_t limit = std::numeric_limits<std::size_t>::max() - 1);

// The stream's remaining bytes, up to `limit`, into `bytes` (with room for
// one more). Returns 0, or the reason it could not read: an errno value,
// ENOMEM when the bytes do not fit in memory.
int ReadStream(std::FILE* file, std::string& bytes,
               std::size_t limit = std::numeric_limits<std::size_t>::max() - 1);

// How a path is named in messages: "standard input" for "-".
std::string InputName(const std::string& path);

// Writes `text` to standard output and flushes it. A full disk, a closed
// pipe or a file-size limit gives false with the reason ("No space left on
// device"); the caller says it, since only it knows its name.
bool WriteToStandardOutput(const std::string& text, std::string& reason);

#endif
