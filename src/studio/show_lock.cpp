/*
 * Keeps one studio per show file using flock on a file in a folder owned by this user. LockFolder
 * picks that folder and checks it. Take names the lock after a hash of the show's full path, opens
 * it without blocking or following links, and tries an exclusive lock. Drop removes the file only
 * when this ShowLock won the lock.
 */
#include "studio/show_lock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io/file_io.h"
#include "paths/paths.h"
#include "studio/signature.h"
#include "studio/uploads.h"

namespace {

// Keeps permission bits only: a folder mode of 040755 prints "0755".
std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The show's full path, so that two names of one show share a lock.
std::string FullPath(const std::string& showPath) {
    // Only the folder is resolved, so the show file need not exist yet. If it cannot be resolved,
    // "." stands in and the name is kept as given.
    char* full = realpath(FolderToOpen(showPath).c_str(), nullptr);
    const std::string path = std::string(full != nullptr ? full : ".") + "/" + NameOf(showPath);
    std::free(full);
    return path;
}

}  // namespace

bool LockFolder(std::string& folder, std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when it is absolute; otherwise the fallback folder name carries
    // the effective user id.
    folder = runtime != nullptr && runtime[0] == '/' ? std::string(runtime) + "/gtbstudio"
                                                      : Uploads::TemporaryBase() + "/gtbstudio-locks-" +
                                                            std::to_string(geteuid());
    // An existing folder is accepted here and checked below.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "can't make the folder for the studio's locks, " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat status;
    // lstat, not stat, so a symbolic link in the folder's place is refused as not a folder.
    if (lstat(folder.c_str(), &status) != 0) {
        error = "can't open the folder for the studio's locks, " + folder + ": " + std::strerror(errno);
        return false;
    }
    // Any group or other permission bit refuses the folder, as does another owner.
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
        error = folder + " is not a folder of this user's alone (" +
                (S_ISDIR(status.st_mode) ? "owner " + std::to_string(status.st_uid) + ", mode " + Octal(status.st_mode)
                                         : std::string("not a folder")) +
                "), and the studio keeps its locks there; remove it";
        return false;
    }
    return true;
}

ShowLock::~ShowLock() {
    Drop();
}

bool ShowLock::Take(const std::string& showPath, bool& shared, std::string& error) {
    std::string folder;
    if (!LockFolder(folder, error))
        return false;
    // 32 hex digits of the SHA-256 of the full path give one file name to every spelling of that
    // path.
    const std::string path = folder + "/show-" + Sha256(FullPath(showPath)).substr(0, 32) + ".lock";
    // Opened without waiting or following: a named pipe would wait for a
    // writer, a link lead elsewhere.
    fd_ = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat status;
    if (fd_ < 0 || fstat(fd_, &status) != 0) {
        error = "can't open the studio's lock " + path + ": " + std::strerror(errno);
        return false;
    }
    // A directory gets no reason from NotRegularReason here, so EISDIR's text is used.
    if (!S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
        const char* what = S_ISREG(status.st_mode) ? "another user's file" : NotRegularReason(status.st_mode);
        error = "the studio's lock " + path + " is no lock of this user's (" +
                (what != nullptr ? what : std::strerror(EISDIR)) + "); remove it";
        return false;
    }
    // A failed non-blocking exclusive flock means another studio holds the lock. Take still
    // returns true, but path_ stays empty.
    shared = flock(fd_, LOCK_EX | LOCK_NB) != 0;
    if (!shared)
        path_ = path;
    return true;
}

void ShowLock::Drop() {
    // Only the holder unlinks the file. rmdir fails harmlessly while other locks remain in the
    // folder.
    if (!path_.empty()) {
        unlink(path_.c_str());
        rmdir(FolderToOpen(path_).c_str());  // when no other studio's lock is left in it
    }
    path_.clear();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}
