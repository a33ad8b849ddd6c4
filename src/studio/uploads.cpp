/*
 * Keeps what the page uploads as files in a private temporary folder. pending_ maps the source the
 * show will name each file by to its temporary path. Open comes first. Add checks the bytes, picks
 * a free name and writes the file. When a show is saved, Copy writes the uploads it uses into the
 * show's own folders. TakeBack unlinks those if the save then fails, and Saved drops the temporary
 * copies once it succeeds. The mutex guards pending_.
 */
#include "studio/uploads.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io/file_io.h"
#include "fonts/fonts.h"
#include "naming/naming.h"
#include "output_folder/output_folder.h"
#include "paths/paths.h"
#include "picture_format/picture_format.h"
#include "replace_file/replace_file.h"

namespace {

// The extension follows the sniffed format, not the given name: a "logo.jpg" holding PNG bytes is
// kept as ".png". Add refuses unknown pictures before they get here.
const char* ExtensionFor(PictureFormat format) {
    switch (format) {
        case PictureFormat::kPng: return ".png";
        case PictureFormat::kJpeg: return ".jpg";
        case PictureFormat::kGif: return ".gif";
        case PictureFormat::kWebp: return ".webp";
        case PictureFormat::kTiff: return ".tif";
        case PictureFormat::kPnm: return ".pnm";
        case PictureFormat::kBmp: return ".bmp";
        case PictureFormat::kSvg: return ".svg";
        case PictureFormat::kXbm: return ".xbm";
        case PictureFormat::kMp4: return ".mp4";
        case PictureFormat::kMatroska: return ".mkv";
        case PictureFormat::kAvi: return ".avi";
        case PictureFormat::kUnknown: break;
    }
    return "";
}

// O_EXCL refuses a path that already exists, and 0600 keeps the file to this user. The loop
// carries on after partial writes and retries on EINTR; a write of zero bytes ends it as a
// failure. The path is unlinked whenever the result is false.
bool WriteNewFile(const std::string& path, const std::string& bytes, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        written = count > 0 || (count < 0 && errno == EINTR);
        done += count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    if (!written)
        error = std::string("can't keep the file: ") + std::strerror(errno);
    // A failing close counts only when the writes succeeded, so the first error is the one
    // reported.
    if (fd >= 0 && close(fd) != 0 && written) {
        error = std::string("can't keep the file: ") + std::strerror(errno);
        written = false;
    }
    if (!written)
        unlink(path.c_str());
    return written;
}

}  // namespace

// With no "/" or "\" in the name, npos + 1 wraps to 0 and the whole name is kept:
// "C:\pics\logo.png" gives "logo.png". An empty name gives "the file"; a name over 100 characters
// gives its first 100 and "...".
std::string GivenName(const std::string& given) {
    const std::size_t kLongest = 100;
    const std::string name = given.substr(given.find_last_of("/\\") + 1);
    return name.empty() ? "the file" : name.size() > kLongest ? name.substr(0, kLongest) + "..." : name;
}

// The first pass strips only ".gz" and the second strips any last extension; dot > 0 keeps a
// leading-dot name whole. "Photo Album.xbm.gz" gives "Photo Album", then "photo-album".
std::string TameStem(const std::string& given, const std::string& fallback) {
    std::string name = given.substr(given.find_last_of("/\\") + 1);
    for (const char* known : {".gz", ""}) {
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0 && (known[0] == '\0' || name.compare(dot, std::string::npos, known) == 0))
            name.erase(dot);
    }
    std::string stem;
    for (char c : name) {
        const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        const bool tame = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '_';
        if (tame)
            stem += lower;
        else if (!stem.empty() && stem.back() != '-')
            stem += '-';
        // The stem stops at 40 characters. A trailing "-" is trimmed below, so it may end shorter.
        if (stem.size() == 40)
            break;
    }
    while (!stem.empty() && stem.back() == '-')
        stem.pop_back();
    return stem.empty() ? fallback : stem;
}

