/*
 * Splits paths at their last '/' into a folder and a name, and finds the running program's folder
 * through /proc/self/exe.
 */
#include "paths/paths.h"

#include <unistd.h>

std::string FolderPrefixOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string FolderToOpen(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// With no '/', rfind's npos plus one wraps to 0, so the whole path is the name.
std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::string ProgramFolder() {
    char self[4096];
    const ssize_t size = readlink("/proc/self/exe", self, sizeof self - 1);
    return size > 0 ? FolderPrefixOf(std::string(self, static_cast<std::size_t>(size))) : "";
}
