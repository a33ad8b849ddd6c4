// The same answers as users.cpp, from /etc/passwd and /etc/group alone:
// a fully static program cannot load the system's name services.
#include "users/users.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

std::mutex entries;  // the files are read one entry at a time

// Calls `each` for every user in the file until it says to stop.
void ForEachUser(const std::function<bool(const struct passwd&)>& each) {
    std::FILE* file = std::fopen("/etc/passwd", "re");
    if (file == nullptr)
        return;
    while (const struct passwd* user = fgetpwent(file)) {
        if (!each(*user))
            break;
    }
    std::fclose(file);
}

// The uid of the user named `name`; false when the file has none.
bool UidOf(const std::string& name, uid_t& uid) {
    bool found = false;
    ForEachUser([&](const struct passwd& user) {
        found = name == user.pw_name;
        if (found)
            uid = user.pw_uid;
        return !found;
    });
    return found;
}

}  // namespace

bool IsTrustedOwner(uid_t owner) {
    return owner == geteuid() || owner == 0;
}

std::string UserName(uid_t uid) {
    const std::lock_guard<std::mutex> lock(entries);
    std::string name = std::to_string(uid);
    ForEachUser([&](const struct passwd& user) {
        if (user.pw_uid == uid)
            name = user.pw_name;
        return user.pw_uid != uid;
    });
    return name;
}

bool OthersInGroup(gid_t group) {
    const std::lock_guard<std::mutex> lock(entries);
    std::vector<std::string> members;
    if (std::FILE* file = std::fopen("/etc/group", "re")) {
        while (const struct group* entry = fgetgrent(file)) {
            if (entry->gr_gid != group)
                continue;
            for (char** member = entry->gr_mem; *member != nullptr; ++member)
                members.push_back(*member);
        }
        std::fclose(file);
    }
    for (const std::string& member : members) {
        uid_t uid = 0;
        if (!UidOf(member, uid) || !IsTrustedOwner(uid))
            return true;
    }
    bool others = false;
    ForEachUser([&](const struct passwd& user) {
        others = user.pw_gid == group && !IsTrustedOwner(user.pw_uid);
        return !others;
    });
    return others;
}
