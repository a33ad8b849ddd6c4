#include "file_io/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <sys/stat.h>

namespace {

// A regular file's size, so that the string is allocated once.
std::size_t SizeHint(std::FILE* file) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return static_cast<std::size_t>(status.st_size);
}

bool Fail(ReadProblem& problem, const char* what, int error) {
    problem.what = what;
    problem.reason = std::strerror(error != 0 ? error : EIO);
    return false;
}

}  // namespace

int ReadStream(std::FILE* file, std::string& bytes, std::size_t limit) {
    errno = 0;
    try {
        bytes.reserve(std::min(SizeHint(file), limit) + 1);
        char buffer[1 << 16];
        std::size_t count;
        while (bytes.size() < limit &&
               (count = std::fread(buffer, 1, std::min(sizeof buffer, limit - bytes.size()),
                                   file)) > 0)
            bytes.append(buffer, count);
    } catch (const std::bad_alloc&) {
        return ENOMEM;  // a file larger than memory is an error, not a crash
    }
    if (std::ferror(file) != 0)
        return errno != 0 ? errno : EIO;
    return 0;
}

bool ReadInput(const std::string& path, std::string& bytes, ReadProblem& problem,
               std::size_t limit) {
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return Fail(problem, "open", errno);
    const int error = ReadStream(file, bytes, limit);
    if (!standardInput)
        std::fclose(file);
    return error == 0 || Fail(problem, "read", error);
}

std::string InputName(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

bool WriteToStandardOutput(const std::string& text, std::string& reason) {
    errno = 0;
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return true;
    reason = std::strerror(errno != 0 ? errno : EIO);
    return false;
}
