#include "replace_file/replace_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- Removing temporary files when a signal ends the program ----
//
// The handler walks a list of the temporary files still pending. The list
// changes only in the thread that installed the handler, with the signals
// blocked there; a signal that lands on any other thread (libvips starts
// worker threads) is passed on to that one.

const int kCleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

struct PendingNode {
    const char* path;
    PendingNode* next;
};

std::atomic<PendingNode*> pendingFiles{nullptr};
pthread_t cleanupThread;

extern "C" void RemovePendingFilesAndDie(int signal) {
    if (!pthread_equal(pthread_self(), cleanupThread)) {
        pthread_kill(cleanupThread, signal);
        return;
    }
    for (PendingNode* node = pendingFiles.load(); node != nullptr; node = node->next)
        unlink(node->path);
    std::signal(signal, SIG_DFL);
    raise(signal);  // delivered, with the default action, once the handler returns
}

sigset_t CleanupSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanupSignals)
        sigaddset(&set, signal);
    return set;
}

void InstallHandlersOnce() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    cleanupThread = pthread_self();
    // A file-size limit should fail the write, not kill the program with a
    // cut-short file behind it.
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = RemovePendingFilesAndDie;
    action.sa_mask = CleanupSignalSet();
    for (int signal : kCleanupSignals) {
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        if (previous.sa_handler != SIG_IGN)  // nohup and friends stay in force
            sigaction(signal, &action, nullptr);
    }
}

class CleanupSignalsBlocked {
public:
    CleanupSignalsBlocked() {
        const sigset_t set = CleanupSignalSet();
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~CleanupSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
    CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// Called with the cleanup signals blocked.
void AddPending(PendingNode* node) {
    node->next = pendingFiles.load();
    pendingFiles.store(node);
}

void RemovePending(const char* path) {
    PendingNode* previous = nullptr;
    for (PendingNode* node = pendingFiles.load(); node != nullptr; node = node->next) {
        if (node->path == path) {
            if (previous == nullptr)
                pendingFiles.store(node->next);
            else
                previous->next = node->next;
            delete node;
            return;
        }
        previous = node;
    }
}

// ---- Finding and checking the target ----

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Follows symbolic links to the file that will really be replaced. A link
// that points nowhere gives the path it points to, where the file is made.
bool FollowLinks(std::string path, std::string& target, int& error) {
    const int kMaxLinks = 40;  // the kernel's own limit for a path
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            target = path;
            return true;
        }
        std::string link(static_cast<std::size_t>(status.st_size) + 1, '\0');
        const ssize_t length = readlink(path.c_str(), &link[0], link.size());
        if (length < 0) {
            error = errno;
            return false;
        }
        link.resize(static_cast<std::size_t>(length));
        path = link[0] == '/' || path.find('/') == std::string::npos
                   ? link
                   : FolderOf(path) + "/" + link;
    }
    error = ELOOP;
    return false;
}

const char* NotRegularReason(mode_t mode) {
    if (S_ISDIR(mode))
        return nullptr;  // strerror(EISDIR) says it
    if (S_ISFIFO(mode))
        return "Is a named pipe, not a regular file";
    if (S_ISSOCK(mode))
        return "Is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "Is a device, not a regular file";
    return "Not a regular file";
}

bool Fail(FileError& error, FileError::Stage stage, const std::string& reason) {
    error.stage = stage;
    error.reason = reason;
    return false;
}

bool FailWithErrno(FileError& error, FileError::Stage stage, int code) {
    return Fail(error, stage, std::strerror(code != 0 ? code : EIO));
}

// What stands at the target must be a regular file we may write, or nothing.
bool CheckTarget(const std::string& target, struct stat& status, bool& exists,
                 FileError& error) {
    exists = stat(target.c_str(), &status) == 0;
    if (!exists)
        return errno == ENOENT || FailWithErrno(error, FileError::Stage::kCreate, errno);
    if (S_ISDIR(status.st_mode))
        return FailWithErrno(error, FileError::Stage::kCreate, EISDIR);
    if (!S_ISREG(status.st_mode))
        return Fail(error, FileError::Stage::kCreate, NotRegularReason(status.st_mode));
    // A file its owner made read-only is refused, as writing it would be.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return FailWithErrno(error, FileError::Stage::kCreate, errno);
    return true;
}

// The file that will really be replaced, and what stands there now.
bool FindTarget(const std::string& path, std::string& target, struct stat& old, bool& exists,
                FileError& error) {
    int linkError = 0;
    if (!FollowLinks(path, target, linkError))
        return FailWithErrno(error, FileError::Stage::kCreate, linkError);
    return CheckTarget(target, old, exists, error);
}

