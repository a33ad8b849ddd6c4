#include "frame_files/frame_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "checkpoint/checkpoint.h"
#include "display_file/display_file.h"
#include "naming/naming.h"
#include "replace_file/replace_file.h"
#include "xbm_writer/xbm_writer.h"

namespace {

const char kRecordHeading[] =
    "# The files gtbmake last wrote here under this name. Its next run for\n"
    "# the name replaces or removes them, and touches nothing else.\n";

// Far more than 10,000 frame names take.
const std::size_t kLongestRecord = 1 << 20;

// Keeps other gtbmake runs out of the folder while this one writes: two
// runs for one name would otherwise remove each other's frames.
class FolderLock {
public:
    ~FolderLock() {
        if (locked_)
            flock(fd_, LOCK_UN);
    }

    void Take(int folder, const std::function<void()>& waiting) {
        // A folder that can't be locked (a file system without locks) is
        // written all the same.
        fd_ = folder;
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return;
        }
        if (errno != EWOULDBLOCK)
            return;
        waiting();
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR)
                return;
        }
        locked_ = true;
    }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// In a folder others may write but not clear (/tmp), a list someone else
// left there says nothing about this user's files.
bool Trusted(int folder, const struct stat& record) {
    struct stat status;
    return record.st_uid == geteuid() || (fstat(folder, &status) == 0 && (status.st_mode & S_ISVTX) == 0);
}

