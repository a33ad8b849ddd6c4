#include "replace_file/replace_file.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <unordered_map>

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "checkpoint/checkpoint.h"
#include "file_io/file_io.h"
#include "paths/paths.h"
#include "users/users.h"

namespace {

// ---- Removing temporary files when a signal ends the program ----
//
// The handler walks a list of the temporary files still pending. The list
// changes only in the thread that installed the handler, with the signals
// blocked there; a signal that lands on any other thread (libvips starts
// worker threads) is passed on to that one. A name is removed only while
// it is still the file this program made there.

const int kCleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

struct PendingNode {
    int folder;
    const char* name;
    dev_t device;
    ino_t inode;
    PendingNode* next;
    PendingNode* previous;
};

std::atomic<PendingNode*> pendingFiles{nullptr};
// Each pending name's node, so that a set of thousands of files goes in
// without a walk of the list per file (the handler walks only the list).
std::unordered_map<const char*, PendingNode*> pendingByName;
pthread_t cleanupThread;

bool StillTheFile(int folder, const char* name, dev_t device, ino_t inode) {
    struct stat status;
    return fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_dev == device &&
           status.st_ino == inode;
}

extern "C" void RemovePendingFilesAndDie(int signal) {
    if (!pthread_equal(pthread_self(), cleanupThread)) {
        pthread_kill(cleanupThread, signal);
        return;
    }
    for (PendingNode* node = pendingFiles.load(); node != nullptr; node = node->next) {
        if (StillTheFile(node->folder, node->name, node->device, node->inode))
            unlinkat(node->folder, node->name, 0);
    }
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
void AddPending(int folder, const std::string& name, const FileIdentity& identity) {
    PendingNode* first = pendingFiles.load();
    auto* node = new PendingNode{folder, name.c_str(), identity.device, identity.inode, first, nullptr};
    if (first != nullptr)
        first->previous = node;
    pendingByName[node->name] = node;
    pendingFiles.store(node);
}

// Called with the cleanup signals blocked.
void RemovePending(const std::string& name) {
    const auto found = pendingByName.find(name.c_str());
    if (found == pendingByName.end())
        return;
    PendingNode* node = found->second;
    pendingByName.erase(found);
    if (node->next != nullptr)
        node->next->previous = node->previous;
    if (node->previous == nullptr)
        pendingFiles.store(node->next);
    else
        node->previous->next = node->next;
    delete node;
}

}  // namespace

// ---- Finding and checking the target ----

struct ReplacementTarget {
    int folder = -1;           // the folder the name is in
    bool sticky = false;       // and whether it is a shared one
    std::string name;
    std::string shown;         // how messages name the file
    const char* verb = "create";  // and what could not be done: "can't create SHOWN: ..."
    bool exists = false;       // a regular file stands there, to be replaced
    struct stat status {};
};

namespace {

std::string Sentence(const char* stage, const std::string& shown, const std::string& reason) {
    return std::string("can't ") + stage + " " + shown + ": " + reason;
}

bool Fail(std::string& error, const char* stage, const std::string& shown, int code) {
    error = Sentence(stage, shown, std::strerror(code != 0 ? code : EIO));
    return false;
}

FileIdentity IdentityIn(const struct stat& status) {
    return {status.st_dev, status.st_ino};
}

// In a folder with the sticky bit (/tmp and the like) only a file's owner,
// the folder's owner or root may rename over the file or remove it; the
// kernel would refuse it only at the rename, after other files had moved.
bool StickyFolderAllows(int folder, const struct stat& file) {
    struct stat status;
    if (fstat(folder, &status) != 0 || (status.st_mode & S_ISVTX) == 0)
        return true;
    const uid_t user = geteuid();
    return user == 0 || file.st_uid == user || status.st_uid == user;
}

// What stands at the name must be a regular file we may write and
// replace, or nothing.
bool CheckExisting(const ReplacementTarget& target, std::string& error) {
    const struct stat& status = target.status;
    if (S_ISDIR(status.st_mode))
        return Fail(error, target.verb, target.shown, EISDIR);
    if (!S_ISREG(status.st_mode)) {
        error = Sentence(target.verb, target.shown, NotRegularReason(status.st_mode));
        return false;
    }
    // A file its owner made read-only is refused, as writing it would be.
    if (faccessat(target.folder, target.name.c_str(), W_OK, AT_EACCESS) != 0)
        return Fail(error, target.verb, target.shown, errno);
    return StickyFolderAllows(target.folder, status) || Fail(error, target.verb, target.shown, EPERM);
}

// The name in the open folder: what stands there is looked at, never
// followed. Another user's link in a shared folder is theirs to keep; in
// the user's own folder it is replaced as a name, like any link.
bool FindTargetIn(ReplacementTarget& target, std::string& error) {
    if (target.name.empty() || target.name == "." || target.name == "..")
        return Fail(error, target.verb, target.shown, EISDIR);
    struct stat status;
    if (fstatat(target.folder, target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || Fail(error, target.verb, target.shown, errno);
    if (S_ISLNK(status.st_mode)) {
        if (IsTrustedOwner(status.st_uid) || StickyFolderAllows(target.folder, status))
            return true;
        error = Sentence(target.verb, target.shown, "it is a link that another user (" + UserName(status.st_uid) + ") owns");
        return false;
    }
    target.exists = true;
    target.status = status;
    return CheckExisting(target, error);
}

std::string ReadLinkAt(int folder, const std::string& name) {
    std::string target(4096, '\0');
    const ssize_t length = readlinkat(folder, name.c_str(), &target[0], target.size());
    target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return target;
}

// The folder and the name a path's file is replaced through. A link at
// the name that the user or root owns names the file to replace; it is
// followed by hand, each folder on the way opened by the rule of
// output folders.
bool FindTarget(const std::string& path, std::unique_ptr<OutputFolder>& folder, ReplacementTarget& target,
                std::string& error) {
    const int kMostLinks = 40;  // as the kernel follows at most
    std::string folderPath = FolderPrefixOf(path), name = NameOf(path);
    for (int links = 0;; ++links) {
        folder = std::make_unique<OutputFolder>();
        std::string reason;
        if (!folder->OpenForAFile(folderPath, reason)) {
            error = Sentence(target.verb, target.shown, reason);
            return false;
        }
        target.folder = folder->fd();
        target.sticky = folder->sticky();
        target.name = name;
        struct stat status;
        const bool isLink = fstatat(folder->fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISLNK(status.st_mode) && IsTrustedOwner(status.st_uid);
        if (!isLink)
            return FindTargetIn(target, error);
        if (links == kMostLinks)
            return Fail(error, target.verb, target.shown, ELOOP);
        const std::string pointed = ReadLinkAt(folder->fd(), name);
        if (pointed.empty())
            return Fail(error, target.verb, target.shown, errno);
        folderPath = pointed[0] == '/' ? FolderPrefixOf(pointed) : folderPath + FolderPrefixOf(pointed);
        name = NameOf(pointed);
    }
}

// Gives the new file the old one's owner and permission bits; a new file
// gets what creating it with fopen would have given. The set-ID bits wait
// for the end: the kernel clears them at a write by anyone but root.
void CopyOwnerAndMode(int fd, const struct stat& old) {
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        // Allowed only to root, or within the user's own groups; otherwise
        // the file becomes the user's. The mode is set after, since a change
        // of owner clears the set-user-ID bit.
        const bool kept = fchown(fd, old.st_uid, old.st_gid) == 0 || fchown(fd, geteuid(), old.st_gid) == 0;
        static_cast<void>(kept);
    }
    fchmod(fd, old.st_mode & 0777);
}

// ".NAME.xxxxxx" beside the target: hidden, and never matching the
// patterns the programs look for (NAME-001.gtb and the like).
std::string TemporaryName(const std::string& target, const std::string& suffix) {
    const std::size_t kMaxNameBytes = 200;  // leaves room under NAME_MAX
    return "." + target.substr(0, kMaxNameBytes) + "." + suffix;
}

bool NameIsFree(int folder, const std::string& name) {
    struct stat status;
    return fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// renameat2's flags, where the file system has them: a file system
// without them (FAT, NFS) answers EINVAL, and the plain rename does.
bool RenameExchanging(int folder, const std::string& from, const std::string& to, int& code) {
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    code = errno;
    return false;
}

bool RenameIfFree(int folder, const std::string& from, const std::string& to, int& code) {
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    code = errno;
    if (code != EINVAL)
        return false;
    if (!NameIsFree(folder, to)) {
        code = EEXIST;
        return false;
    }
    return renameat(folder, from.c_str(), folder, to.c_str()) == 0 || ((code = errno), false);
}

}  // namespace

SignalsHeld::SignalsHeld() {
    const sigset_t set = CleanupSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

std::string RandomSuffix() {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned char bytes[kTemporarySuffixLength];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>((now ^ static_cast<std::uint64_t>(getpid())) >> (8 * i));
    }
    std::string suffix;
    for (unsigned char byte : bytes)
        suffix += kDigits[byte % 36];
    return suffix;
}

bool IsTemporarySuffix(const std::string& suffix) {
    if (suffix.size() != static_cast<std::size_t>(kTemporarySuffixLength))
        return false;
    for (char c : suffix) {
        if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

std::unique_ptr<PendingFile> PendingFile::Open(const std::string& path, std::string& error, Durability durability,
                                               const std::string& shown) {
    InstallHandlersOnce();
    ReplacementTarget target;
    target.shown = shown.empty() ? path : shown;
    std::unique_ptr<OutputFolder> folder;
    if (!FindTarget(path, folder, target, error))
        return nullptr;
    const SignalsHeld held;
    std::unique_ptr<PendingFile> file = Start(target, error, durability, "");
    if (file != nullptr)
        file->ownFolder_ = std::move(folder);
    return file;
}

std::unique_ptr<PendingFile> PendingFile::OpenIn(int folder, const std::string& name, const std::string& shown,
                                                 std::string& error, Durability durability,
                                                 const std::string& suffix) {
    InstallHandlersOnce();
    ReplacementTarget target;
    target.folder = folder;
    target.name = name;
    target.shown = shown;
    if (!FindTargetIn(target, error))
        return nullptr;
    const SignalsHeld held;
    return Start(target, error, durability, suffix);
}

// Called with the cleanup signals held.
std::unique_ptr<PendingFile> PendingFile::Start(const ReplacementTarget& target, std::string& error,
                                                Durability durability, const std::string& suffix) {
    std::unique_ptr<PendingFile> file(new PendingFile);
    file->durability_ = durability;
    file->folder_ = target.folder;
    file->target_ = target.name;
    file->shown_ = target.shown;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        file->temporary_ = TemporaryName(target.name, suffix.empty() ? RandomSuffix() : suffix);
        fd = openat(target.folder, file->temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
        if (fd < 0 && (errno != EEXIST || !suffix.empty()))
            break;
    }
    struct stat made;
    if (fd < 0 || fstat(fd, &made) != 0) {
        file->Failed("create", errno, error);
        if (fd >= 0)
            close(fd);
        file->temporary_.clear();
        return nullptr;
    }
    file->made_ = IdentityIn(made);
    AddPending(target.folder, file->temporary_, file->made_);
    if (target.exists) {
        CopyOwnerAndMode(fd, target.status);
        file->oldMode_ = target.status.st_mode & 07777;
    }
    file->stream_ = fdopen(fd, "wb");
    if (file->stream_ == nullptr) {
        file->Failed("create", errno, error);
        close(fd);
        return nullptr;  // the destructor removes the temporary file
    }
    errno = 0;  // from here on, errno tells why a write failed
    return file;
}

bool PendingFile::Failed(const char* stage, int code, std::string& error) const {
    return Fail(error, stage, shown_, code);
}

// The temporary name, while it is still the file made there.
void PendingFile::RemoveOwnTemporary() {
    const SignalsHeld held;
    if (temporary_.empty())
        return;
    if (StillTheFile(folder_, temporary_.c_str(), made_.device, made_.inode))
        unlinkat(folder_, temporary_.c_str(), 0);
    RemovePending(temporary_);
    temporary_.clear();
}

PendingFile::~PendingFile() {
    if (stream_ != nullptr)
        std::fclose(stream_);
    if (placed_ == Placed::kNot)
        RemoveOwnTemporary();
    else if (placed_ == Placed::kExchanged || placed_ == Placed::kMovedAside)
        Commit();
}

bool PendingFile::Finish(std::string& error) {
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
    if (failure != 0)
        return Failed("write", failure, error);
    Checkpoint("file-written");
    return true;
}

bool PendingFile::Install(std::string& error) {
    {
        const SignalsHeld held;
        if (renameat(folder_, temporary_.c_str(), folder_, target_.c_str()) != 0)
            return Failed("write", errno, error);
        placed_ = Placed::kReplaced;
        RemovePending(temporary_);
    }
    // The rename itself reaches the disk with the folder's own flush.
    if (durability_ == Durability::kSyncFirst)
        fsync(folder_);
    Checkpoint("file-in");
    return true;
}

// Called with the signals held, as the whole set goes in.
bool PendingFile::InstallKeepingOld(std::string& error) {
    // From here the temporary name holds the old file, or nothing.
    RemovePending(temporary_);
    const auto failed = [&](int code) {
        AddPending(folder_, temporary_, made_);
        struct stat now;
        if ((code == EPERM || code == EEXIST) && fstatat(folder_, target_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            !IsTrustedOwner(now.st_uid)) {
            error = Sentence("write", shown_, "another user (" + UserName(now.st_uid) + ") put a file there meanwhile");
            return false;
        }
        return Failed("write", code, error);
    };
    int code = 0;
    struct stat old;
    if (fstatat(folder_, target_.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        if (!RenameIfFree(folder_, temporary_, target_, code))
            return failed(code);
        placed_ = Placed::kNew;
        return true;
    }
    if (RenameExchanging(folder_, temporary_, target_, code)) {
        placed_ = Placed::kExchanged;
    } else if (code == EINVAL) {
        // Without exchanges, the old file steps aside first, under a name
        // of its own, and the new one takes its place.
        const std::string aside = TemporaryName(target_, RandomSuffix());
        if (!RenameIfFree(folder_, target_, aside, code))
            return failed(code);
        if (!RenameIfFree(folder_, temporary_, target_, code)) {
            int ignored = 0;
            RenameIfFree(folder_, aside, target_, ignored);
            return failed(code);
        }
        temporary_ = aside;
        placed_ = Placed::kMovedAside;
    } else {
        return failed(code);
    }
    struct stat displaced;
    if (fstatat(folder_, temporary_.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) == 0)
        displaced_ = IdentityIn(displaced);
    return true;
}

void PendingFile::Undo() {
    int code = 0;
    switch (placed_) {
        case Placed::kExchanged:
            if (!RenameExchanging(folder_, temporary_, target_, code))
                return;
            break;
        case Placed::kMovedAside:
        case Placed::kNew: {
            // The new file leaves the name under a temporary one, which
            // the destructor removes; what was there comes back.
            const std::string back = TemporaryName(target_, RandomSuffix());
            if (!RenameIfFree(folder_, target_, back, code))
                return;
            if (placed_ == Placed::kMovedAside)
                RenameIfFree(folder_, temporary_, target_, code);
            temporary_ = back;
            break;
        }
        case Placed::kNot:
        case Placed::kReplaced: return;
    }
    placed_ = Placed::kNot;
    AddPending(folder_, temporary_, made_);
}

void PendingFile::Commit() {
    if ((placed_ == Placed::kExchanged || placed_ == Placed::kMovedAside) &&
        StillTheFile(folder_, temporary_.c_str(), displaced_.device, displaced_.inode))
        unlinkat(folder_, temporary_.c_str(), 0);
    if (placed_ != Placed::kNot)
        placed_ = Placed::kReplaced;
    temporary_.clear();
}

bool CanReplace(const std::string& path, const std::string& shown, std::string& error) {
    ReplacementTarget target;
    target.shown = shown.empty() ? path : shown;
    target.verb = "replace";
    std::unique_ptr<OutputFolder> folder;
    return FindTarget(path, folder, target, error) &&
           (faccessat(target.folder, ".", W_OK | X_OK, AT_EACCESS) == 0 || Fail(error, target.verb, target.shown, errno));
}

bool CheckRemovable(int folder, const std::string& name, const std::string& shown, std::string& error) {
    struct stat status;
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || Fail(error, "remove", shown, errno);
    if (faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return Fail(error, "remove", shown, errno);
    return StickyFolderAllows(folder, status) || Fail(error, "remove", shown, EPERM);
}

namespace {

bool WriteWhole(std::unique_ptr<PendingFile> file, const std::string& bytes, std::string& error) {
    if (file == nullptr)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file->stream());
    return file->Finish(error) && file->Install(error);
}

}  // namespace

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error, Durability durability,
                 const std::string& shown) {
    return WriteWhole(PendingFile::Open(path, error, durability, shown), bytes, error);
}

bool ReplaceFileIn(int folder, const std::string& name, const std::string& bytes, const std::string& shown,
                   std::string& error, Durability durability) {
    return WriteWhole(PendingFile::OpenIn(folder, name, shown, error, durability), bytes, error);
}
