#include "main/load_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include <sys/stat.h>

namespace {

// The size of a regular file, so that the text is allocated once; other
// files (pipes, devices) simply grow as they are read.
std::size_t SizeHint(std::FILE* file) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return static_cast<std::size_t>(status.st_size);
}

void ReadAll(std::FILE* file, std::string& text) {
    text.reserve(SizeHint(file) + 1);
    char buffer[1 << 16];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
}

}  // namespace

bool LoadText(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::cerr << "Error, can't open file: " << path << std::endl;
        return false;
    }
    errno = 0;
    int error = 0;
    try {
        ReadAll(file, text);
        error = std::ferror(file) == 0 ? 0 : errno != 0 ? errno : EIO;
        text += '\n';
    } catch (const std::bad_alloc&) {
        error = ENOMEM;  // a file larger than memory is an error, not a crash
    }
    std::fclose(file);
    if (error != 0) {
        std::cerr << "Error, can't read file: " << path << ": "
                  << std::strerror(error) << std::endl;
        return false;
    }
    return true;
}
