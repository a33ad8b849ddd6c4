// A show's files in its folder: written as every gtbmake run writes, all or
// none, into a folder of the show's own that is made when missing.
#ifndef XBM2GTB_SHOW_FILES_H
#define XBM2GTB_SHOW_FILES_H

#include <functional>
#include <string>
#include <vector>

#include "frame_files/frame_files.h"
#include "frames/frames.h"
#include "progress/progress.h"

// Writes `frames` as `set` (a ShowFrameSet for `folder`). A folder made
// for a build that fails goes again; on failure, false with a one-line
// reason, and the folder is as it was.
bool WriteShowFiles(const std::vector<Frame>& frames, const std::string& folder, const FrameSet& set,
                    FrameFormat format, const std::function<void()>& waiting, std::string& error,
                    Progress& progress);

// Numbered files in the set's folder that it does not hold: no build
// wrote them, or the record of it is gone. The circuit would play them
// after the show. Sorted by name.
std::vector<std::string> StrayShowFiles(const FrameSet& set, FrameFormat format);

#endif
