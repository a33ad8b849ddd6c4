/*
 * Opens a run's output folder by walking its path one part at a time from / or from the current
 * folder, so the system itself follows no link: each link's owner is checked and its target is
 * spliced into the walk by hand. Walk leaves the folder's handle, its parent's handle and its name
 * in the object. Open and OpenForAFile turn a failed walk into text, and RemoveIfMade and Names
 * work through the handles it left. Inputs are told apart by device and inode, so an input reached
 * by another name is still found.
 */
#include "output_folder/output_folder.h"

#include <cerrno>
#include <cstring>
#include <deque>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "users/users.h"

namespace {

const int kMostLinks = 40;  // as the kernel follows at most

// Splits on '/' and drops empty parts, so "/a//b/" gives a and b, and "" gives none; whether the
// path is absolute is for the caller to tell.
std::deque<std::string> Components(const std::string& path) {
    std::deque<std::string> parts;
    for (std::size_t start = 0, end; start <= path.size(); start = end + 1) {
        end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.push_back(path.substr(start, end - start));
    }
    return parts;
}

// Trailing slashes are cut, but a lone "/" stays: "out//" is named "out".
std::string NotAFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path + " is not a folder, and the files go to a folder";
}

// Why another user controls the folder; empty when none does. The owner
// of a folder may remove and replace anything in it, sticky or not.
std::string WhoElseControls(const struct stat& folder) {
    // The owner test comes first, so a sticky bit never excuses a folder another owner holds;
    // group write counts only when OthersInGroup holds for the folder's group.
    if (!IsTrustedOwner(folder.st_uid))
        return "belongs to another user (" + UserName(folder.st_uid) + ")";
    if ((folder.st_mode & S_ISVTX) != 0)
        return "";  // others may add names there, but replace none of the user's files
    if ((folder.st_mode & S_IWOTH) != 0 || ((folder.st_mode & S_IWGRP) != 0 && OthersInGroup(folder.st_gid)))
        return "may be written by other users";
    return "";
}

