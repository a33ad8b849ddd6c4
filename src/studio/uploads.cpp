#include "studio/uploads.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io/file_io.h"
#include "output_folder/output_folder.h"
#include "picture_format/picture_format.h"
#include "replace_file/replace_file.h"

namespace {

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
        case PictureFormat::kUnknown: break;
    }
    return "";
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string StemOf(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool WriteNewFile(const std::string& path, const std::string& bytes, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        written = count > 0 || (count < 0 && errno == EINTR);
        done += count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    if (!written)
        error = std::string("can't keep the picture: ") + std::strerror(errno);
    if (fd >= 0 && close(fd) != 0 && written) {
        error = std::string("can't keep the picture: ") + std::strerror(errno);
        written = false;
    }
    if (!written)
        unlink(path.c_str());
    return written;
}

}  // namespace

std::string TameStem(const std::string& given) {
    std::string name = given.substr(given.find_last_of("/\\") + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    std::string stem;
    for (char c : name) {
        const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        const bool tame = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '_';
        if (tame)
            stem += lower;
        else if (!stem.empty() && stem.back() != '-')
            stem += '-';
        if (stem.size() == 40)
            break;
    }
    while (!stem.empty() && stem.back() == '-')
        stem.pop_back();
    return stem.empty() ? "picture" : stem;
}

Uploads::Uploads(const std::string& showPath)
    : showFolder_(FolderOf(showPath)), picturesName_(StemOf(showPath) + "-pictures") {}

Uploads::~Uploads() {
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    if (lock_ >= 0)
        close(lock_);
}

bool Uploads::Open(std::string& error) {
    const char* given = std::getenv("TMPDIR");
    const std::string base = given != nullptr && given[0] == '/' ? given : "/tmp";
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

void RemoveAbandonedFolders(const std::string& base) {
    namespace fs = std::filesystem;
    // A folder younger than this may belong to a studio that is just
    // starting and has not locked it yet.
    const time_t kSettled = 60;
    std::error_code code;
    for (fs::directory_iterator entry(base, code), end; !code && entry != end; entry.increment(code)) {
        const std::string name = entry->path().filename().string();
        struct stat status;
        if (name.compare(0, std::strlen(kTemporaryPrefix), kTemporaryPrefix) != 0 ||
            lstat(entry->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
            status.st_mtime > time(nullptr) - kSettled)
            continue;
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

bool Uploads::Add(const std::string& given, const std::string& bytes, std::string& source, std::string& error) {
    const PictureFormat format = SniffFormat(bytes.substr(0, kSignatureBytes));
    if (format == PictureFormat::kUnknown) {
        error = TameStem(given) + " is not a picture gtbmake reads (" + kPictureFormatNames + ")";
        return false;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::string stem = TameStem(given), extension = ExtensionFor(format);
    for (int number = 1;; ++number) {
        const std::string name = (number == 1 ? stem : stem + "-" + std::to_string(number)) + extension;
        source = picturesName_ + "/" + name;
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

bool Uploads::Keep(const Show& show, std::string& error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    OutputFolder folder;
    for (const ShowItem& item : show.items) {
        const auto found = pending_.find(item.source);
        if (item.kind == ShowItem::Kind::kText || found == pending_.end())
            continue;
        if (folder.fd() < 0 && !folder.Open(showFolder_ + picturesName_, true,
                                            "save the show in a folder of your own", error))
            return false;
        std::string bytes;
        if (!ReadRegularFile(found->second, bytes, error))
            return false;
        const std::string name = item.source.substr(picturesName_.size() + 1);
        FileError fileError;
        if (!ReplaceFileIn(folder.fd(), name, bytes, fileError)) {
            error = fileError.Sentence(showFolder_ + item.source);
            return false;
        }
        pending_.erase(found);
    }
    return true;
}

std::string Uploads::InSourceTerms(const std::string& error) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [source, path] : pending_) {
        const std::size_t at = error.find(path);
        if (at != std::string::npos)
            return error.substr(0, at) + source + error.substr(at + path.size());
    }
    return error;
}
