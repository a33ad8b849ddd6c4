/*
 * Reads the animation options gtbview and gtbmake share, checks where the animation may go, and
 * gives the board picture's geometry. ReadAnimationRequest turns parsed options into an
 * AnimationRequest; CheckAnimationPath then refuses a path that names a run input, holds anything
 * but an animation of the board, or lacks the format's extension, in that order. What already
 * stands at the path is judged from its first 32 bytes, whose GIF or WebP size is matched against
 * BoardWidth and BoardHeight at each allowed scale.
 */
#include "animation_output/animation_output.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "display_file/display_file.h"
#include "naming/naming.h"

namespace po = boost::program_options;

namespace {

const char* OptionOf(AnimationFormat format) {
    return format == AnimationFormat::kGif ? "-gif" : "-webp";
}

const char* ExtensionOf(AnimationFormat format) {
    return format == AnimationFormat::kGif ? ".gif" : ".webp";
}

// Only the given text is lowercased, so `end` must be written in lower case to match; a text
// shorter than `end` gives false.
bool EndsWithIgnoringCase(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char wanted, char given) {
                          return wanted == std::tolower(static_cast<unsigned char>(given));
                      });
}

// The first bytes of the file at `path`, links followed; empty when there
// is no regular file to read.
std::string StartOf(const std::string& path, bool& exists) {
    struct stat status;
    // `exists` is set for any kind of file, so a folder still counts as existing and is refused
    // later.
    exists = stat(path.c_str(), &status) == 0;
    if (!exists || !S_ISREG(status.st_mode))
        return "";
    // O_NONBLOCK keeps open from waiting should a FIFO have taken the file's place since the stat.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return "";
    char bytes[32];
    const ssize_t count = read(fd, bytes, sizeof bytes);
    close(fd);
    return std::string(bytes, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
}

bool IsOfFormat(const std::string& start, AnimationFormat format) {
    if (format == AnimationFormat::kGif)
        return start.compare(0, 6, "GIF87a") == 0 || start.compare(0, 6, "GIF89a") == 0;
    // A RIFF header holds its size in bytes 4 to 7, so "WEBP" is looked for at 8.
    return start.size() >= 12 && start.compare(0, 4, "RIFF") == 0 && start.compare(8, 4, "WEBP") == 0;
}

// Bytes past the end count as 0, so a short header yields a smaller value rather than a read
// beyond the string.
unsigned LittleEndian(const std::string& bytes, std::size_t at, std::size_t count) {
    unsigned value = 0;
    for (std::size_t i = 0; i < count && at + i < bytes.size(); ++i)
        value |= static_cast<unsigned>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// Whether the file's pictures have the size of the board at some scale:
// GIF's logical screen, or the canvas of an animated WebP's VP8X chunk.
bool IsAnimationOfTheBoard(const std::string& start, AnimationFormat format) {
    if (!IsOfFormat(start, format))
        return false;
    unsigned width = 0, height = 0;
    if (format == AnimationFormat::kGif) {
        width = LittleEndian(start, 6, 2);
        height = LittleEndian(start, 8, 2);
    } else if (start.size() >= 30 && start.compare(12, 4, "VP8X") == 0) {
        // VP8X stores the canvas width and height less one, in 3 bytes each.
        width = LittleEndian(start, 24, 3) + 1;
        height = LittleEndian(start, 27, 3) + 1;
    }
    // A WebP without a VP8X chunk keeps 0 x 0, which no scale matches, since every board is at
    // least its frame wide.
    for (int scale = kSmallestScale; scale <= kLargestScale; ++scale) {
        if (width == static_cast<unsigned>(BoardWidth(scale)) && height == static_cast<unsigned>(BoardHeight(scale)))
            return true;
    }
    return false;
}

// What the file that stands at the name is, as the refusal says it.
std::string WhatStandsAt(const std::string& path, const std::string& start) {
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return S_ISDIR(status.st_mode) ? "a folder" : "not a regular file";
    // A display file is known by its extension or its exact size, before its bytes are looked at.
    if (EndsWithIgnoringCase(path, kDisplayFileExtension) ||
        static_cast<std::size_t>(status.st_size) == kDisplayFileSize)
        return "a display file";
    const std::pair<const char*, const char*> pictures[] = {
        {"\x89PNG", "a PNG picture"},
        {"\xff\xd8\xff", "a JPEG picture"},
        {"GIF8", "a GIF picture, not an animation of the board"},
        {"RIFF", "a WebP picture, not an animation of the board"},
        {"BM", "a BMP picture"},
        {"#define", "an XBM picture"}};
    // The first entry whose bytes start the file wins; "GIF8" covers both GIF versions.
    for (const auto& [magic, name] : pictures) {
        if (start.compare(0, std::strlen(magic), magic) == 0)
            return name;
    }
    return "a file of another kind";
}

}  // namespace

int FrameWidth(int scale) {
    // Half a LED's scale, never less than 1: scale 2 and 3 give 1, scale 8 gives 4, scale 32 gives
    // 16.
    return std::max(1, scale / 2);
}

int BoardWidth(int scale) {
    return kDisplayWidth * scale + 2 * FrameWidth(scale);
}

int BoardHeight(int scale) {
    return kDisplayHeight * scale + 2 * FrameWidth(scale);
}

int LedCentre(int index, int scale) {
    // At scale 8, LED 0's centre is 4 + 0 + 4 = 8 and LED 1's is 16.
    return FrameWidth(scale) + index * scale + scale / 2;
}

bool ReadAnimationRequest(const po::variables_map& given, AnimationRequest& request, std::string& error) {
    const bool gif = given.count("gif") != 0, webp = given.count("webp") != 0;
    request.wanted = gif || webp;
    if (gif && webp) {
        error = "-gif and -webp write one animation each: one at a time";
        return false;
    }
    if (!request.wanted) {
        // The error is filled in ahead and only read when false comes back, which is when -scale
        // is given without a format.
        error = "-scale goes with -gif or -webp";
        return given.count("scale") == 0;
    }
    request.path = given[gif ? "gif" : "webp"].as<std::string>();
    request.options.format = gif ? AnimationFormat::kGif : AnimationFormat::kWebp;
    // Starts from the options' default so that leaving out -scale keeps it; parsed as 64 bits and
    // range-checked before the cast to int, so "1" or "33" is refused.
    std::uint64_t scale = static_cast<std::uint64_t>(request.options.scale);
    if (given.count("scale") != 0 &&
        (!ParseWholeNumber(given["scale"].as<std::string>(), scale) || scale < kSmallestScale ||
         scale > kLargestScale)) {
        error = "invalid -scale value \"" + given["scale"].as<std::string>() + "\" (" +
                std::to_string(kSmallestScale) + " to " + std::to_string(kLargestScale) + " pixels a LED)";
        return false;
    }
    request.options.scale = static_cast<int>(scale);
    request.options.loops = 0;
    if (given.count("loop") != 0 && !ParseWholeNumber(given["loop"].as<std::string>(), request.options.loops)) {
        error = "invalid -loop value \"" + given["loop"].as<std::string>() + "\" (a count, 0 to play for ever)";
        return false;
    }
    return true;
}

bool AnimationFormatOf(const std::string& path, AnimationFormat& format) {
    for (AnimationFormat each : {AnimationFormat::kGif, AnimationFormat::kWebp}) {
        if (EndsWithIgnoringCase(path, ExtensionOf(each))) {
            format = each;
            return true;
        }
    }
    return false;
}

bool CheckAnimationPath(const AnimationRequest& request, const std::vector<RunInput>& inputs, std::string& error) {
    const AnimationFormat format = request.options.format;
    const std::string refusal = std::string(OptionOf(format)) + " takes the animation's name, as out" +
                                ExtensionOf(format) + "; " + request.path + " ";
    // Naming a run input is refused first, even when that file would pass the checks below.
    if (const RunInput* input = InputAt(request.path, inputs)) {
        error = refusal + "is " + input->role;
        return false;
    }
    bool exists = false;
    const std::string start = StartOf(request.path, exists);
    // A file that is already an animation of the board may be replaced, so a run can rewrite its
    // own earlier output; a missing file passes.
    if (exists && !IsAnimationOfTheBoard(start, format)) {
        error = refusal + "is " + WhatStandsAt(request.path, start);
        return false;
    }
    // Checked last, so an existing "0001.gtb" is reported as a display file, not for its
    // extension.
    if (!EndsWithIgnoringCase(request.path, ExtensionOf(format))) {
        error = refusal + "does not end in " + ExtensionOf(format);
        return false;
    }
    return true;
}