// Owns one descriptor. Reset closes the old one before taking the new, and Release gives it up
// unclosed, which is how Walk passes the folder's handle on to the parent and then both into the
// object.
class Handle {
public:
    explicit Handle(int fd = -1) : fd_(fd) {}
    ~Handle() { Reset(-1); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    void Reset(int fd) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Empty when readlinkat fails, with errno left for the caller to read; readlinkat adds no
// terminator, so the length it returns sets the size.
std::string ReadLinkAt(int folder, const std::string& name) {
    std::string target(4096, '\0');
    const ssize_t length = readlinkat(folder, name.c_str(), &target[0], target.size());
    target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return target;
}

}  // namespace

OutputFolder::~OutputFolder() {
    if (fd_ >= 0)
        close(fd_);
    if (parent_ >= 0)
        close(parent_);
}

// Walks the path one folder at a time, each opened from the one before
// without following anything; a link on the way is read and followed by
// hand, once its owner is known to be this user or root. On failure,
// either `code` is the system's error or `refusal` says who else controls
// the folder.
bool OutputFolder::Walk(const std::string& path, bool make, std::string& refusal, int& code) {
    const std::string shown = FolderInMessages(path);
    // A failure with no errno set becomes EIO, so every system failure leaves code non-zero and
    // Open can tell it from a refusal, which leaves code at 0.
    const auto fail = [&](int why) {
        code = why != 0 ? why : EIO;
        return false;
    };
    Handle parent, folder(open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return fail(errno);
    std::deque<std::string> parts = Components(path);
    std::string name = ".";
    int links = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        if (part == ".")
            continue;
        struct stat status;
        if (fstatat(folder.get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only a missing last part is made, and only with `make`; a missing middle folder or
            // any other error ends the walk with its errno.
            if (errno != ENOENT || !make || !parts.empty())
                return fail(errno);
            if (mkdirat(folder.get(), part.c_str(), 0777) != 0) {
                makeFailed_ = true;
                return fail(errno);
            }
            made_ = true;
            status.st_mode = S_IFDIR;
        }
        if (S_ISLNK(status.st_mode)) {
            if (!IsTrustedOwner(status.st_uid)) {
                refusal = "the folder " + shown + " is reached through a link that another user (" +
                          UserName(status.st_uid) + ") owns";
                return false;
            }
            const std::string target = ReadLinkAt(folder.get(), part);
            // Each link followed counts toward kMostLinks, so the 41st gives ELOOP; a link that
            // can't be read gives readlinkat's error.
            if (target.empty() || ++links > kMostLinks)
                return fail(target.empty() ? errno : ELOOP);
            std::deque<std::string> more = Components(target);
            // The target's parts go before the rest and are walked from the link's own folder: in
            // "a/out", with out linking to "../shared", the walk goes on with ".." and "shared"
            // from a/, while an absolute target restarts it at /.
            parts.insert(parts.begin(), more.begin(), more.end());
            if (target[0] == '/')
                folder.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            continue;
        }
        if (!S_ISDIR(status.st_mode))
            return fail(ENOTDIR);
        const int next = openat(folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return fail(errno);
        // Only real folders move the parent's handle and the name on, so after the walk they name
        // the final folder within its parent, as RemoveIfMade needs.
        parent.Reset(folder.Release());
        folder.Reset(next);
        name = part;
    }
    // A handle that reads, to lock the folder and list it; a folder the
    // user may write but not read is still written through its path handle.
    const int readable = openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable >= 0)
        folder.Reset(readable);
    struct stat status;
    if (fstat(folder.get(), &status) != 0)
        return fail(errno);
    fd_ = folder.Release();
    parent_ = parent.Release();
    name_ = name;
    sticky_ = (status.st_mode & S_ISVTX) != 0;
    const std::string controller = WhoElseControls(status);
    if (controller.empty())
        return true;
    // A folder made on this walk is removed before the refusal is given; code stays 0, so Open
    // ends the message with the hint.
    RemoveIfMade();
    refusal = "the folder " + shown + " " + controller;
    return false;
}

bool OutputFolder::Open(const std::string& path, bool make, const std::string& hint, std::string& error) {
    std::string refusal;
    int code = 0;
    if (Walk(path, make, refusal, code))
        return true;
    if (code == ENOTDIR)
        error = NotAFolder(path);
    else if (code != 0)
        error = std::string("can't ") + (makeFailed_ ? "make" : "open") + " the folder " + FolderInMessages(path) +
                ": " + std::strerror(code);
    else
        error = refusal + "; " + hint;
    return false;
}

bool OutputFolder::OpenForAFile(const std::string& path, std::string& reason) {
    int code = 0;
    reason.clear();
    if (Walk(path, false, reason, code))
        return true;
    if (code != 0)
        reason = std::strerror(code);
    return false;
}

void OutputFolder::RemoveIfMade() {
    // unlinkat with AT_REMOVEDIR fails on a folder that holds anything, and then both the folder
    // and made_ stay.
    if (made_ && parent_ >= 0 && unlinkat(parent_, name_.c_str(), AT_REMOVEDIR) == 0)
        made_ = false;
}

std::vector<std::string> OutputFolder::Names() const {
    std::vector<std::string> names;
    // A fresh descriptor is opened for the listing, since closedir closes the one fdopendir took
    // and fd_ must stay open; a folder the user can't read gives no names.
    const int copy = fd_ >= 0 ? openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
    if (listing == nullptr) {
        if (copy >= 0)
            close(copy);
        return names;
    }
    while (const struct dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(listing);
    return names;
}

std::string FolderInMessages(const std::string& path) {
    if (path.empty() || path == ".")
        return "this folder";
    return path.back() == '/' ? path : path + "/";
}

bool IdentityOf(const std::string& path, FileIdentity& identity) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

std::vector<RunInput> InputsAt(const std::vector<std::pair<std::string, std::string>>& pathsAndRoles) {
    std::vector<RunInput> inputs;
    for (const auto& [path, role] : pathsAndRoles) {
        RunInput input;
        input.role = role;
        if (IdentityOf(path, input.identity))
            inputs.push_back(input);
    }
    return inputs;
}

// The result points into `inputs`, so it lasts only while that vector is unchanged.
const RunInput* InputWithIdentity(const FileIdentity& identity, const std::vector<RunInput>& inputs) {
    for (const RunInput& input : inputs) {
        if (input.identity == identity)
            return &input;
    }
    return nullptr;
}

const RunInput* InputAt(const std::string& path, const std::vector<RunInput>& inputs) {
    FileIdentity identity;
    return IdentityOf(path, identity) ? InputWithIdentity(identity, inputs) : nullptr;
}
