// One studio a show file: a lock, held for the studio's life, on a file
// named after the show's full path, in a folder only this user may enter:
// $XDG_RUNTIME_DIR/gtbstudio, or gtbstudio-locks-UID in the temporary
// folder.
// Nothing there is ever waited on: a named pipe, a link or another user's
// file where the lock goes is refused at once.
#ifndef XBM2GTB_SHOW_LOCK_H
#define XBM2GTB_SHOW_LOCK_H

#include <string>

#include <boost/noncopyable.hpp>

class ShowLock : private boost::noncopyable {
public:
    ShowLock() = default;
    ~ShowLock();  // the lock goes with the studio that held it

    // Takes the lock for the show at `showPath`; `shared` when another
    // studio holds it already. False with a one-line reason.
    bool Take(const std::string& showPath, bool& shared, std::string& error);
    void Drop();

private:
    int fd_ = -1;
    std::string path_;  // set while this studio holds the lock
};

// The folder of this user's locks, made when missing; false with a
// one-line reason when it is not the user's alone.
bool LockFolder(std::string& folder, std::string& error);

#endif
