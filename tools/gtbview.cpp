// gtbview: shows what Glowtab display files will put on the circuit, in the
// terminal, plays them as the circuit will, or turns them back into
// pictures (XBM or plain PBM).
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "animation_output/animation_output.h"
#include "command_line/command_line.h"
#include "display_file/display_file.h"
#include "file_io/file_io.h"
#include "frames/frames.h"
#include "naming/naming.h"
#include "paths/paths.h"
#include "playback/playback.h"
#include "terminal_drawing/terminal_drawing.h"
#include "terminal_escape/terminal_escape.h"
#include "version.h"
#include "xbm_writer/xbm_writer.h"

namespace {

const char kProgram[] = "gtbview";

enum class Format { kHalfBlocks, kAscii, kXbm, kPbm, kInfo };

void Usage() {
    std::cout << "Usage: gtbview [-ascii | -xbm | -pbm | -info] FILE.gtb ...\n"
                 "       gtbview -play [-loop N] [-ascii] FILE.gtb ... | SHOW.toml\n"
                 "       gtbview -gif OUT.gif | -webp OUT.webp [-scale N] [-loop N] FILE.gtb ... | SHOW.toml\n"
                 "Shows Glowtab display files: as pictures in the terminal (the default), in\n"
                 "# and . characters (-ascii), or as XBM (-xbm) or plain PBM (-pbm) text.\n"
                 "A FILE of - is standard input; a folder stands for its .gtb files, in name\n"
                 "order, which is the order the circuit plays them in.\n"
                 "  -info     one line a file (its lit pixels and delay), and the total time\n"
                 "  -play     play the files in place, each for its delay (at most 60 s);\n"
                 "            a show file is built in memory by gtbmake and played\n"
                 "  -loop N   play them N times; 0 plays until Ctrl-C (default 1; for an\n"
                 "            animation written, 0: for ever)\n"
                 "  -gif OUT  write an animated GIF of the board instead, timed to 5 ms\n"
                 "  -webp OUT write an animated WebP of the board, timed exactly\n"
                 "  -scale N  picture pixels a LED in an animation written, 2 to 32 (default 8)\n"
                 "  -h        show this help\n"
                 "gtbview " XBM2GTB_VERSION "\n";
}

// A file's name as this program prints it: a name is bytes from anyone,
// and must not move the cursor, clear the screen or retitle the window.
std::string PrintedName(const std::string& path) {
    const std::size_t kLongest = 4096;
    return EscapedForTerminal(InputName(path), kLongest, false);
}

bool ReadDisplayFile(const std::string& path, DisplayFile& file, std::string& error) {
    const std::string name = InputName(path);
    std::string bytes;
    // One byte more than a display file holds is enough to tell it is not one.
    if (!ReadInput(path, bytes, error, kDisplayFileSize + 1))
        return false;
    if (bytes.size() != kDisplayFileSize) {
        error = name + " is not a display file: it has " +
                (bytes.size() > kDisplayFileSize ? "more than 104" : std::to_string(bytes.size())) +
                " bytes, a display file has exactly 104";
        return false;
    }
    file = DecodeDisplayFile(bytes);
    return true;
}

// A plain PBM: a lit pixel is 1 (black), one row a line.
std::string PbmText(const PixelBits& pixels) {
    std::string text = "P1\n" + std::to_string(kDisplayWidth) + " " +
                       std::to_string(kDisplayHeight) + "\n";
    for (const std::string& row : PixelRows(pixels, '1', '0'))
        text += row + '\n';
    return text;
}

// With several files, each drawing is headed by its file's name.
std::string Shown(const std::string& path, const DisplayFile& file, Format format,
                 bool headed) {
    const PixelBits pixels = DecodeColumns(file.columns);
    const std::string heading = headed ? PrintedName(path) + "\n" : "";
    switch (format) {
        case Format::kHalfBlocks: return heading + HalfBlockDrawing(pixels) + DelayLine(file.delay);
        case Format::kAscii: return heading + AsciiDrawing(pixels) + DelayLine(file.delay);
        case Format::kXbm: return XbmText(pixels, XbmNameFor(path == "-" ? "stdin" : path));
        case Format::kPbm: return PbmText(pixels);
        case Format::kInfo:
            return PrintedName(path) + ": " + std::to_string(pixels.count()) + " pixels lit, " +
                   std::to_string(file.delay) + " ms\n";
    }
    return "";
}

// A folder stands for its display files, sorted by name as bytes: the
// order the circuit takes them in.
bool ExpandFolders(const std::vector<std::string>& operands, std::vector<std::string>& paths,
                   std::string& error) {
    namespace fs = std::filesystem;
    for (const std::string& operand : operands) {
        std::error_code code;
        if (operand == "-" || !fs::is_directory(operand, code)) {
            paths.push_back(operand);
            continue;
        }
        std::vector<std::string> files;
        for (fs::directory_iterator entry(operand, code), end; !code && entry != end; entry.increment(code)) {
            const std::string name = entry->path().filename().string();
            if (name[0] != '.' && fs::path(name).extension() == kDisplayFileExtension)
                files.push_back(name);
        }
        if (code) {
            error = "can't read " + operand + ": " + code.message();
            return false;
        }
        if (files.empty()) {
            error = operand + " holds no display files";
            return false;
        }
        std::sort(files.begin(), files.end());
        const std::string prefix = operand.back() == '/' ? operand : operand + "/";
        for (const std::string& file : files)
            paths.push_back(prefix + file);
    }
    return true;
}

bool PlayAll(const CommandLine& line, const std::vector<std::string>& paths, bool ascii) {
    PlayOptions options;
    options.ascii = ascii;
    if (line.options.count("loop") != 0 &&
        !ParseWholeNumber(line.options["loop"].as<std::string>(), options.loops))
        return Complain(kProgram, "invalid -loop value \"" + line.options["loop"].as<std::string>() +
                        "\" (a count, 0 to play until stopped)");
    std::vector<PlayFrame> frames;
    std::string error;
    for (const std::string& path : paths) {
        DisplayFile file;
        if (!ReadDisplayFile(path, file, error))
            return Complain(kProgram, error);  // a sequence with a hole is not what the circuit would play
        frames.push_back({PrintedName(path), DecodeColumns(file.columns), file.delay});
    }
    return Play(frames, options, error) || Complain(kProgram, error);
}

// gtbmake, beside this program, does what needs pictures and fonts:
// building a show, writing an animation. Named after this program, it
// speaks as it: the user ran gtbview. This process becomes gtbmake; only
// when it can't be run does this return, having said so.
int BecomeGtbmake(std::vector<std::string> words, const std::string& task, const char* role) {
    const std::string gtbmake = ProgramFolder() + "gtbmake";
    words.insert(words.begin(), kProgram);
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    execv(gtbmake.c_str(), arguments.data());
    return Complain(kProgram, task + ": gtbmake, which " + role + ", can't be run from " + gtbmake + ": " +
                                  std::strerror(errno)),
           1;
}

// A show plays through gtbmake, which builds it in memory.
int PlayShow(const CommandLine& line, bool ascii) {
    if (line.operands.size() != 1)
        return Complain(kProgram, "a show plays alone: gtbview -play SHOW.toml"), 1;
    std::vector<std::string> words = {"-show", line.operands[0], "-play"};
    if (line.options.count("loop") != 0)
        words.insert(words.end(), {"-loop", line.options["loop"].as<std::string>()});
    if (ascii)
        words.push_back("-ascii");
    return BecomeGtbmake(words, "can't play " + line.operands[0], "builds shows");
}

// An animation of the board to write: -gif or -webp, its scale and loops.
bool ReadExport(const CommandLine& line, AnimationRequest& animation) {
    std::string error;
    return ReadAnimationRequest(line.options, animation, error) ||
           Complain(kProgram, error + (animation.wanted ? "" : " (gtbview -h shows the usage)"));
}

// The words that ask gtbmake for the animation.
std::vector<std::string> AnimationWords(const AnimationRequest& animation) {
    return {animation.options.format == AnimationFormat::kGif ? "-gif" : "-webp", animation.path,
            "-scale", std::to_string(animation.options.scale), "-loop", std::to_string(animation.options.loops)};
}

// The display files as an animation of the board: read and checked here,
// they go to gtbmake one after another on its standard input, through a
// pipe this process leaves when it becomes gtbmake.
int ExportFiles(const AnimationRequest& animation, const std::vector<std::string>& paths) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const std::string& path : paths)
        inputs.emplace_back(path, "a display file");
    std::string bytes;
    std::string error;
    if (!CheckAnimationPath(animation, InputsAt(inputs), error))
        return Complain(kProgram, error), 1;
    for (const std::string& path : paths) {
        DisplayFile file;
        if (!ReadDisplayFile(path, file, error))
            return Complain(kProgram, error), 1;
        bytes += DisplayFileBytes(file.columns, file.delay);
    }
    int ends[2];
    if (pipe(ends) != 0)
        return Complain(kProgram, "can't write " + animation.path + ": " + std::strerror(errno)), 1;
    const pid_t writer = fork();
    if (writer == 0) {  // the child hands the files over, while this process becomes gtbmake
        close(ends[0]);
        std::FILE* out = fdopen(ends[1], "wb");
        const bool sent = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        _exit(sent && std::fclose(out) == 0 ? 0 : 1);
    }
    close(ends[1]);
    if (writer < 0 || dup2(ends[0], STDIN_FILENO) < 0)
        return Complain(kProgram, "can't write " + animation.path + ": " + std::strerror(errno)), 1;
    close(ends[0]);
    std::vector<std::string> words = AnimationWords(animation);
    words.insert(words.begin(), "-display-files");
    return BecomeGtbmake(words, "can't write " + animation.path, "writes animations");
}

