// Who else is on the machine, as far as files are concerned: the names of
// users for messages, and whether a group holds anyone but the user. The
// programs that link fully statically read the system's files themselves
// (users_files.cpp); the others ask the system's name services, which
// know the users of a network too (users.cpp).
#ifndef XBM2GTB_USERS_H
#define XBM2GTB_USERS_H

#include <string>

#include <sys/types.h>

// Whose files and links are trusted as the user's own: the user's and root's.
bool IsTrustedOwner(uid_t owner);

// A user's name, or the number when the system knows no name.
std::string UserName(uid_t user);

// Whether a user other than this one (and root) is in group `group`:
// listed in it, or having it as their own group.
bool OthersInGroup(gid_t group);

#endif
