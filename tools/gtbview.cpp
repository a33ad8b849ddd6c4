// gtbview: shows what Glowtab display files will put on the circuit, in the
// terminal, plays them as the circuit will, or turns them back into
// pictures (XBM or plain PBM).
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "display_file/display_file.h"
#include "file_io/file_io.h"
#include "naming/naming.h"
#include "playback/playback.h"
#include "terminal_drawing/terminal_drawing.h"
#include "version.h"
#include "xbm_writer/xbm_writer.h"

namespace {

const char kProgram[] = "gtbview";

enum class Format { kHalfBlocks, kAscii, kXbm, kPbm };

void Usage() {
    std::cout << "Usage: gtbview [-ascii | -xbm | -pbm] FILE.gtb ...\n"
                 "       gtbview -play [-loop N] [-ascii] FILE.gtb ...\n"
                 "Shows Glowtab display files: as pictures in the terminal (the default), in\n"
                 "# and . characters (-ascii), or as XBM (-xbm) or plain PBM (-pbm) text.\n"
                 "A FILE of - is standard input.\n"
                 "  -play     play the files in place, each for its delay (at most 60 s)\n"
                 "  -loop N   play them N times; 0 plays until Ctrl-C (default 1)\n"
                 "  -h        show this help\n"
                 "gtbview " XBM2GTB_VERSION "\n";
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
    for (int row = 0; row < kDisplayHeight; ++row) {
        for (int column = 0; column < kDisplayWidth; ++column)
            text += pixels[PixelIndex(row, column)] ? '1' : '0';
        text += '\n';
    }
    return text;
}

// With several files, each drawing is headed by its file's name.
std::string Show(const std::string& path, const DisplayFile& file, Format format,
                 bool headed) {
    const PixelBits pixels = DecodeColumns(file.columns);
    const std::string heading = headed ? InputName(path) + "\n" : "";
    switch (format) {
        case Format::kHalfBlocks: return heading + HalfBlockDrawing(pixels) + DelayLine(file.delay);
        case Format::kAscii: return heading + AsciiDrawing(pixels) + DelayLine(file.delay);
        case Format::kXbm: return XbmText(pixels, XbmNameFor(path == "-" ? "stdin" : path));
        case Format::kPbm: return PbmText(pixels);
    }
    return "";
}

bool PlayAll(const CommandLine& line, bool ascii) {
    PlayOptions options;
    options.ascii = ascii;
    if (line.options.count("loop") != 0 &&
        !ParseDelay(line.options["loop"].as<std::string>(), options.loops))
        return Complain(kProgram, "invalid -loop value \"" + line.options["loop"].as<std::string>() +
                        "\" (a count, 0 to play until stopped)");
    std::vector<PlayFrame> frames;
    std::string error;
    for (const std::string& path : line.operands) {
        DisplayFile file;
        if (!ReadDisplayFile(path, file, error))
            return Complain(kProgram, error);  // a sequence with a hole is not what the circuit would play
        frames.push_back({InputName(path), DecodeColumns(file.columns), file.delay});
    }
    return Play(frames, options, error) || Complain(kProgram, error);
}

bool ReadFormat(const CommandLine& line, Format& format) {
    int chosen = 0;
    format = Format::kHalfBlocks;
    const std::pair<const char*, Format> options[] = {
        {"ascii", Format::kAscii}, {"xbm", Format::kXbm}, {"pbm", Format::kPbm}};
    for (const auto& option : options) {
        if (line.options[option.first].as<bool>()) {
            format = option.second;
            ++chosen;
        }
    }
    return chosen <= 1 ||
           Complain(kProgram, "-ascii, -xbm and -pbm exclude each other (gtbview -h shows the usage)");
}

}  // namespace

int main(int argc, char* argv[]) {
    // Past a file-size limit, writing should fail with a message, not kill.
    std::signal(SIGXFSZ, SIG_IGN);
    namespace po = boost::program_options;
    po::options_description options;
    options.add_options()("ascii", po::bool_switch())("xbm", po::bool_switch())(
        "pbm", po::bool_switch())("play", po::bool_switch())("loop", po::value<std::string>());
    CommandLine line;
    if (const std::optional<int> status = ReadCommandLineOrStop(argc, argv, kProgram, options, Usage, line))
        return *status;
    Format format;
    if (!ReadFormat(line, format))
        return 1;
    if (line.operands.empty()) {
        Complain(kProgram, "no display file named (gtbview -h shows the usage)");
        return 1;
    }
    const bool play = line.options["play"].as<bool>();
    if (!play && line.options.count("loop") != 0) {
        Complain(kProgram, "-loop goes with -play (gtbview -h shows the usage)");
        return 1;
    }
    if (play && (format == Format::kXbm || format == Format::kPbm)) {
        Complain(kProgram, "-play draws in the terminal; it does not go with -xbm or -pbm");
        return 1;
    }
    if (play)
        return PlayAll(line, format == Format::kAscii) ? 0 : 1;

    bool allShown = true;
    for (const std::string& path : line.operands) {
        DisplayFile file;
        std::string error;
        if (!ReadDisplayFile(path, file, error)) {
            allShown = Complain(kProgram, error);
            continue;
        }
        if (!WriteToStandardOutput(Show(path, file, format, line.operands.size() > 1), error)) {
            Complain(kProgram, error);
            return 1;
        }
    }
    return allShown ? 0 : 1;
}
