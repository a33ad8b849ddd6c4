// Replaces a user's file without ever leaving it half written, and never
// through another user's link. The new bytes go to a temporary file in the
// target's own folder, which is renamed over the target only once it is
// complete and closed. A failed write, or a signal that ends the program,
// leaves the old file as it was and no temporary file behind.
//
// Failures are one sentence each: "can't create SHOWN: reason" when the
// file could not be made at all (a folder stands there, the folder is
// another user's), "can't write SHOWN: reason" when it could not be
// completed (a full disk, a size limit). SHOWN is the path, or what the
// caller names it by.
#ifndef XBM2GTB_REPLACE_FILE_H
#define XBM2GTB_REPLACE_FILE_H

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/types.h>

#include <boost/noncopyable.hpp>

#include "output_folder/output_folder.h"

struct ReplacementTarget;

// Whether the bytes must be on the disk before the rename, so that even a
// power cut leaves either the old file or the new one. Costs a disk flush.
enum class Durability { kRenameOnly, kSyncFirst };

// One file being replaced.
class PendingFile : private boost::noncopyable {
public:
    // The file at `path`. Its folder is opened as an output folder is
    // (output_folder.h): no folder, nor link on the way, that another user
    // controls. A link at the name is the user's way of naming another file
    // when the user or root owns it, and is followed; another user's link
    // is replaced as a name in the user's own folder and refused in a
    // shared one. Anything there that is not a regular file is refused. An
    // existing file keeps its permission bits (and its owner, where the
    // system allows it). `shown` is how messages name the file ("" for the
    // path itself).
    static std::unique_ptr<PendingFile> Open(const std::string& path, std::string& error,
                                             Durability durability = Durability::kRenameOnly,
                                             const std::string& shown = "");

    // The file `name` in a folder the caller opened, where nothing is
    // followed: a link that stands at the name is replaced as a name, like
    // a file that was not there, and never written through. The temporary
    // file is ".NAME.SUFFIX"; a random suffix when none is given.
    static std::unique_ptr<PendingFile> OpenIn(int folder, const std::string& name, const std::string& shown,
                                               std::string& error, Durability durability = Durability::kRenameOnly,
                                               const std::string& suffix = "");
    ~PendingFile();  // removes the temporary file unless it was put in place

    // Where the new bytes go, until Finish.
    std::FILE* stream() const { return stream_; }

    // Flushes and closes the temporary file, checking every step, since a
    // full disk often shows only at the flush or the close.
    bool Finish(std::string& error);

    // Renames the finished temporary file over the target.
    bool Install(std::string& error);

    // For several files that go in together: puts the new file in place and
    // keeps the one it displaces aside, under the temporary name, until
    // Commit removes it or Undo puts it back. Refuses a name that was taken
    // since the file was opened.
    bool InstallKeepingOld(std::string& error);
    void Undo();
    void Commit();

private:
    PendingFile() = default;
    static std::unique_ptr<PendingFile> Start(const ReplacementTarget& target, std::string& error,
                                              Durability durability, const std::string& suffix);
    bool Failed(const char* stage, int code, std::string& error) const;
    void RemoveOwnTemporary();

    std::unique_ptr<OutputFolder> ownFolder_;  // the folder Open found, kept open
    int folder_ = -1;          // what the names below are in
    std::string target_;
    std::string temporary_;
    std::string shown_;
    std::FILE* stream_ = nullptr;
    Durability durability_ = Durability::kRenameOnly;
    mode_t oldMode_ = 0;       // given again once written, set-ID bits and all
    FileIdentity made_;        // the temporary file, so that only it is removed
    FileIdentity displaced_;   // the old file, once InstallKeepingOld moved it aside
    enum class Placed { kNot, kReplaced, kExchanged, kMovedAside, kNew } placed_ = Placed::kNot;
};

// Whether Open would accept `path`, without making anything: for a program
// that must not read what it could not write back (a named pipe, say).
bool CanReplace(const std::string& path, const std::string& shown, std::string& error);

// Whether the file `name` in an open folder could be removed: the folder
// is writable, and in a sticky folder the file is the user's. Nothing
// there is fine. A refusal reads "can't remove SHOWN: reason".
bool CheckRemovable(int folder, const std::string& name, const std::string& shown, std::string& error);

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
// lower-case letters or digits.
const int kTemporarySuffixLength = 6;
std::string RandomSuffix();
bool IsTemporarySuffix(const std::string& suffix);

// Open, write `bytes`, Finish and Install in one call.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error,
                 Durability durability = Durability::kRenameOnly, const std::string& shown = "");
bool ReplaceFileIn(int folder, const std::string& name, const std::string& bytes, const std::string& shown,
                   std::string& error, Durability durability = Durability::kRenameOnly);

#endif