// gtbmake builds the show and writes its animation.
int ExportShow(const CommandLine& line, const AnimationRequest& animation) {
    if (line.operands.size() != 1)
        return Complain(kProgram, "a show is written alone: gtbview -gif OUT.gif SHOW.toml"), 1;
    std::vector<std::string> words = AnimationWords(animation);
    words.insert(words.begin(), {"-show", line.operands[0]});
    return BecomeGtbmake(words, "can't write " + animation.path, "builds shows");
}

bool ReadFormat(const CommandLine& line, Format& format) {
    int chosen = 0;
    format = Format::kHalfBlocks;
    const std::pair<const char*, Format> options[] = {
        {"ascii", Format::kAscii}, {"xbm", Format::kXbm}, {"pbm", Format::kPbm}, {"info", Format::kInfo}};
    for (const auto& option : options) {
        if (line.options[option.first].as<bool>()) {
            format = option.second;
            ++chosen;
        }
    }
    return chosen <= 1 ||
           Complain(kProgram, "-ascii, -xbm, -pbm and -info exclude each other (gtbview -h shows the usage)");
}

}  // namespace

int main(int argc, char* argv[]) {
    // Past a file-size limit, writing should fail with a message, not kill.
    std::signal(SIGXFSZ, SIG_IGN);
    namespace po = boost::program_options;
    po::options_description options;
    options.add_options()("ascii", po::bool_switch())("xbm", po::bool_switch())(
        "pbm", po::bool_switch())("info", po::bool_switch())("play", po::bool_switch())(
        "loop", po::value<std::string>())("gif", po::value<std::string>())("webp", po::value<std::string>())(
        "scale", po::value<std::string>());
    CommandLine line;
    if (const CommandLineOutcome outcome = ReadCommandLineOrStop(argc, argv, kProgram, options, Usage, line);
        outcome != CommandLineOutcome::kRun)
        return ExitStatusOf(outcome);
    Format format;
    if (!ReadFormat(line, format))
        return 1;
    if (line.operands.empty()) {
        Complain(kProgram, "no display file named (gtbview -h shows the usage)");
        return 1;
    }
    const bool play = line.options["play"].as<bool>();
    AnimationRequest animation;
    if (!ReadExport(line, animation))
        return 1;
    const bool exporting = animation.wanted;
    if (exporting && (play || format != Format::kHalfBlocks)) {
        Complain(kProgram, "-gif and -webp write an animation; they do not go with -play, -ascii, -xbm, -pbm or "
                           "-info");
        return 1;
    }
    if (!play && !exporting && line.options.count("loop") != 0) {
        Complain(kProgram, "-loop goes with -play (gtbview -h shows the usage)");
        return 1;
    }
    if (play && (format == Format::kXbm || format == Format::kPbm || format == Format::kInfo)) {
        Complain(kProgram, "-play draws in the terminal; it does not go with -xbm, -pbm or -info");
        return 1;
    }
    const bool anyShow = std::any_of(line.operands.begin(), line.operands.end(), IsShowPath);
    if (exporting && anyShow)
        return ExportShow(line, animation);
    if (play && anyShow)
        return PlayShow(line, format == Format::kAscii);
    if (anyShow) {
        Complain(kProgram, "a show file is played with gtbview -play SHOW.toml, and built with gtbmake -show");
        return 1;
    }
    std::vector<std::string> paths;
    std::string error;
    if (!ExpandFolders(line.operands, paths, error))
        return Complain(kProgram, error), 1;
    if (play)
        return PlayAll(line, paths, format == Format::kAscii) ? 0 : 1;
    if (exporting)
        return ExportFiles(animation, paths);

    bool allShown = true;
    std::uint64_t shownFiles = 0, totalDelay = 0;
    for (const std::string& path : paths) {
        DisplayFile file;
        if (!ReadDisplayFile(path, file, error)) {
            allShown = Complain(kProgram, error);
            continue;
        }
        ++shownFiles;
        totalDelay = AddDelays(totalDelay, file.delay);
        if (!WriteToStandardOutput(Shown(path, file, format, paths.size() > 1), error)) {
            Complain(kProgram, error);
            return 1;
        }
    }
    if (format == Format::kInfo && !WriteToStandardOutput(TotalLine(shownFiles, totalDelay), error)) {
        Complain(kProgram, error);
        return 1;
    }
    return allShown ? 0 : 1;
}
