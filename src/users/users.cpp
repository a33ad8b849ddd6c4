/*
 * Answers the questions of users.h through the C library's user and group lookups, so users known
 * only to the name services count too. UserName uses the reentrant getpwuid_r with its own buffer;
 * OthersInGroup serialises its non-reentrant calls behind one mutex.
 */
#include "users/users.h"

#include <mutex>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

bool IsTrustedOwner(uid_t owner) {
    return owner == geteuid() || owner == 0;
}

std::string UserName(uid_t user) {
    struct passwd entry, *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    // Also reached when the entry does not fit the 4096-byte buffer, getpwuid_r then failing with
    // ERANGE.
    return std::to_string(user);
}

bool OthersInGroup(gid_t group) {
    static std::mutex entries;  // the user database is read one entry at a time
    const std::lock_guard<std::mutex> lock(entries);
    if (struct group* found = getgrgid(group)) {
        for (char** member = found->gr_mem; *member != nullptr; ++member) {
            const struct passwd* user = getpwnam(*member);
            // A listed member the database cannot find counts as another user, so an unknown name
            // is not taken for the user's own.
            if (user == nullptr || !IsTrustedOwner(user->pw_uid))
                return true;
        }
    }
    bool others = false;
    setpwent();
    while (const struct passwd* user = getpwent()) {
        if (user->pw_gid == group && !IsTrustedOwner(user->pw_uid)) {
            others = true;
            break;
        }
    }
    endpwent();
    return others;
}
