// xbm2gtb: converts a 48 x 16 XBM picture into a Glowtab display file.
// Reads the command line, loads and parses the picture, checks its size,
// then writes and lists the display file, in that order.
#include <cstdint>
#include <iostream>
#include <string>

#include "display_file/display_file.h"
#include "main/load_text.h"
#include "xbm_parser/xbm_parser.h"

namespace {

const std::uint64_t kDefaultDelay = 1000;

struct Settings {
    std::string inputPath;
    std::uint64_t delay = kDefaultDelay;
    bool inverse = false;
};

bool ReadDelay(const std::string& value, std::uint64_t& delay) {
    if (ParseDelay(value, delay))
        return true;
    std::cerr << "Error, invalid -delay value: \"" << value
              << "\" (expected whole milliseconds, 0 to 18446744073709551615)"
              << std::endl;
    return false;
}

enum class ArgumentsResult { kRun, kUsage, kError };

// Options come only after the input path, which is always the first argument.
ArgumentsResult ReadArguments(int argc, char* argv[], Settings& settings) {
    settings.inputPath = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-delay") {
            if (i + 1 == argc) {
                std::cerr << "Error, -delay needs a value in milliseconds" << std::endl;
                return ArgumentsResult::kError;
            }
            if (!ReadDelay(argv[++i], settings.delay))
                return ArgumentsResult::kError;
            std::cout << "Setting delay to " << settings.delay << "ms." << std::endl;
        } else if (argument == "-inverse") {
            settings.inverse = true;
        } else {
            return ArgumentsResult::kUsage;
        }
    }
    return ArgumentsResult::kRun;
}

}  // namespace

int usage(const char* programName) {
    std::cerr << "Usage " << programName
              << " filename.xbm [-delay nnnn(milliseconds)] [-inverse]" << std::endl;
    std::cerr << "Glowtab XBM converter" << std::endl;
    std::cerr << "Written by the xbm2gtb authors for the Glowtab LED circuit" << std::endl;
    std::cerr << "Default delay is 1000 milliseconds (1 second)" << std::endl;
    return 1;
}

int main(int argc, char* argv[]) {
    const char* programName = argc > 0 ? argv[0] : "xbm2gtb";
    if (argc < 2)
        return usage(programName);

    Settings settings;
    switch (ReadArguments(argc, argv, settings)) {
        case ArgumentsResult::kRun: break;
        case ArgumentsResult::kUsage: return usage(programName);
        case ArgumentsResult::kError: return 1;
    }

    std::string text;
    if (!LoadText(settings.inputPath, text))
        return 1;

    PixelBits pixels;
    if (!XBMParse(text, pixels)) {
        std::cerr << "Failed to parse file, make sure it is an .xbm (X-Bitmap) file!"
                  << std::endl;
        return 1;
    }
    if (pixels.size() != kDisplayPixels) {
        std::cerr << "Error: " << pixels.size()
                  << " bytes read.  Expected 768 bytes!" << std::endl;
        return 1;
    }
    if (settings.inverse) {
        std::cout << "Inverting image..." << std::endl;
        pixels.flip();
    }

    const ColumnBytes columns = EncodeColumns(pixels);
    const std::string outputPath = DisplayFilePath(settings.inputPath);
    if (!WriteDisplayFile(outputPath, columns, settings.delay))
        return 1;

    std::cout << "Created file " << outputPath
              << " successfully with the following bytes:" << std::endl;
    PrintListing(columns);
    std::cout << "Delay in ms.: " << settings.delay << std::endl;
    return 0;
}
