/*
 * Reads whole inputs and writes outputs over POSIX calls, turning every failure into one message
 * through Fail. OpenRegular guards the readers of named files: it opens without blocking and
 * returns a descriptor only for a regular file. ReadRegularFile wraps that descriptor in a stream
 * for ReadStream, ReadRegularFileInPieces reads it directly, and CheckRegularFile only closes it.
 * ReadStream fills the string in 64 KiB reads up to the limit, and ReadInput feeds it standard
 * input or a file it opens itself. The writers open an existing path without creating it, or flush
 * standard output.
 */
#include "file_io/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A regular file's size, so that the string is allocated once.
std::size_t SizeHint(std::FILE* file) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return static_cast<std::size_t>(status.st_size);
}

// Filling a large string page by page costs a fault per 4 KiB, which on a
// big picture takes as long as reading it; large pages cut that 500-fold.
// Only a hint: where the kernel has none, nothing changes.
void AskForLargePages(std::string& bytes) {
    const std::uintptr_t kLargePage = 2u << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
    // With 2 MiB pages, first rounds the buffer's start up to a page boundary and last rounds its
    // end down, so only whole large pages inside the reservation are advised: start 0x1F0000 with
    // capacity 0x500000 gives 0x200000 to 0x600000, 4 MiB; a buffer under one large page gives
    // last <= first and no call.
    const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (start + bytes.capacity()) & ~(kLargePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

bool Fail(std::string& error, const char* what, const std::string& path, int code) {
    // A zero code, left when errno was never set, is reported as EIO so the message still ends
    // with a reason.
    error = std::string("can't ") + what + " " + InputName(path) + ": " + std::strerror(code != 0 ? code : EIO);
    return false;
}

// Opens without waiting (a named pipe with no writer would block) and
// refuses what is not a regular file.
int OpenRegular(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        Fail(error, "open", path, errno);
        return -1;
    }
    struct stat status;
    const bool known = fstat(fd, &status) == 0;
    if (known && S_ISREG(status.st_mode))
        return fd;
    // When fstat itself failed, errno still holds its reason; a folder gets a null reason and is
    // worded through strerror(EISDIR).
    const char* reason = known ? NotRegularReason(status.st_mode) : std::strerror(errno);
    if (reason == nullptr)
        Fail(error, "read", path, EISDIR);
    else
        error = "can't read " + path + ": " + reason;
    // Every refusal closes the descriptor and returns -1, so a caller owns fd only when it is
    // non-negative.
    close(fd);
    return -1;
}

}  // namespace

bool ReadStream(std::FILE* file, const std::string& name, std::string& bytes, std::string& error,
                std::size_t limit) {
    // Cleared so that a stream error that leaves errno untouched is reported as EIO by Fail rather
    // than with a stale reason.
    errno = 0;
    try {
        // SizeHint is 0 for pipes and standard input, which then grow as they are read; kNoLimit
        // sits one below the largest size_t, so the +1 cannot overflow.
        bytes.reserve(std::min(SizeHint(file), limit) + 1);
        AskForLargePages(bytes);
        char buffer[1 << 16];
        std::size_t count;
        // Each read asks for no more than what remains under limit, so bytes never exceeds limit;
        // the loop ends at the limit, at end of file or on an error.
        while (bytes.size() < limit &&
               (count = std::fread(buffer, 1, std::min(sizeof buffer, limit - bytes.size()),
                                   file)) > 0)
            bytes.append(buffer, count);
    } catch (const std::bad_alloc&) {
        return Fail(error, "read", name, ENOMEM);  // a file larger than memory is an error, not a crash
    }
    // End of file and an error both end the loop with fread returning 0; only ferror tells them
    // apart.
    return std::ferror(file) == 0 || Fail(error, "read", name, errno);
}

bool ReadInput(const std::string& path, std::string& bytes, std::string& error, std::size_t limit) {
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return Fail(error, "open", path, errno);
    const bool read = ReadStream(file, path, bytes, error, limit);
    // Standard input stays open for the rest of the program.
    if (!standardInput)
        std::fclose(file);
    return read;
}

bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& error,
                     std::size_t limit) {
    const int fd = OpenRegular(path, error);
    if (fd < 0)
        return false;
    // Once fdopen succeeds, fclose closes fd with the stream, so fd is closed by hand only when
    // fdopen fails.
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return Fail(error, "read", path, errno);
    }
    const bool read = ReadStream(file, path, bytes, error, limit);
    std::fclose(file);
    return read;
}

bool ReadRegularFileInPieces(const std::string& path, std::size_t limit,
                             const std::function<bool(const char* bytes, std::size_t size)>& take,
                             std::string& error) {
    const int fd = OpenRegular(path, error);
    if (fd < 0)
        return false;
    char piece[1 << 16];
    std::size_t done = 0;
    int code = 0;
    while (done < limit) {
        // Each read is capped by what remains of limit; EINTR retries, a count of 0 is end of file
        // and success, and a negative count keeps errno for the message.
        const ssize_t count = read(fd, piece, std::min(sizeof piece, limit - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            code = count < 0 ? errno : 0;
            break;
        }
        done += static_cast<std::size_t>(count);
        // take returning false stops early without an error.
        if (!take(piece, static_cast<std::size_t>(count)))
            break;
    }
    close(fd);
    return code == 0 || Fail(error, "read", path, code);
}

bool CheckRegularFile(const std::string& path, std::string& error) {
    const int fd = OpenRegular(path, error);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

const char* NotRegularReason(mode_t mode) {
    if (S_ISDIR(mode))
        return nullptr;
    if (S_ISFIFO(mode))
        return "Is a named pipe, not a regular file";
    if (S_ISSOCK(mode))
        return "Is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "Is a device, not a regular file";
    return "Not a regular file";
}

std::string InputName(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

bool WriteToDevice(const std::string& path, const std::string& bytes, std::string& error) {
    // Without O_CREAT or O_TRUNC, a missing path fails instead of becoming a new file.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Fail(error, "write", path, errno);
    // write may take fewer bytes than asked, so the loop resumes from done; a zero count, which
    // would loop for ever, is reported as EIO.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int code = count < 0 ? errno : EIO;
            close(fd);
            return Fail(error, "write", path, code);
        }
        done += static_cast<std::size_t>(count);
    }
    // close can report an error the device deferred, so its failure counts too.
    return close(fd) == 0 || Fail(error, "write", path, errno);
}

bool WriteToStandardOutput(const std::string& text, std::string& error) {
    errno = 0;
    // The count written is not checked; a short write shows up in fflush or ferror below.
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return true;
    error = std::string("can't write standard output: ") + std::strerror(errno != 0 ? errno : EIO);
    return false;
}