// The default font comes first, then each item's source and own font, in item order. Fonts count
// only when NamesAFontFile accepts them. A source named twice appears twice.
std::vector<std::string> SourcesOf(const Show& show) {
    std::vector<std::string> sources;
    const auto font = show.defaults.find("font");
    if (font != show.defaults.end() && NamesAFontFile(font->second))
        sources.push_back(font->second);
    for (const ShowItem& item : show.items) {
        if (item.kind == ItemKind::kPicture || item.kind == ItemKind::kAnimation)
            sources.push_back(item.source);
        const auto own = item.options.find("font");
        if (own != item.options.end() && NamesAFontFile(own->second))
            sources.push_back(own->second);
    }
    return sources;
}

Uploads::Uploads(const std::string& showPath)
    : showFolder_(FolderPrefixOf(showPath)), showStem_(PictureStem(NameOf(showPath))) {}

Uploads::~Uploads() {
    RemoveTemporaryFolder();
    if (lock_ >= 0)
        close(lock_);
}

void Uploads::RemoveTemporaryFolder() {
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
}

std::string Uploads::FolderFor(UploadKind kind) const {
    return showStem_ + (kind == UploadKind::kPicture ? "-pictures" : "-fonts");
}

// TMPDIR is used only when it is an absolute path; unset or relative gives "/tmp".
std::string Uploads::TemporaryBase() {
    const char* given = std::getenv("TMPDIR");
    return given != nullptr && given[0] == '/' ? given : "/tmp";
}

bool Uploads::Open(std::string& error) {
    const std::string base = TemporaryBase();
    // Clearing other folders first means the one made here is never among those tested.
    RemoveAbandonedFolders(base);
    std::string pattern = base + "/" + kTemporaryPrefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "can't make a temporary folder in " + base + ": " + std::strerror(errno);
        return false;
    }
    folder_ = pattern;
    // Held while the studio runs: a folder whose lock is free was left by
    // a studio that was killed.
    lock_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ >= 0)
        flock(lock_, LOCK_EX | LOCK_NB);
    return true;
}

// A folder is removed only when its name has the mkdtemp shape and lstat shows a real directory.
// It must also be owned by this effective user, unmodified for a minute, and lockable. A studio
// holds its lock while running, so a lock won here marks the folder as abandoned. Any error from
// the directory walk ends it quietly.
void RemoveAbandonedFolders(const std::string& base) {
    namespace fs = std::filesystem;
    // A folder younger than this may belong to a studio that is just
    // starting and has not locked it yet.
    const time_t kSettled = 60;
    std::error_code code;
    for (fs::directory_iterator entry(base, code), end; !code && entry != end; entry.increment(code)) {
        const std::string name = entry->path().filename().string();
        struct stat status;
        // Only names as mkdtemp makes them: the prefix and six characters.
        if (name.size() != std::strlen(kTemporaryPrefix) + 6 ||
            name.compare(0, std::strlen(kTemporaryPrefix), kTemporaryPrefix) != 0 ||
            lstat(entry->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
            status.st_mtime > time(nullptr) - kSettled)
            continue;
        // O_NOFOLLOW refuses a symlink swapped in after the lstat check.
        const int fd = open(entry->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            fs::remove_all(entry->path(), ignored);
        }
        close(fd);
    }
}

// Only the first kSignatureBytes bytes decide the kind. Fonts get the extension FontFileExtension
// gives, pictures the one for the sniffed format.
bool Uploads::Add(UploadKind kind, const std::string& given, const std::string& bytes, std::string& source,
                  std::string& error) {
    const std::string first = bytes.substr(0, kSignatureBytes);
    const PictureFormat format = SniffFormat(first);
    const char* fontExtension = FontFileExtension(first);
    const std::string shown = TameStem(given, kind == UploadKind::kPicture ? "picture" : "font");
    if (kind == UploadKind::kPicture && format == PictureFormat::kUnknown) {
        error = GivenName(given) + " is not a picture or video the studio reads (" + kPictureFormatNames + "; " +
                kVideoFormatNames + ")";
        return false;
    }
    if (kind == UploadKind::kFont && fontExtension == nullptr) {
        error = GivenName(given) + " is not a font file the studio reads (BDF, PCF, TrueType or OpenType)";
        return false;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::string extension = kind == UploadKind::kPicture ? ExtensionFor(format) : fontExtension;
    // Names are tried as "logo.png", then "logo-2.png", "logo-3.png" and so on. A name is skipped
    // while it is pending or anything, even a dangling link, exists at that place beside the show.
    // The lock keeps two Adds from taking the same name.
    for (int number = 1;; ++number) {
        const std::string name = (number == 1 ? shown : shown + "-" + std::to_string(number)) + extension;
        source = FolderFor(kind) + "/" + name;
        struct stat status;
        if (pending_.count(source) != 0 || lstat((showFolder_ + source).c_str(), &status) == 0)
            continue;
        const std::string path = folder_ + "/" + name;
        if (!WriteNewFile(path, bytes, error))
            return false;
        pending_[source] = path;
        return true;
    }
}

// A source that is not pending is ignored.
void Uploads::Remove(const std::string& source) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = pending_.find(source);
    if (found != pending_.end()) {
        unlink(found->second.c_str());
        pending_.erase(found);
    }
}

std::string Uploads::PendingPath(const std::string& source) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = pending_.find(source);
    return found == pending_.end() ? "" : found->second;
}

