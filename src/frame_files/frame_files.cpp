#include "frame_files/frame_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "display_file/display_file.h"
#include "replace_file/replace_file.h"
#include "xbm_writer/xbm_writer.h"

namespace {

void WriteFrame(std::FILE* stream, const Frame& frame, const std::string& path, FrameFormat format) {
    if (format == FrameFormat::kDisplayFile) {
        WriteDisplayBytes(stream, EncodeColumns(frame.pixels), frame.delay);
    } else {
        const std::string text = XbmText(frame.pixels, XbmNameFor(path));
        std::fwrite(text.data(), 1, text.size(), stream);
    }
}

std::string Failed(const std::string& path, const FileError& error) {
    return std::string("can't ") + (error.stage == FileError::Stage::kCreate ? "create " : "write ") +
           path + ": " + error.reason;
}

}  // namespace

const char* ExtensionOf(FrameFormat format) {
    return format == FrameFormat::kDisplayFile ? kDisplayFileExtension : ".xbm";
}

std::vector<std::string> FramePaths(const std::string& stem, std::size_t count, FrameFormat format) {
    if (count == 1)
        return {stem + ExtensionOf(format)};
    std::vector<std::string> paths;
    for (std::size_t number = 1; number <= count; ++number)
        paths.push_back(FramePath(stem, number, count, ExtensionOf(format)));
    return paths;
}

bool WriteFrameFiles(const std::vector<Frame>& frames, const std::vector<std::string>& paths,
                     FrameFormat format, std::string& error) {
    std::vector<std::unique_ptr<PendingFile>> pending;
    FileError fileError;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::unique_ptr<PendingFile> file = PendingFile::Open(paths[i], fileError);
        if (file == nullptr) {
            error = Failed(paths[i], fileError);
            return false;  // the temporary files made so far go with `pending`
        }
        WriteFrame(file->stream(), frames[i], paths[i], format);
        if (!file->Finish(fileError)) {
            error = Failed(paths[i], fileError);
            return false;
        }
        pending.push_back(std::move(file));
    }
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (!pending[i]->Install(fileError)) {
            error = Failed(paths[i], fileError);
            return false;
        }
    }
    return true;
}

bool RemoveStaleFrames(const std::string& stem, const std::vector<std::string>& keep,
                       FrameFormat format, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path stemPath(stem);
    const fs::path folder = stemPath.has_parent_path() ? stemPath.parent_path() : fs::path(".");
    const std::string stemName = stemPath.filename().string();
    std::vector<std::string> keptNames;
    for (const std::string& path : keep)
        keptNames.push_back(fs::path(path).filename().string());

    std::error_code code;
    for (fs::directory_iterator entry(folder, code), end; !code && entry != end; entry.increment(code)) {
        const std::string name = entry->path().filename().string();
        if (!IsFramePathOf(name, stemName, ExtensionOf(format)) ||
            std::find(keptNames.begin(), keptNames.end(), name) != keptNames.end() ||
            entry->is_directory(code))
            continue;
        if (std::remove(entry->path().c_str()) != 0) {
            const fs::path shown = stemPath.has_parent_path() ? folder / name : fs::path(name);
            error = "can't remove the old frame " + shown.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    if (code) {
        error = "can't look for old frames in " + folder.string() + ": " + code.message();
        return false;
    }
    return true;
}
