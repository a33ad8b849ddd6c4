// Pictures and fonts the page sends. Each is kept in a private temporary
// folder, under a name made here, until the show is saved; then the ones
// the show uses are copied beside it, into folders of the show's own, so
// that the page never names a place on the machine.
#ifndef XBM2GTB_UPLOADS_H
#define XBM2GTB_UPLOADS_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/noncopyable.hpp>

#include "show/show.h"

enum class UploadKind { kPicture, kFont };

class Uploads : private boost::noncopyable {
public:
    // `showPath`: where the show is saved; its pictures go to the folder
    // NAME-pictures beside it ("window-pictures" for "window.toml"), its
    // fonts to NAME-fonts.
    explicit Uploads(const std::string& showPath);
    ~Uploads();  // removes the temporary folder and what is in it

    // Makes the temporary folder, readable by this user only, and removes
    // those that killed studios of the same user left.
    bool Open(std::string& error);
    const std::string& temporaryFolder() const { return folder_; }
    // Where temporary folders go: TMPDIR, or /tmp.
    static std::string TemporaryBase();
    void RemoveTemporaryFolder();

    // Keeps `bytes`, which must begin as a picture gtbmake reads or as a
    // font file; `given` is the file's name on the user's side, of which
    // only a tame stem is used. `source` is what the show names it by:
    // "window-pictures/logo.png", "window-fonts/pixel.bdf".
    bool Add(UploadKind kind, const std::string& given, const std::string& bytes, std::string& source,
             std::string& error);

    // Forgets an upload that turned out not to be read after all.
    void Remove(const std::string& source);

    // The file an unsaved upload's source stands for; empty for others.
    std::string PendingPath(const std::string& source) const;

    // Copies the uploads `show` uses to their places beside the show file;
    // `copied` names what was written, for TakeBack when the save fails.
    bool Copy(const Show& show, std::vector<std::string>& copied, std::string& error);
    void TakeBack(const std::vector<std::string>& copied);

    // The show was saved: the uploads it uses are its own files now.
    void Saved(const Show& show);

    // An error from reading a pending upload, naming its source instead of
    // the temporary file.
    std::string InSourceTerms(const std::string& error) const;

private:
    std::string FolderFor(UploadKind kind) const;

    std::string showFolder_;  // with its final "/", or empty
    std::string showStem_;    // "window"
    std::string folder_;      // the temporary folder
    int lock_ = -1;           // held on it while the studio runs
    mutable std::mutex mutex_;
    std::map<std::string, std::string> pending_;  // source -> temporary file
};

// The sources a show's items name: pictures, and fonts given by a path.
std::vector<std::string> SourcesOf(const Show& show);

// The temporary folders are "gtbstudio-XXXXXX" in TMPDIR or /tmp.
const char kTemporaryPrefix[] = "gtbstudio-";

// Removes the temporary folders in `base` that studios of this user left
// when they were killed: those no running studio holds.
void RemoveAbandonedFolders(const std::string& base);

// How messages call a file the user's side named: its name without the
// folders, shortened when long.
std::string GivenName(const std::string& given);

// A tame file stem from a name given by the user's side: lower-case ASCII
// letters, digits, "-" and "_", at most 40 of them; `fallback` when none.
std::string TameStem(const std::string& given, const std::string& fallback = "picture");

#endif
