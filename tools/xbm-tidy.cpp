// xbm-tidy: mends the XBM files that common editors and converters write
// into the form xbm2gtb reads, as a filter or in place, telling each change.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "command_line/command_line.h"
#include "file_io/file_io.h"
#include "replace_file/replace_file.h"
#include "version.h"
#include "xbm_mend/xbm_mend.h"

namespace {

const char kProgram[] = "xbm-tidy";

// A 48 x 16 XBM picture is under a kilobyte, even with comments; reading
// stops here, so that an endless input cannot fill memory.
const std::size_t kLargestInput = 64u << 20;

void Usage() {
    std::cout << "Usage: xbm-tidy [-i] [FILE.xbm ...]\n"
                 "Mends XBM files from common editors into the form xbm2gtb reads, changing\n"
                 "only what must change, and tells each change on standard error. Reads FILE,\n"
                 "or standard input when there is none or it is -, and writes standard output.\n"
                 "  -i   mend each FILE in place; a file that needs nothing is not touched\n"
                 "  -h   show this help\n"
                 "xbm-tidy " XBM2GTB_VERSION "\n";
}

bool Output(const std::string& text) {
    std::string error;
    return WriteToStandardOutput(text, error) || Complain(kProgram, error);
}

void TellNotes(const std::string& name, const std::vector<std::string>& notes) {
    for (const std::string& note : notes)
        std::cerr << kProgram << ": " << name << ": " << note << "\n";
}

// How many other names (hard links) the file has: a mended file is a new
// one, and those names go on naming the old.
std::size_t OtherNames(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && status.st_nlink > 1 ? status.st_nlink - 1 : 0;
}

// One file: read, mend, then write the result where it belongs. Notes are
// told only once the result is safely written.
bool Tidy(const std::string& path, bool inPlace) {
    const std::string name = InputName(path);
    std::string text, error;
    if (inPlace && !CanReplace(path, name, error))
        return Complain(kProgram, error);
    if (!ReadInput(path, text, error, kLargestInput + 1))
        return Complain(kProgram, error);
    if (text.size() > kLargestInput)
        return Complain(kProgram, name + ": larger than 64 MB, far more than an XBM picture of 48 x 16 takes");

    Mended result;
    if (!MendXbm(text, name, result, error))
        return Complain(kProgram, error);
    if (!result.changed)
        return inPlace || Output(text);
    text = std::string();  // the original is no longer needed; free its room
    if (inPlace) {
        const std::size_t otherNames = OtherNames(path);
        // The file is the user's drawing: it goes to the disk before the rename.
        if (!ReplaceFile(path, result.text, error, Durability::kSyncFirst, name))
            return Complain(kProgram, error);
        if (otherNames > 0)
            result.notes.push_back("its " + std::to_string(otherNames) + " other name" +
                                   (otherNames > 1 ? "s (hard links) keep" : " (a hard link) keeps") +
                                   " the old text");
    } else if (!Output(result.text)) {
        return false;
    }
    TellNotes(name, result.notes);
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    namespace po = boost::program_options;
    po::options_description options;
    options.add_options()("i", po::bool_switch());
    CommandLine line;
    if (const CommandLineOutcome outcome = ReadCommandLineOrStop(argc, argv, kProgram, options, Usage, line);
        outcome != CommandLineOutcome::kRun)
        return ExitStatusOf(outcome);
    const bool inPlace = line.options["i"].as<bool>();
    std::vector<std::string> paths = line.operands;
    if (paths.empty())
        paths.push_back("-");
    if (inPlace) {
        for (const std::string& path : paths) {
            if (path == "-") {
                Complain(kProgram, "-i mends files in place, not standard input");
                return 1;
            }
        }
    } else if (paths.size() > 1) {
        Complain(kProgram, "several files are mended only in place, with -i");
        return 1;
    }

    bool allDone = true;
    for (const std::string& path : paths) {
        try {
            allDone = Tidy(path, inPlace) && allDone;
        } catch (const std::bad_alloc&) {
            allDone = Complain(kProgram, InputName(path) + ": not enough memory to mend it");
        }
    }
    return allDone ? 0 : 1;
}
