#include "frame_files/frame_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "display_file/display_file.h"
#include "file_io/file_io.h"
#include "naming/naming.h"
#include "replace_file/replace_file.h"
#include "xbm_writer/xbm_writer.h"

namespace {

const char kRecordHeading[] =
    "# The files gtbmake last wrote here under this name. Its next run for\n"
    "# the name replaces or removes them, and touches nothing else.\n";

// Far more than 10,000 frame names take.
const std::size_t kLongestRecord = 1 << 20;

std::string FolderOf(const FrameSet& set) {
    return set.prefix.empty() ? "." : set.prefix;
}

// Keeps other gtbmake runs out of the folder while this one writes: two
// runs for one name would otherwise remove each other's frames.
class FolderLock {
public:
    ~FolderLock() {
        if (fd_ >= 0)
            close(fd_);
    }

    void Take(const std::string& folder, const std::function<void()>& waiting) {
        // A folder that cannot be opened cannot be written either; writing
        // the first file says why in its own words.
        fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            return;  // taken, or a file system without locks
        waiting();
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }

private:
    int fd_ = -1;
};

// In a folder others may write but not clear (/tmp), a list someone else
// left there says nothing about this user's files.
bool Trusted(const FrameSet& set, const struct stat& record) {
    struct stat folder;
    return record.st_uid == geteuid() ||
           (stat(FolderOf(set).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) == 0);
}

// What the last run recorded: the names that can be this set's.
std::vector<std::string> RecordedNames(const FrameSet& set) {
    const std::string path = set.PathOf(set.record);
    struct stat status;
    std::string text, error;
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || !Trusted(set, status) ||
        !ReadRegularFile(path, text, error, kLongestRecord))
        return {};
    std::vector<std::string> names;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        const std::string name = text.substr(start, end - start);
        if (name.find('/') == std::string::npos && set.owns(name))
            names.push_back(name);
    }
    return names;
}

