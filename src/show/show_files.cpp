#include "show/show_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "naming/naming.h"

namespace {

// The show's folder, made when it is not there yet (its parent must be).
class OutputFolder {
public:
    bool Make(const std::string& path, std::string& error) {
        path_ = path;
        if (mkdir(path.c_str(), 0777) == 0) {
            made_ = true;
            return true;
        }
        struct stat status;
        if (errno == EEXIST && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            return true;
        error = errno == EEXIST ? path + " is not a folder, and a show's files go to a folder"
                                : "can't make the folder " + path + ": " + std::strerror(errno);
        return false;
    }

    void Abandon() {
        if (made_)
            rmdir(path_.c_str());
    }

private:
    std::string path_;
    bool made_ = false;
};

}  // namespace

bool WriteShowFiles(const std::vector<Frame>& frames, const std::string& folder, const FrameSet& set,
                    FrameFormat format, const std::function<void()>& waiting, std::string& error,
                    Progress& progress) {
    OutputFolder made;
    if (!made.Make(folder, error))
        return false;
    if (WriteFrameSet(frames, set, format, waiting, error, progress))
        return true;
    made.Abandon();
    return false;
}

std::vector<std::string> StrayShowFiles(const FrameSet& set, FrameFormat format) {
    namespace fs = std::filesystem;
    std::vector<std::string> strays;
    std::error_code code;
    for (fs::directory_iterator entry(set.prefix, code), end; !code && entry != end; entry.increment(code)) {
        const std::string name = entry->path().filename().string();
        if (IsShowFileName(name, ExtensionOf(format)) &&
            std::find(set.names.begin(), set.names.end(), name) == set.names.end())
            strays.push_back(name);
    }
    std::sort(strays.begin(), strays.end());
    return strays;
}