// ".NAME.XXXXXX" in the target's folder: hidden, and never matching the
// patterns the programs look for (NAME-001.gtb and the like).
std::string TemporaryName(const std::string& target, unsigned attempt) {
    const std::size_t kMaxNameBytes = 200;  // leaves room under NAME_MAX
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::uint64_t seed = static_cast<std::uint64_t>(getpid()) * 0x9e3779b97f4a7c15u ^
                         static_cast<std::uint64_t>(
                             std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         (std::uint64_t{attempt} << 40);
    std::string suffix;
    for (int i = 0; i < 6; ++i, seed /= 36)
        suffix += kDigits[seed % 36];
    return FolderOf(target) + "/." + NameOf(target).substr(0, kMaxNameBytes) + "." + suffix;
}

// Gives the new file the old one's owner and permission bits; a new file
// gets what creating it with fopen would have given.
void CopyOwnerAndMode(int fd, const struct stat& old) {
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        // Allowed only to root, or within the user's own groups; otherwise
        // the file becomes the user's. The mode is set after, since a change
        // of owner clears the set-user-ID bit.
        const bool kept = fchown(fd, old.st_uid, old.st_gid) == 0 ||
                          fchown(fd, geteuid(), old.st_gid) == 0;
        static_cast<void>(kept);
    }
    fchmod(fd, old.st_mode & 07777);
}

}  // namespace

std::unique_ptr<PendingFile> PendingFile::Open(const std::string& path, FileError& error,
                                               Durability durability) {
    InstallHandlersOnce();
    std::unique_ptr<PendingFile> file(new PendingFile);
    file->durability_ = durability;
    struct stat old;
    bool exists = false;
    if (!FindTarget(path, file->target_, old, exists, error))
        return nullptr;

    int fd = -1;
    int openError = 0;
    {
        const CleanupSignalsBlocked blocked;
        for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            file->temporary_ = TemporaryName(file->target_, attempt);
            fd = open(file->temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            openError = errno;
            if (fd < 0 && openError != EEXIST)
                break;
        }
        if (fd >= 0)
            AddPending(new PendingNode{file->temporary_.c_str(), nullptr});
    }
    if (fd < 0) {
        file->temporary_.clear();
        FailWithErrno(error, FileError::Stage::kCreate, openError);
        return nullptr;
    }
    if (exists)
        CopyOwnerAndMode(fd, old);
    file->stream_ = fdopen(fd, "wb");
    if (file->stream_ == nullptr) {
        FailWithErrno(error, FileError::Stage::kCreate, errno);
        close(fd);
        return nullptr;  // the destructor removes the temporary file
    }
    errno = 0;  // from here on, errno tells why a write failed
    return file;
}

PendingFile::~PendingFile() {
    if (stream_ != nullptr)
        std::fclose(stream_);
    if (temporary_.empty() || installed_)
        return;
    const CleanupSignalsBlocked blocked;
    unlink(temporary_.c_str());
    RemovePending(temporary_.c_str());
}

bool PendingFile::Finish(FileError& error) {
    std::FILE* stream = stream_;
    stream_ = nullptr;
    // A write that failed earlier left its reason in errno.
    const int earlier = errno;
    int failure = 0;
    if (std::fflush(stream) != 0)
        failure = errno;
    else if (std::ferror(stream) != 0)
        failure = earlier != 0 ? earlier : EIO;
    else if (durability_ == Durability::kSyncFirst && fsync(fileno(stream)) != 0)
        failure = errno;
    if (std::fclose(stream) != 0 && failure == 0)
        failure = errno;
    return failure == 0 || FailWithErrno(error, FileError::Stage::kWrite, failure);
}

bool PendingFile::Install(FileError& error) {
    {
        const CleanupSignalsBlocked blocked;
        if (rename(temporary_.c_str(), target_.c_str()) != 0)
            return FailWithErrno(error, FileError::Stage::kWrite, errno);
        installed_ = true;
        RemovePending(temporary_.c_str());
    }
    if (durability_ == Durability::kSyncFirst) {
        // The rename itself reaches the disk with the folder's own flush.
        const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            fsync(folder);
            close(folder);
        }
    }
    return true;
}

bool CanReplace(const std::string& path, FileError& error) {
    std::string target;
    struct stat old;
    bool exists = false;
    return FindTarget(path, target, old, exists, error);
}

bool ReplaceFile(const std::string& path, const std::string& bytes, FileError& error,
                 Durability durability) {
    std::unique_ptr<PendingFile> file = PendingFile::Open(path, error, durability);
    if (file == nullptr)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file->stream());
    return file->Finish(error) && file->Install(error);
}
