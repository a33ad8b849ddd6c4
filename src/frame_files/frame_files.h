// Writes the frames of a run as display files (or as XBM files), all or
// none: every file goes to a temporary file first, and only when all are
// complete are they renamed into place. Numbered files of the same name
// left from an earlier, longer run are then removed, so the folder holds
// exactly the new sequence.
#ifndef XBM2GTB_FRAME_FILES_H
#define XBM2GTB_FRAME_FILES_H

#include <string>
#include <vector>

#include "frames/frames.h"

enum class FrameFormat { kDisplayFile, kXbm };

const char* ExtensionOf(FrameFormat format);

// The files the frames go to: "stem.gtb" for one, "stem-001.gtb" and on
// for several.
std::vector<std::string> FramePaths(const std::string& stem, std::size_t count, FrameFormat format);

// Writes frames[i] to paths[i]. On failure, returns false with a one-line
// reason naming the file, and every file stays as it was.
bool WriteFrameFiles(const std::vector<Frame>& frames, const std::vector<std::string>& paths,
                     FrameFormat format, std::string& error);

// Removes the numbered files of `stem` that are not among `keep`. On
// failure, returns false with a one-line reason.
bool RemoveStaleFrames(const std::string& stem, const std::vector<std::string>& keep,
                       FrameFormat format, std::string& error);

#endif
