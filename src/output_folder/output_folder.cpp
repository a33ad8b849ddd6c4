#include "output_folder/output_folder.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kMostLinks = 40;  // as the kernel follows at most

std::deque<std::string> Components(const std::string& path) {
    std::deque<std::string> parts;
    for (std::size_t start = 0, end; start <= path.size(); start = end + 1) {
        end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.push_back(path.substr(start, end - start));
    }
    return parts;
}

std::string NameOfUser(uid_t user) {
    struct passwd entry, *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(user);
}

std::string NotAFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path + " is not a folder, and the files go to a folder";
}

bool Trusted(uid_t owner) {
    return owner == geteuid() || owner == 0;
}

// Whether a user other than this one (and root) is in group `group`: listed
// in it, or having it as their own group.
bool OthersInGroup(gid_t group) {
    static std::mutex entries;  // the user database is read one entry at a time
    const std::lock_guard<std::mutex> lock(entries);
    if (struct group* found = getgrgid(group)) {
        for (char** member = found->gr_mem; *member != nullptr; ++member) {
            const struct passwd* user = getpwnam(*member);
            if (user == nullptr || !Trusted(user->pw_uid))
                return true;
        }
    }
    bool others = false;
    setpwent();
    while (const struct passwd* user = getpwent()) {
        if (user->pw_gid == group && !Trusted(user->pw_uid)) {
            others = true;
            break;
        }
    }
    endpwent();
    return others;
}

// Why another user controls the folder; empty when none does.
std::string WhoElseControls(const struct stat& folder) {
    if ((folder.st_mode & S_ISVTX) != 0)
        return "";  // others may add names there, but replace none of the user's files
    if (!Trusted(folder.st_uid))
        return "belongs to another user (" + NameOfUser(folder.st_uid) + ")";
    if ((folder.st_mode & S_IWOTH) != 0 || ((folder.st_mode & S_IWGRP) != 0 && OthersInGroup(folder.st_gid)))
        return "may be written by other users";
    return "";
}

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
// hand, once its owner is known to be this user or root.
bool OutputFolder::Open(const std::string& path, bool make, const std::string& hint, std::string& error) {
    const std::string shown = FolderInMessages(path);
    const auto refuse = [&](const std::string& why) {
        error = why + "; " + hint;
        return false;
    };
    const auto fail = [&](const std::string& what, int code) {
        error = "can't " + what + " " + shown + ": " + std::strerror(code);
        return false;
    };
    Handle parent, folder(open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return fail("open the folder", errno);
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
            if (errno != ENOENT || !make || !parts.empty())
                return fail("open the folder", errno);
            if (mkdirat(folder.get(), part.c_str(), 0777) != 0)
                return fail("make the folder", errno);
            made_ = true;
            status.st_mode = S_IFDIR;
        }
        if (S_ISLNK(status.st_mode)) {
            if (!Trusted(status.st_uid))
                return refuse("the folder " + shown + " is reached through a link that another user (" +
                              NameOfUser(status.st_uid) + ") owns");
            const std::string target = ReadLinkAt(folder.get(), part);
            if (target.empty() || ++links > kMostLinks)
                return fail("open the folder", target.empty() ? errno : ELOOP);
            std::deque<std::string> more = Components(target);
            parts.insert(parts.begin(), more.begin(), more.end());
            if (target[0] == '/')
                folder.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            continue;
        }
        if (!S_ISDIR(status.st_mode))
            return error = NotAFolder(path), false;
        const int next = openat(folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return fail("open the folder", errno);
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
        return fail("open the folder", errno);
    fd_ = folder.Release();
    parent_ = parent.Release();
    name_ = name;
    const std::string controller = WhoElseControls(status);
    if (controller.empty())
        return true;
    RemoveIfMade();
    return refuse("the folder " + shown + " " + controller);
}

void OutputFolder::RemoveIfMade() {
    if (made_ && parent_ >= 0 && unlinkat(parent_, name_.c_str(), AT_REMOVEDIR) == 0)
        made_ = false;
}

std::vector<std::string> OutputFolder::Names() const {
    std::vector<std::string> names;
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