bool IsRegularFileIn(int folder, const std::string& name, struct stat& status) {
    return fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

std::string ReadRecordText(int folder, const std::string& name) {
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "";
    std::string text;
    char piece[1 << 14];
    for (ssize_t count; text.size() <= kLongestRecord && (count = read(fd, piece, sizeof piece)) > 0;)
        text.append(piece, static_cast<std::size_t>(count));
    close(fd);
    return text.size() <= kLongestRecord ? text : "";
}

// The record as the run found it: the names that can be this set's, and
// its text, to put back if the run fails before its files go in.
struct RecordBefore {
    bool existed = false;
    bool trusted = false;
    std::string text;
    std::vector<std::string> names;
};

RecordBefore ReadRecord(const FrameSet& set, int folder) {
    struct stat status;
    RecordBefore before;
    before.existed = fstatat(folder, set.record.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (!before.existed || !S_ISREG(status.st_mode) || !Trusted(folder, status))
        return before;
    before.trusted = true;
    before.text = ReadRecordText(folder, set.record);
    const std::string& text = before.text;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        const std::string name = text.substr(start, end - start);
        if (name.find('/') == std::string::npos && set.owns(name))
            before.names.push_back(name);
    }
    return before;
}

// A failed run leaves the record as it found it: its own removed, the
// user's earlier one written back.
void RestoreRecord(const FrameSet& set, int folder, const RecordBefore& before) {
    struct stat status;
    std::string ignored;
    if (before.trusted)
        ReplaceFileIn(folder, set.record, before.text, set.PathOf(set.record), ignored);
    else if (!before.existed && IsRegularFileIn(folder, set.record, status) && status.st_uid == geteuid())
        unlinkat(folder, set.record.c_str(), 0);
}

bool WriteRecord(const FrameSet& set, int folder, const std::vector<std::string>& names, std::string& error) {
    std::string text = kRecordHeading;
    for (const std::string& name : names)
        text += name + "\n";
    // Another user's list, in a folder both may write, is replaced whole
    // rather than written into.
    struct stat status;
    if (IsRegularFileIn(folder, set.record, status) &&
        faccessat(folder, set.record.c_str(), W_OK, AT_EACCESS) != 0)
        unlinkat(folder, set.record.c_str(), 0);
    return ReplaceFileIn(folder, set.record, text, set.PathOf(set.record), error);
}

// While a run makes its temporary files, a mark beside them says so: the
// record's own temporary file, never put in place, holding the suffix the
// files share. It goes with them, at a signal too; only a run killed
// beyond catching (SIGKILL, a power cut) leaves it, and the next run then
// removes what it names.
std::string MarkText(const std::string& suffix) {
    return "# gtbmake is writing files here, their temporary names ending in ." + suffix + "\n";
}

std::unique_ptr<PendingFile> MarkRunning(const FrameSet& set, int folder, const std::string& suffix) {
    std::string unmarked;  // where even the mark can't be made, the files will say why in their own names
    std::unique_ptr<PendingFile> mark = PendingFile::OpenIn(folder, set.record, set.PathOf(set.record), unmarked,
                                                            Durability::kRenameOnly, suffix);
    if (mark != nullptr) {
        std::fputs(MarkText(suffix).c_str(), mark->stream());
        if (!mark->Finish(unmarked))
            mark.reset();
    }
    return mark;
}

// The suffix a killed run's mark names; empty when there is none. A file
// of the mark's name is one only when it is the user's and holds its text.
std::string KilledRunSuffix(const FrameSet& set, const OutputFolder& folder, const std::string& name) {
    const std::string start = "." + set.record + ".";
    const std::string suffix = name.compare(0, start.size(), start) == 0 ? name.substr(start.size()) : "";
    struct stat status;
    if (!IsTemporarySuffix(suffix) || !IsRegularFileIn(folder.fd(), name, status) || status.st_uid != geteuid())
        return "";
    return ReadRecordText(folder.fd(), name) == MarkText(suffix) ? suffix : "";
}

// The temporary files of killed runs: the user's own, named for a file
// this set could have made, with a suffix a mark names. A file that only
// looks like one is someone's, and stays.
void RemoveLeftovers(const FrameSet& set, const OutputFolder& folder) {
    const std::vector<std::string> names = folder.Names();
    std::vector<std::string> suffixes;
    for (const std::string& name : names) {
        const std::string suffix = KilledRunSuffix(set, folder, name);
        if (!suffix.empty())
            suffixes.push_back("." + suffix);
    }
    for (const std::string& ending : suffixes) {
        for (const std::string& name : names) {
            if (name.size() <= ending.size() + 1 || name[0] != '.' ||
                name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
                continue;
            const std::string of = name.substr(1, name.size() - ending.size() - 1);
            struct stat status;
            if ((of == set.record || set.owns(of)) && IsRegularFileIn(folder.fd(), name, status) &&
                status.st_uid == geteuid())
                unlinkat(folder.fd(), name.c_str(), 0);
        }
    }
}

using PendingFiles = std::vector<std::unique_ptr<PendingFile>>;

bool WriteTemporaryFiles(const std::vector<Frame>& frames, const FrameSet& set, int folder, FrameFormat format,
                         const std::string& suffix, PendingFiles& pending, std::string& error, Progress& progress) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string& name = set.names[i];
        std::unique_ptr<PendingFile> file =
            PendingFile::OpenIn(folder, name, set.PathOf(name), error, Durability::kRenameOnly, suffix);
        if (file == nullptr)
            return false;  // the temporary files made so far go with `pending`
        const std::string bytes = FrameFileBytes(frames[i], format, set.PathOf(name));
        std::fwrite(bytes.data(), 1, bytes.size(), file->stream());
        if (!file->Finish(error))
            return false;
        pending.push_back(std::move(file));
        if (!progress.Step("writing file", i + 1, frames.size())) {
            error = kStopped;
            return false;  // the temporary files go with `pending`
        }
    }
    return true;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A file at one of this run's names that no earlier run wrote, where the
// set keeps such files: the person's own, which the run must not replace.
bool CheckNoneUnrecorded(const FrameSet& set, int folder, const std::vector<std::string>& recorded,
                         std::string& error) {
    if (!set.keepsUnrecorded)
        return true;
    for (const std::string& name : set.names) {
        struct stat status;
        if (Holds(recorded, name) || fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        error = set.PathOf(name) + " was not written by gtbmake, and is kept; remove it to have it replaced, or " +
                set.hint;
        return false;
    }
    return true;
}

// The files the last run wrote that this one does not, as they stand now:
// one that is gone, or that is no longer a plain file (a folder made under
// the name since), is left alone. Each must be removable before anything
// is replaced, or the run would stop half done.
bool StaleFiles(const FrameSet& set, int folder, const std::vector<std::string>& recorded,
                std::vector<std::string>& stale, std::string& error) {
    for (const std::string& name : recorded) {
        struct stat status;
        if (Holds(set.names, name) || !IsRegularFileIn(folder, name, status))
            continue;
        if (!CheckRemovable(folder, name, "the old frame " + set.PathOf(name), error))
            return false;
        stale.push_back(name);
    }
    return true;
}

std::vector<std::string> Union(std::vector<std::string> names, const std::vector<std::string>& more) {
    for (const std::string& name : more) {
        if (!Holds(names, name))
            names.push_back(name);
    }
    return names;
}

// Every new file goes in, keeping the one it displaces aside; if any
// can't (a name another user took meanwhile), those already in are taken
// back out and the old ones put back, so the folder holds the old set whole.
bool InstallAll(PendingFiles& pending, std::string& error) {
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (!pending[i]->InstallKeepingOld(error)) {
            while (i-- > 0)
                pending[i]->Undo();
            return false;
        }
        if (i == 0)
            Checkpoint("first-file-in");
    }
    for (std::unique_ptr<PendingFile>& file : pending)
        file->Commit();
    return true;
}

// The renames, the removals and the record, with the signals held: a
// Ctrl-C or a kill that can be caught lands once the new set is whole. A
// kill that cannot be caught leaves the record naming every file of both
// sets and the temporary files, so the next run still knows what to clear.
// A set that can't go in leaves the record as it was.
bool PutInPlace(const FrameSet& set, int folder, PendingFiles& pending, const RecordBefore& before,
                const std::vector<std::string>& stale, std::string& error) {
    const SignalsHeld held;
    const std::vector<std::string> both = Union(before.names, set.names);
    if (both != before.names && !WriteRecord(set, folder, both, error))
        return false;
    if (!InstallAll(pending, error)) {
        if (both != before.names)
            RestoreRecord(set, folder, before);
        return false;
    }
    for (const std::string& name : stale) {
        if (unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
            error = "can't remove the old frame " + set.PathOf(name) + ": " + std::strerror(errno);
            return false;
        }
    }
    return set.names == both || WriteRecord(set, folder, set.names, error);
}

}  // namespace

