/*
 * Opens, writes and audits the folder that holds a show's numbered files. OpenShowFolder opens or
 * makes the folder and refuses when a file a build could write there is one of the run's inputs.
 * WriteShowFiles writes the frames and removes a folder this run made when the write fails.
 * StrayShowFiles lists numbered files in the folder that the set does not name.
 */
#include "show/show_files.h"

#include <algorithm>

#include "naming/naming.h"

bool OpenShowFolder(const std::string& folder, const std::vector<RunInput>& inputs, const std::string& hint,
                    OutputFolder& opened, std::string& error) {
    if (!opened.Open(folder, true, hint, error))
        return false;
    FrameSet set = ShowFrameSet(folder, 0, FrameFormat::kDisplayFile);
    set.hint = hint;
    // Both formats are checked because either could be written later; each pass replaces the set's
    // owns test with one for that format's extension.
    for (FrameFormat format : {FrameFormat::kDisplayFile, FrameFormat::kXbm}) {
        const std::string extension = ExtensionOf(format);
        set.owns = [extension](const std::string& name) { return IsShowFileName(name, extension); };
        if (!CheckNoInputIsOwned(set, opened, inputs, error)) {
            // A refusal also undoes a folder that Open has just made, so a refused run leaves
            // nothing behind.
            opened.RemoveIfMade();
            return false;
        }
    }
    return true;
}

bool WriteShowFiles(const std::vector<Frame>& frames, const FrameSet& set, OutputFolder& folder, FrameFormat format,
                    const std::function<void()>& waiting, std::string& error, Progress& progress) {
    if (WriteFrameSet(frames, set, folder, format, waiting, error, progress))
        return true;
    folder.RemoveIfMade();
    return false;
}

std::vector<std::string> StrayShowFiles(const FrameSet& set, const OutputFolder& folder, FrameFormat format) {
    std::vector<std::string> strays;
    for (const std::string& name : folder.Names()) {
        // A name counts as a stray only when it matches the format's numbered-file pattern and is
        // absent from set.names; the result is sorted so the list is the same from run to run.
        if (IsShowFileName(name, ExtensionOf(format)) &&
            std::find(set.names.begin(), set.names.end(), name) == set.names.end())
            strays.push_back(name);
    }
    std::sort(strays.begin(), strays.end());
    return strays;
}