bool WriteRecord(const FrameSet& set, const std::vector<std::string>& names, std::string& error) {
    std::string text = kRecordHeading;
    for (const std::string& name : names)
        text += name + "\n";
    // Another user's list, in a folder both may write, is replaced whole
    // rather than written into.
    const std::string path = set.PathOf(set.record);
    if (access(path.c_str(), F_OK) == 0 && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        unlink(path.c_str());
    FileError fileError;
    if (ReplaceFile(path, text, fileError))
        return true;
    error = fileError.Sentence(path);
    return false;
}

// Temporary files of this set that a killed run left behind.
void RemoveLeftovers(const FrameSet& set) {
    namespace fs = std::filesystem;
    std::error_code code;
    for (fs::directory_iterator entry(FolderOf(set), code), end; !code && entry != end;
         entry.increment(code)) {
        // ".NAME.xxxxxx": NAME is what the file was to become.
        const std::string name = entry->path().filename().string();
        const std::size_t kAround = 2 + kTemporarySuffixLength;
        if (name.size() <= kAround)
            continue;
        const std::string of = name.substr(1, name.size() - kAround);
        if ((of == set.record || set.owns(of)) && IsTemporaryNameOf(name, of) &&
            entry->is_regular_file(code))
            unlink(entry->path().c_str());
    }
}

void WriteFrame(std::FILE* stream, const Frame& frame, const std::string& path, FrameFormat format) {
    if (format == FrameFormat::kDisplayFile) {
        WriteDisplayBytes(stream, EncodeColumns(frame.pixels), frame.delay);
    } else {
        const std::string text = XbmText(frame.pixels, XbmNameFor(path));
        std::fwrite(text.data(), 1, text.size(), stream);
    }
}

// The converter's own writing, into memory.
class MemoryStream {
public:
    MemoryStream() : stream_(open_memstream(&bytes_, &size_)) {}
    ~MemoryStream() {
        if (stream_ != nullptr)
            std::fclose(stream_);
        std::free(bytes_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* stream() const { return stream_; }
    std::string Bytes() {
        std::fflush(stream_);
        return std::string(bytes_, size_);
    }

private:
    char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};

using PendingFiles = std::vector<std::unique_ptr<PendingFile>>;

bool WriteTemporaryFiles(const std::vector<Frame>& frames, const FrameSet& set, FrameFormat format,
                         PendingFiles& pending, std::string& error, Progress& progress) {
    FileError fileError;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string path = set.PathOf(set.names[i]);
        std::unique_ptr<PendingFile> file = PendingFile::Open(path, fileError);
        if (file == nullptr) {
            error = fileError.Sentence(path);
            return false;  // the temporary files made so far go with `pending`
        }
        WriteFrame(file->stream(), frames[i], path, format);
        if (!file->Finish(fileError)) {
            error = fileError.Sentence(path);
            return false;
        }
        pending.push_back(std::move(file));
        progress.Step("writing file", i + 1, frames.size());
    }
    return true;
}

// The files the last run wrote that this one does not, as they stand now:
// one that is gone, or that is no longer a plain file (a folder made under
// the name since), is left alone. Each must be removable before anything
// is replaced, or the run would stop half done.
bool StaleFiles(const FrameSet& set, const std::vector<std::string>& recorded,
                std::vector<std::string>& stale, std::string& error) {
    for (const std::string& name : recorded) {
        struct stat status;
        const std::string path = set.PathOf(name);
        if (std::find(set.names.begin(), set.names.end(), name) != set.names.end() ||
            lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        FileError fileError;
        if (!CheckRemovable(path, fileError)) {
            error = "can't remove the old frame " + path + ": " + fileError.reason;
            return false;
        }
        stale.push_back(name);
    }
    return true;
}

std::vector<std::string> Union(std::vector<std::string> names, const std::vector<std::string>& more) {
    for (const std::string& name : more) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

// The renames, the removals and the record, with the signals held: a
// Ctrl-C or a kill that can be caught lands once the new set is whole. A
// kill that cannot be caught leaves the record naming every file of both
// sets, so the next run still knows what to clear.
bool PutInPlace(const FrameSet& set, PendingFiles& pending, const std::vector<std::string>& recorded,
                const std::vector<std::string>& stale, std::string& error) {
    const SignalsHeld held;
    const std::vector<std::string> both = Union(recorded, set.names);
    if (both != recorded && !WriteRecord(set, both, error))
        return false;
    FileError fileError;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (!pending[i]->Install(fileError)) {
            error = fileError.Sentence(set.PathOf(set.names[i]));
            return false;
        }
    }
    for (const std::string& name : stale) {
        if (unlink(set.PathOf(name).c_str()) != 0 && errno != ENOENT) {
            error = "can't remove the old frame " + set.PathOf(name) + ": " + std::strerror(errno);
            return false;
        }
    }
    return set.names == both || WriteRecord(set, set.names, error);
}

}  // namespace

std::string FrameFileBytes(const Frame& frame, FrameFormat format, const std::string& path) {
    MemoryStream memory;
    if (memory.stream() == nullptr)
        throw std::bad_alloc();
    WriteFrame(memory.stream(), frame, path, format);
    return memory.Bytes();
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
    return set;
}

FrameSet ShowFrameSet(const std::string& folder, std::size_t count, FrameFormat format) {
    const std::string extension = ExtensionOf(format);
    FrameSet set;
    set.prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    set.names = ShowFileNames(count, extension);
    set.record = ShowRecordName(extension);
    set.owns = [extension](const std::string& name) { return IsShowFileName(name, extension); };
    return set;
}

bool WriteFrameSet(const std::vector<Frame>& frames, const FrameSet& set, FrameFormat format,
                   const std::function<void()>& waiting, std::string& error, Progress& progress) {
    FolderLock lock;
    lock.Take(FolderOf(set), waiting);
    RemoveLeftovers(set);
    PendingFiles pending;
    if (!WriteTemporaryFiles(frames, set, format, pending, error, progress))
        return false;
    const std::vector<std::string> recorded = RecordedNames(set);
    std::vector<std::string> stale;
    return StaleFiles(set, recorded, stale, error) && PutInPlace(set, pending, recorded, stale, error);
}
