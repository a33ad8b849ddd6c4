// Writes the frames of a run as display files (or as XBM files), all or
// none: every file goes to a temporary file first, and only when all are
// complete are they renamed into place, with the signals that end a
// program held off until the last one is in. A hidden list beside the
// files records what the run wrote, so that the next run for the same
// name removes those of its files it does not write again, and nothing
// else: a file that merely looks like a frame is the user's. Everything
// goes through the open output folder, by name.
#ifndef XBM2GTB_FRAME_FILES_H
#define XBM2GTB_FRAME_FILES_H

#include <functional>
#include <string>
#include <vector>

#include "frames/frames.h"
#include "output_folder/output_folder.h"
#include "progress/progress.h"

enum class FrameFormat { kDisplayFile, kXbm };

const char* ExtensionOf(FrameFormat format);

// The bytes of one frame's file: a display file, or XBM text that names
// its picture after `path`.
std::string FrameFileBytes(const Frame& frame, FrameFormat format, const std::string& path);

// The files of one output, all in one folder.
struct FrameSet {
    std::string prefix;               // the folder as the user wrote it: "img/", or ""
    std::vector<std::string> names;   // this run's files, in playing order
    std::string record;               // the hidden list of what the last run wrote
    // Whether a file name can be one of this output's files; recorded
    // names that are not are never touched.
    std::function<bool(const std::string&)> owns;
    // Whether a file at one of the names that no earlier run recorded is
    // kept (the run then refuses) rather than replaced: a drawing in XBM,
    // a numbered file beside a show's.
    bool keepsUnrecorded = false;
    // How a refusal ends: "give -o another name".
    std::string hint;

    std::string PathOf(const std::string& name) const { return prefix + name; }
};

// "stem.gtb" for one frame, "stem-001.gtb" and on for several, recorded
// in ".stem.gtb-files". An XBM file no earlier run wrote is kept.
FrameSet FrameSetFor(const std::string& stem, std::size_t count, FrameFormat format);

// "0001.gtb" and on in `folder`, a show's own, recorded in ".show.gtb-files";
// a numbered file no earlier build wrote is kept.
FrameSet ShowFrameSet(const std::string& folder, std::size_t count, FrameFormat format);

// Whether any file the set could write or remove in `folder` is one of
// the run's inputs: a run never writes over what it reads. False with a
// one-line refusal.
bool CheckNoInputIsOwned(const FrameSet& set, const OutputFolder& folder, const std::vector<RunInput>& inputs,
                         std::string& error);

// Writes frames[i] to the set's file i in `folder` (opened for the set's
// prefix), replaces or removes what the last run for the same set wrote,
// and records the new files. Another run writing the same set is waited
// for (`waiting` is called first, to say so). On failure, returns false
// with a one-line reason naming the file, and every file stays as it was.
bool WriteFrameSet(const std::vector<Frame>& frames, const FrameSet& set, const OutputFolder& folder,
                   FrameFormat format, const std::function<void()>& waiting, std::string& error,
                   Progress& progress);

#endif
