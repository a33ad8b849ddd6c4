// A show's files in its folder: written as every gtbmake run writes, all or
// none, into a folder of the show's own that is made when missing.
#ifndef XBM2GTB_SHOW_FILES_H
#define XBM2GTB_SHOW_FILES_H

#include <functional>
#include <string>
#include <vector>

#include "frame_files/frame_files.h"
#include "frames/frames.h"
#include "output_folder/output_folder.h"
#include "progress/progress.h"

// Opens the show's folder, making it when it is missing (its parent must
// be there), and checks that none of the files a build could write there
// is one the show reads. `hint` ends a refusal ("give -o another folder").
bool OpenShowFolder(const std::string& folder, const std::vector<RunInput>& inputs, const std::string& hint,
                    OutputFolder& opened, std::string& error);

// Writes `frames` as `set` (a ShowFrameSet for the opened folder). A folder
// made for a build that fails goes again; on failure, false with a one-line
// reason, and the folder is as it was.
bool WriteShowFiles(const std::vector<Frame>& frames, const FrameSet& set, OutputFolder& folder, FrameFormat format,
                    const std::function<void()>& waiting, std::string& error, Progress& progress);

// Numbered files in the set's folder that it does not hold: no build
// wrote them, or the record of it is gone. The circuit would play them
// after the show. Sorted by name.
std::vector<std::string> StrayShowFiles(const FrameSet& set, const OutputFolder& folder, FrameFormat format);

#endif