std::string FrameFileBytes(const Frame& frame, FrameFormat format, const std::string& path) {
    if (format == FrameFormat::kDisplayFile)
        return DisplayFileBytes(EncodeColumns(frame.pixels), frame.delay);
    return XbmText(frame.pixels, XbmNameFor(path));
}

const char* ExtensionOf(FrameFormat format) {
    return format == FrameFormat::kDisplayFile ? kDisplayFileExtension : kXbmExtension;
}

FrameSet FrameSetFor(const std::string& stem, std::size_t count, FrameFormat format) {
    const std::size_t nameStart = stem.rfind('/') + 1;  // 0 when there is no folder
    const std::string stemName = stem.substr(nameStart);
    const std::string extension = ExtensionOf(format);
    FrameSet set;
    set.prefix = stem.substr(0, nameStart);
    set.names = FrameNames(stemName, count, extension);
    set.record = RecordName(stemName, extension);
    set.owns = [stemName, extension](const std::string& name) {
        return IsFrameNameOf(name, stemName, extension);
    };
    set.keepsUnrecorded = format == FrameFormat::kXbm;
    set.hint = "give -o another name";
    return set;
}

FrameSet ShowFrameSet(const std::string& folder, std::size_t count, FrameFormat format) {
    const std::string extension = ExtensionOf(format);
    FrameSet set;
    set.prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    set.names = ShowFileNames(count, extension);
    set.record = ShowRecordName(extension);
    set.owns = [extension](const std::string& name) { return IsShowFileName(name, extension); };
    set.keepsUnrecorded = true;
    set.hint = "give -o another folder";
    return set;
}

bool CheckNoInputIsOwned(const FrameSet& set, const OutputFolder& folder, const std::vector<RunInput>& inputs,
                         std::string& error) {
    if (inputs.empty())
        return true;
    for (const std::string& name : folder.Names()) {
        struct stat status;
        if (!(set.owns(name) || name == set.record) || !IsRegularFileIn(folder.fd(), name, status))
            continue;
        if (const RunInput* input = InputWithIdentity({status.st_dev, status.st_ino}, inputs)) {
            error = set.PathOf(name) + " is " + input->role + " this run reads, and is kept; " + set.hint;
            return false;
        }
    }
    return true;
}

bool WriteFrameSet(const std::vector<Frame>& frames, const FrameSet& set, const OutputFolder& folder,
                   FrameFormat format, const std::function<void()>& waiting, std::string& error,
                   Progress& progress) {
    FolderLock lock;
    lock.Take(folder.fd(), waiting);
    const RecordBefore before = ReadRecord(set, folder.fd());
    RemoveLeftovers(set, folder);
    if (!CheckNoneUnrecorded(set, folder.fd(), before.names, error))
        return false;
    const std::string suffix = RandomSuffix();
    const std::unique_ptr<PendingFile> mark = MarkRunning(set, folder.fd(), suffix);
    PendingFiles pending;  // removed before the mark
    std::vector<std::string> stale;
    if (!WriteTemporaryFiles(frames, set, folder.fd(), format, suffix, pending, error, progress))
        return false;
    Checkpoint("files-made");
    return StaleFiles(set, folder.fd(), before.names, stale, error) &&
           PutInPlace(set, folder.fd(), pending, before, stale, error);
}
