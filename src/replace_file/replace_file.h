// Replaces a user's file without ever leaving it half written. The new bytes
// go to a temporary file in the target's own folder, which is renamed over
// the target only once it is complete and closed. A failed write, or a
// signal that ends the program, leaves the old file as it was and no
// temporary file behind.
#ifndef XBM2GTB_REPLACE_FILE_H
#define XBM2GTB_REPLACE_FILE_H

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include <fcntl.h>

#include <boost/noncopyable.hpp>

struct ReplacementTarget;

struct FileError {
    // What could not be done: making the file at all (it is a folder, the
    // folder is read-only, ...), or completing it (a full disk, a size limit).
    enum class Stage { kCreate, kWrite };
    Stage stage = Stage::kCreate;
    std::string reason;  // "Permission denied", "Is a directory", ...

    // "can't create PATH: reason" or "can't write PATH: reason".
    std::string Sentence(const std::string& path) const;
};

// Whether the bytes must be on the disk before the rename, so that even a
// power cut leaves either the old file or the new one. Costs a disk flush.
enum class Durability { kRenameOnly, kSyncFirst };

// One file being replaced. Symbolic links are followed as the kernel
// follows them for any program, with the same protections: the file a link
// points to is replaced and the link stays. An existing file keeps its
// permission bits (and its owner, where the system allows it). Anything at
// the path that is not a regular file is refused, and so is a file in a
// shared (sticky) folder that only its owner may replace.
class PendingFile : private boost::noncopyable {
public:
    // Checks what stands at `path` and opens the temporary file beside it.
    // Returns null and fills `error` when the file cannot be made.
    static std::unique_ptr<PendingFile> Open(const std::string& path, FileError& error,
                                             Durability durability = Durability::kRenameOnly);

    // The same for the file `name` in an open folder (its handle), where
    // nothing is followed: a link that stands at the name is replaced as a
    // name, like a file that was not there, and never written through.
    static std::unique_ptr<PendingFile> OpenIn(int folder, const std::string& name, FileError& error,
                                               Durability durability = Durability::kRenameOnly);
    ~PendingFile();  // removes the temporary file unless Install succeeded

    // Where the new bytes go, until Finish.
    std::FILE* stream() const { return stream_; }

    // Flushes and closes the temporary file, checking every step, since a
    // full disk often shows only at the flush or the close.
    bool Finish(FileError& error);

    // Renames the finished temporary file over the target.
    bool Install(FileError& error);

private:
    PendingFile() = default;
    static std::unique_ptr<PendingFile> Start(const ReplacementTarget& target, FileError& error, Durability durability);

    int folder_ = AT_FDCWD;    // what the paths below are relative to
    std::string target_;
    std::string temporary_;
    std::string placeholder_;  // the empty file made where a dangling link points
    std::FILE* stream_ = nullptr;
    Durability durability_ = Durability::kRenameOnly;
    mode_t oldMode_ = 0;  // given again once written, set-ID bits and all
    bool installed_ = false;
};

// Whether Open would accept `path`, without making anything: for a program
// that must not read what it could not write back (a named pipe, say).
bool CanReplace(const std::string& path, FileError& error);

// Whether the file `name` in an open folder could be removed: the folder
// is writable, and in a sticky folder the file is the user's. Nothing
// there is fine.
bool CheckRemovable(int folder, const std::string& name, FileError& error);

// Holds off the signals that end a program while it lives, so that several
// files can be put in place together: a Ctrl-C lands after the last one.
class SignalsHeld : private boost::noncopyable {
public:
    SignalsHeld();
    ~SignalsHeld();

private:
    sigset_t previous_;
};

// Temporary files are named ".NAME.xxxxxx" beside the file NAME, with six
// lower-case letters or digits. Whether `name` is one made for `fileName`,
// so that a later run can remove what a killed one left.
const int kTemporarySuffixLength = 6;
bool IsTemporaryNameOf(const std::string& name, const std::string& fileName);

// Open, write `bytes`, Finish and Install in one call.
bool ReplaceFile(const std::string& path, const std::string& bytes, FileError& error,
                 Durability durability = Durability::kRenameOnly);
bool ReplaceFileIn(int folder, const std::string& name, const std::string& bytes, FileError& error,
                   Durability durability = Durability::kRenameOnly);

#endif
