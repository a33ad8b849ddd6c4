#include "replace_file/replace_file.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io/file_io.h"
#include "paths/paths.h"

namespace {

// ---- Removing temporary files when a signal ends the program ----
//
// The handler walks a list of the temporary files still pending. The list
// changes only in the thread that installed the handler, with the signals
// blocked there; a signal that lands on any other thread (libvips starts
// worker threads) is passed on to that one.

const int kCleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

struct PendingNode {
    int folder;  // what `path` is relative to: a folder's handle, or AT_FDCWD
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
        unlinkat(node->folder, node->path, 0);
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

}  // namespace

struct ReplacementTarget {
    int folder = AT_FDCWD;      // what `path` is relative to
    std::string path;           // the file itself: links followed, or the name in a folder
    bool exists = false;        // a regular file stands there, to be replaced
    bool createdEmpty = false;  // made, empty, where a dangling link points
    struct stat status {};
};

namespace {

// Reads the chain of symbolic links at `path` to the file it ends at. Only
// called once the kernel has opened the same path, so every protection it
// applies to following links (fs.protected_symlinks in shared folders) has
// already been applied; this only names the file that was opened.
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
                   : FolderToOpen(path) + "/" + link;
    }
    error = ELOOP;
    return false;
}

bool Fail(FileError& error, FileError::Stage stage, const std::string& reason) {
    error.stage = stage;
    error.reason = reason;
    return false;
}