// Opens each show-side folder at most once per call and writes, through it, each pending source
// the show uses. Sources already in `copied` are skipped, which also covers one source named
// twice. The call stops at the first failure, and `copied` then holds what was written. pending_
// is left alone, so the uploads stay usable until Saved.
bool Uploads::Copy(const Show& show, std::vector<std::string>& copied, std::string& error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::map<std::string, std::unique_ptr<OutputFolder>> folders;
    for (const std::string& source : SourcesOf(show)) {
        const auto found = pending_.find(source);
        if (found == pending_.end() || std::find(copied.begin(), copied.end(), source) != copied.end())
            continue;
        // Every pending source was built by Add as a folder, "/" and a name, so the first "/"
        // splits off "window-pictures".
        const std::string folderName = source.substr(0, source.find('/'));
        std::unique_ptr<OutputFolder>& folder = folders[folderName];
        if (folder == nullptr) {
            folder = std::make_unique<OutputFolder>();
            if (!folder->Open(showFolder_ + folderName, true, "save the show in a folder of your own", error))
                return false;
        }
        std::string bytes;
        if (!ReadRegularFile(found->second, bytes, error))
            return false;
        if (!ReplaceFileIn(folder->fd(), source.substr(folderName.size() + 1), bytes, showFolder_ + source, error))
            return false;
        copied.push_back(source);
    }
    return true;
}

// Only the copies beside the show are unlinked; the temporary files stay pending. No lock is taken
// here.
void Uploads::TakeBack(const std::vector<std::string>& copied) {
    for (const std::string& source : copied)
        unlink((showFolder_ + source).c_str());
}

// Uploads the saved show does not use stay pending, so a later save can still copy them.
void Uploads::Saved(const Show& show) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& source : SourcesOf(show)) {
        const auto found = pending_.find(source);
        if (found != pending_.end()) {
            unlink(found->second.c_str());
            pending_.erase(found);
        }
    }
}

// Only the first pending path found is replaced, and only where it first appears. An error naming
// the temporary file of logo.png then names "window-pictures/logo.png" instead.
std::string Uploads::InSourceTerms(const std::string& error) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [source, path] : pending_) {
        const std::size_t at = error.find(path);
        if (at != std::string::npos)
            return error.substr(0, at) + source + error.substr(at + path.size());
    }
    return error;
}
