// Reading a whole input (a named file, or standard input for "-") and
// writing standard output, with every failure told as one finished
// sentence ("can't open cat.png: No such file or directory"), for the
// tools that work on whole files.
#ifndef XBM2GTB_FILE_IO_H
#define XBM2GTB_FILE_IO_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include <sys/types.h>

const std::size_t kNoLimit = std::numeric_limits<std::size_t>::max() - 1;

// Fills `bytes` with the content, leaving room for one more byte. Stops
// after `limit` bytes, for a reader that only needs to know there are more.
bool ReadInput(const std::string& path, std::string& bytes, std::string& error,
               std::size_t limit = kNoLimit);

// The same for a named file that must be a regular one: a named pipe would
// wait for a writer and a device might never end, so both are refused at
// once ("can't read fifo: Is a named pipe, not a regular file").
bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& error,
                     std::size_t limit = kNoLimit);

// The same, handing the bytes on in pieces as they are read, for a reader
// that need not hold the whole file; `take` returns false to stop.
bool ReadRegularFileInPieces(const std::string& path, std::size_t limit,
                             const std::function<bool(const char* bytes, std::size_t size)>& take,
                             std::string& error);

// Only the check, for a file that a library opens by its name.
bool CheckRegularFile(const std::string& path, std::string& error);

// The stream's remaining bytes, up to `limit`, into `bytes` (with room for
// one more). False with "can't read NAME: reason" ("Cannot allocate
// memory" when the bytes do not fit in memory); NAME is how messages call
// the stream.
bool ReadStream(std::FILE* file, const std::string& name, std::string& bytes, std::string& error,
                std::size_t limit = kNoLimit);

// Why something that is not a regular file cannot be used as one; null for
// a folder, which strerror(EISDIR) says.
const char* NotRegularReason(mode_t mode);

// How a path is named in messages: "standard input" for "-".
std::string InputName(const std::string& path);

// Writes `bytes` to what is already at `path` (a device, such as
// /dev/null or a serial line), making and truncating nothing. Fails with
// "can't write PATH: reason".
bool WriteToDevice(const std::string& path, const std::string& bytes, std::string& error);

// Writes `text` to standard output and flushes it. A full disk, a closed
// pipe or a file-size limit gives false: "can't write standard output: No
// space left on device".
bool WriteToStandardOutput(const std::string& text, std::string& error);

#endif
