#include "main/load_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io/file_io.h"
#include "message/message.h"

namespace {

// A regular file, opened without waiting: a named pipe with no writer, a
// device that never ends, a socket or a folder is no picture to read.
std::FILE* OpenPicture(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status;
    std::FILE* file = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr)
        close(fd);
    return file;
}

}  // namespace

bool LoadText(const std::string& path, std::string& text) {
    std::FILE* file = OpenPicture(path);
    if (file == nullptr) {
        WriteLine(stderr, "Error, can't open file: " + path);
        return false;
    }
    // "Error, can't read file: PATH: reason". A file known to be too large
    // is refused before it is read.
    const std::string shown = "file: " + path;
    const std::string tooLarge = "can't read " + shown + ": " + std::strerror(EFBIG);
    struct stat status;
    std::string error;
    if (fstat(fileno(file), &status) == 0 && static_cast<std::size_t>(status.st_size) > kLargestText)
        error = tooLarge;
    else if (ReadStream(file, shown, text, error, kLargestText + 1) && text.size() > kLargestText)
        error = tooLarge;
    std::fclose(file);
    if (error.empty()) {
        try {
            text += '\n';
        } catch (const std::bad_alloc&) {
            error = "can't read " + shown + ": " + std::strerror(ENOMEM);
        }
    }
    if (!error.empty()) {
        WriteLine(stderr, "Error, " + error);
        return false;
    }
    return true;
}