bool FailWithErrno(FileError& error, FileError::Stage stage, int code) {
    return Fail(error, stage, std::strerror(code != 0 ? code : EIO));
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// In a folder with the sticky bit (/tmp and the like) only a file's owner,
// the folder's owner or root may rename over the file or remove it; the
// kernel would refuse it only at the rename, after other files had moved.
bool StickyFolderAllows(const struct stat& folder, const struct stat& file) {
    if ((folder.st_mode & S_ISVTX) == 0)
        return true;
    const uid_t user = geteuid();
    return user == 0 || file.st_uid == user || folder.st_uid == user;
}

bool StickyFolderAllows(int folder, const std::string& path, const struct stat& file) {
    struct stat status;
    const bool known = folder == AT_FDCWD ? stat(FolderToOpen(path).c_str(), &status) == 0 : fstat(folder, &status) == 0;
    return !known || StickyFolderAllows(status, file);
}

// What stands at the target must be a regular file we may write and
// replace, or nothing.
bool CheckExisting(const ReplacementTarget& target, FileError& error) {
    const struct stat& status = target.status;
    if (S_ISDIR(status.st_mode))
        return FailWithErrno(error, FileError::Stage::kCreate, EISDIR);
    if (!S_ISREG(status.st_mode))
        return Fail(error, FileError::Stage::kCreate, NotRegularReason(status.st_mode));
    // A file its owner made read-only is refused, as writing it would be.
    if (faccessat(target.folder, target.path.c_str(), W_OK, AT_EACCESS) != 0)
        return FailWithErrno(error, FileError::Stage::kCreate, errno);
    if (!StickyFolderAllows(target.folder, target.path, status))
        return FailWithErrno(error, FileError::Stage::kCreate, EPERM);
    return true;
}

// Removes the empty file made for a dangling link, unless someone has
// put something there since.
void RemoveIfStillEmpty(const std::string& path, const struct stat& made) {
    struct stat now;
    if (!path.empty() && lstat(path.c_str(), &now) == 0 && SameFile(now, made) && now.st_size == 0)
        unlink(path.c_str());
}

// The file that will really be replaced. The kernel opens the path first,
// following links as any program's open would, and refuses what it would
// refuse anywhere: a link another user planted in a shared folder, a loop.
// The path of what it opened is then read from the links, and must lead
// to the very same file.
bool FindExisting(const std::string& path, int opened, ReplacementTarget& target, FileError& error) {
    struct stat status;
    if (fstat(opened, &status) != 0)
        return FailWithErrno(error, FileError::Stage::kCreate, errno);
    int linkError = 0;
    struct stat found;
    if (!FollowLinks(path, target.path, linkError))
        return FailWithErrno(error, FileError::Stage::kCreate, linkError);
    if (stat(target.path.c_str(), &found) != 0 || !SameFile(found, status))
        return Fail(error, FileError::Stage::kCreate, "It changed while it was being replaced");
    target.exists = true;
    target.status = status;
    return CheckExisting(target, error);
}

// A link that points where nothing is yet: the kernel makes the file it
// points to, empty, which says that it may; the new bytes then replace it.
bool CreateThroughLink(const std::string& path, ReplacementTarget& target, FileError& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return FailWithErrno(error, FileError::Stage::kCreate, errno);
    struct stat made;
    const bool found = fstat(fd, &made) == 0 && FindExisting(path, fd, target, error);
    close(fd);
    if (found) {
        target.createdEmpty = true;
        return true;
    }
    RemoveIfStillEmpty(target.path, made);
    return false;
}

bool FindTarget(const std::string& path, ReplacementTarget& target, FileError& error) {
    target = ReplacementTarget();
    // O_PATH opens without reading or writing: a named pipe does not wait
    // for a writer, a device is not touched.
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        const bool found = FindExisting(path, fd, target, error);
        close(fd);
        return found;
    }
    const int openError = errno;
    struct stat status;
    if (openError == ENOENT && lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        return CreateThroughLink(path, target, error);
    if (openError != ENOENT)
        return FailWithErrno(error, FileError::Stage::kCreate, openError);
    target.path = path;
    return true;
}

// A name in an open folder: what stands there is looked at, never
// followed. A link is replaced as a name, like a file that was not there.
bool FindTargetIn(int folder, const std::string& name, ReplacementTarget& target, FileError& error) {
    target = ReplacementTarget();
    target.folder = folder;
    target.path = name;
    struct stat status;
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || FailWithErrno(error, FileError::Stage::kCreate, errno);
    if (S_ISLNK(status.st_mode))
        return StickyFolderAllows(folder, name, status) || FailWithErrno(error, FileError::Stage::kCreate, EPERM);
    target.exists = true;
    target.status = status;
    return CheckExisting(target, error);
}

// ".NAME.XXXXXX" beside the target: hidden, and never matching the
// patterns the programs look for (NAME-001.gtb and the like).
std::string TemporaryName(const ReplacementTarget& target, unsigned attempt) {
    const std::size_t kMaxNameBytes = 200;  // leaves room under NAME_MAX
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::uint64_t seed = static_cast<std::uint64_t>(getpid()) * 0x9e3779b97f4a7c15u ^
                         static_cast<std::uint64_t>(
                             std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         (std::uint64_t{attempt} << 40);
    std::string suffix;
    for (int i = 0; i < kTemporarySuffixLength; ++i, seed /= 36)
        suffix += kDigits[seed % 36];
    const std::string name = "." + NameOf(target.path).substr(0, kMaxNameBytes) + "." + suffix;
    return target.folder == AT_FDCWD ? FolderToOpen(target.path) + "/" + name : name;
}

// Gives the new file the old one's owner and permission bits; a new file
// gets what creating it with fopen would have given. The set-ID bits wait
// for the end: the kernel clears them at a write by anyone but root.
void CopyOwnerAndMode(int fd, const struct stat& old) {
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        // Allowed only to root, or within the user's own groups; otherwise
        // the file becomes the user's. The mode is set after, since a change
        // of owner clears the set-user-ID bit.
        const bool kept = fchown(fd, old.st_uid, old.st_gid) == 0 ||
                          fchown(fd, geteuid(), old.st_gid) == 0;
        static_cast<void>(kept);
    }
    fchmod(fd, old.st_mode & 0777);
}

void SyncFolderToOpen(int folder, const std::string& target) {
    if (folder != AT_FDCWD) {
        fsync(folder);
        return;
    }
    const int fd = open(FolderToOpen(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

SignalsHeld::SignalsHeld() {
    const sigset_t set = CleanupSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

std::unique_ptr<PendingFile> PendingFile::Open(const std::string& path, FileError& error,
                                               Durability durability) {
    InstallHandlersOnce();
    ReplacementTarget target;
    // A placeholder made for a dangling link is removed like a temporary
    // file if a signal ends the program.
    const SignalsHeld held;
    if (!FindTarget(path, target, error))
        return nullptr;
    return Start(target, error, durability);
}

std::unique_ptr<PendingFile> PendingFile::OpenIn(int folder, const std::string& name, FileError& error,
                                                 Durability durability) {
    InstallHandlersOnce();
    ReplacementTarget target;
    if (!FindTargetIn(folder, name, target, error))
        return nullptr;
    const SignalsHeld held;
    return Start(target, error, durability);
}

// Called with the cleanup signals held.
std::unique_ptr<PendingFile> PendingFile::Start(const ReplacementTarget& target, FileError& error, Durability durability) {
    std::unique_ptr<PendingFile> file(new PendingFile);
    file->durability_ = durability;
    file->folder_ = target.folder;
    file->target_ = target.path;
    if (target.createdEmpty) {
        file->placeholder_ = target.path;
        AddPending(new PendingNode{AT_FDCWD, file->placeholder_.c_str(), nullptr});
    }
    int fd = -1;
    int openError = 0;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        file->temporary_ = TemporaryName(target, attempt);
        fd = openat(target.folder, file->temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
        openError = errno;
        if (fd < 0 && openError != EEXIST)
            break;
    }
    if (fd < 0) {
        file->temporary_.clear();
        FailWithErrno(error, FileError::Stage::kCreate, openError);
        return nullptr;  // the destructor removes a placeholder
    }
    AddPending(new PendingNode{target.folder, file->temporary_.c_str(), nullptr});
    if (target.exists) {
        CopyOwnerAndMode(fd, target.status);
        file->oldMode_ = target.status.st_mode & 07777;
    }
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
    if (installed_)
        return;
    const SignalsHeld held;
    if (!temporary_.empty()) {
        unlinkat(folder_, temporary_.c_str(), 0);
        RemovePending(temporary_.c_str());
    }
    if (!placeholder_.empty()) {
        unlink(placeholder_.c_str());
        RemovePending(placeholder_.c_str());
    }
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
    if ((oldMode_ & 07000) != 0)
        fchmod(fileno(stream), oldMode_);  // after the last write, at best as at the start
    if (std::fclose(stream) != 0 && failure == 0)
        failure = errno;
    return failure == 0 || FailWithErrno(error, FileError::Stage::kWrite, failure);
}

bool PendingFile::Install(FileError& error) {
    {
        const SignalsHeld held;
        if (renameat(folder_, temporary_.c_str(), folder_, target_.c_str()) != 0)
            return FailWithErrno(error, FileError::Stage::kWrite, errno);
        installed_ = true;
        RemovePending(temporary_.c_str());
        if (!placeholder_.empty())
            RemovePending(placeholder_.c_str());
    }
    // The rename itself reaches the disk with the folder's own flush.
    if (durability_ == Durability::kSyncFirst)
        SyncFolderToOpen(folder_, target_);
    return true;
}

bool CanReplace(const std::string& path, FileError& error) {
    ReplacementTarget target;
    // Asking must not make anything: a dangling link is checked by the
    // kernel on a path it may follow, without creating the file.
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        const bool found = FindExisting(path, fd, target, error);
        close(fd);
        return found;
    }
    struct stat status;
    if (errno == ENOENT && lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        return true;  // mending reads the file first, and there is none
    return errno == ENOENT || FailWithErrno(error, FileError::Stage::kCreate, errno);
}

bool CheckRemovable(int folder, const std::string& name, FileError& error) {
    struct stat status;
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || FailWithErrno(error, FileError::Stage::kWrite, errno);
    if (faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return FailWithErrno(error, FileError::Stage::kWrite, errno);
    return StickyFolderAllows(folder, name, status) || FailWithErrno(error, FileError::Stage::kWrite, EPERM);
}

bool IsTemporaryNameOf(const std::string& name, const std::string& fileName) {
    const std::size_t suffixStart = fileName.size() + 2;
    if (name.size() != suffixStart + kTemporarySuffixLength || name[0] != '.' ||
        name.compare(1, fileName.size(), fileName) != 0 || name[suffixStart - 1] != '.')
        return false;
    for (std::size_t i = suffixStart; i < name.size(); ++i) {
        if (!std::islower(static_cast<unsigned char>(name[i])) &&
            !std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

std::string FileError::Sentence(const std::string& path) const {
    return std::string("can't ") + (stage == Stage::kCreate ? "create " : "write ") + path + ": " + reason;
}

namespace {

bool WriteWhole(std::unique_ptr<PendingFile> file, const std::string& bytes, FileError& error) {
    if (file == nullptr)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file->stream());
    return file->Finish(error) && file->Install(error);
}

}  // namespace

bool ReplaceFile(const std::string& path, const std::string& bytes, FileError& error,
                 Durability durability) {
    return WriteWhole(PendingFile::Open(path, error, durability), bytes, error);
}

bool ReplaceFileIn(int folder, const std::string& name, const std::string& bytes, FileError& error,
                   Durability durability) {
    return WriteWhole(PendingFile::OpenIn(folder, name, error, durability), bytes, error);
}
