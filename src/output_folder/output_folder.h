// The folder a run writes its files in, opened once and kept open: every
// file goes in, is replaced and is removed through the folder's handle, by
// name, so a link that stands where a file goes is never written through,
// and the folder cannot be swapped for another halfway. A folder is taken
// only where no other user controls what is in it.
#ifndef XBM2GTB_OUTPUT_FOLDER_H
#define XBM2GTB_OUTPUT_FOLDER_H

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include <boost/noncopyable.hpp>

class OutputFolder : private boost::noncopyable {
public:
    OutputFolder() = default;
    ~OutputFolder();

    // Opens the folder at `path` ("" is the current one). It is taken when
    // it belongs to the user (or root) and no other user may write in it,
    // or when it is sticky (as /tmp is, where others may add files but not
    // replace the user's); and when no link on the way to it belongs to
    // another user. With `make`, a missing last folder is made (its parent
    // must be there). A refusal is one line naming the folder, ending with
    // `hint` ("give -o a folder of your own").
    bool Open(const std::string& path, bool make, const std::string& hint, std::string& error);

    // The same for the folder one file is replaced in, with the reason
    // alone on failure ("No such file or directory", "the folder shared/
    // may be written by other users"), for the caller's own sentence.
    bool OpenForAFile(const std::string& path, std::string& reason);

    int fd() const { return fd_; }
    bool made() const { return made_; }
    // Whether others may add names here, but replace none of the user's.
    bool sticky() const { return sticky_; }

    // Removes the folder again when Open made it and it is still empty.
    void RemoveIfMade();

    // The names in the folder, hidden ones too; none when it can't be read.
    std::vector<std::string> Names() const;

private:
    int fd_ = -1;
    int parent_ = -1;       // kept to remove a folder made here
    std::string name_;      // the folder's name in its parent
    bool made_ = false;
    bool sticky_ = false;
    bool makeFailed_ = false;

    bool Walk(const std::string& path, bool make, std::string& refusal, int& code);
};


// How messages name a folder given as `path`: "party/", or "this folder".
std::string FolderInMessages(const std::string& path);

// A file's identity, to tell whether two names are one file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// The identity of the file at `path`, links followed; false when it is not there.
bool IdentityOf(const std::string& path, FileIdentity& identity);

// A file a run reads, which it must never write over, and how a refusal
// calls it ("the picture").
struct RunInput {
    FileIdentity identity;
    std::string role;
};

// The inputs that are there; one that is not, reading will say why.
std::vector<RunInput> InputsAt(const std::vector<std::pair<std::string, std::string>>& pathsAndRoles);

// The input that is the file `identity`, or at `path` by any name (links
// followed); null for none.
const RunInput* InputWithIdentity(const FileIdentity& identity, const std::vector<RunInput>& inputs);
const RunInput* InputAt(const std::string& path, const std::vector<RunInput>& inputs);

#endif
