// xbm2gtb: converts a 48 x 16 XBM picture into a Glowtab display file.
// Reads the command line, loads and parses the picture, checks its size,
// then writes and lists the display file, in that order.
#include <cstdint>
#include <string>

#include "display_file/display_file.h"
#include "frames/frames.h"
#include "main/load_text.h"
#include "output_folder/output_folder.h"
#include "message/message.h"
#include "xbm_parser/xbm_parser.h"

namespace {

// Holds the run's options: a still's delay and no inversion, unless the command line says
// otherwise.
struct Settings {
    std::string inputPath;
    std::uint64_t delay = kStillDelay;
    bool inverse = false;
};

// Anything ParseWholeNumber rejects prints the error with the accepted range and fails the run.
bool ReadDelay(const std::string& value, std::uint64_t& delay) {
    if (ParseWholeNumber(value, delay))
        return true;
    WriteLine(stderr, "Error, invalid -delay value: \"" + value +
                          "\" (expected whole milliseconds, 0 to 18446744073709551615)");
    return false;
}

enum class ArgumentsResult { kRun, kUsage, kError };

// Options come only after the input path, which is always the first argument.
ArgumentsResult ReadArguments(int argc, char* argv[], Settings& settings) {
    // main has already checked that argc is at least 2, so argv[1] exists.
    settings.inputPath = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-delay") {
            // A -delay given as the last argument has no value to read.
            if (i + 1 == argc) {
                WriteLine(stderr, "Error, -delay needs a value in milliseconds");
                return ArgumentsResult::kError;
            }
            if (!ReadDelay(argv[++i], settings.delay))
                return ArgumentsResult::kError;
            // Each -delay overwrites any earlier one, so the last one given is used.
            WriteLine(stdout, "Setting delay to " + std::to_string(settings.delay) + "ms.");
        } else if (argument == "-inverse") {
            settings.inverse = true;
        } else {
            // Any other argument, a second path included, prints the usage.
            return ArgumentsResult::kUsage;
        }
    }
    return ArgumentsResult::kRun;
}

}  // namespace

int usage(const char* programName) {
    WriteLine(stderr, std::string("Usage ") + programName + " filename.xbm [-delay nnnn(milliseconds)] [-inverse]");
    WriteLine(stderr, "Glowtab XBM converter");
    WriteLine(stderr, "Written by the xbm2gtb authors for the Glowtab LED circuit");
    WriteLine(stderr, "Default delay is 1000 milliseconds (1 second)");
    return 1;
}

int main(int argc, char* argv[]) {
    // When argc is 0, argv[0] is null, so usage prints the program's own name instead.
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
        WriteLine(stderr, "Failed to parse file, make sure it is an .xbm (X-Bitmap) file!");
        return 1;
    }
    // The parsed picture must have exactly the display's pixel count; a picture of the wrong size
    // is refused, not scaled or cut.
    if (pixels.size() != kDisplayPixels) {
        WriteLine(stderr, "Error: " + std::to_string(pixels.size()) + " bytes read.  Expected 768 bytes!");
        return 1;
    }
    if (settings.inverse) {
        WriteLine(stdout, "Inverting image...");
        // Flipping every bit swaps lit and dark pixels before they are encoded.
        pixels.flip();
    }

    const ColumnBytes columns = EncodeColumns(pixels);
    const std::string outputPath = DisplayFilePath(settings.inputPath);
    // A link at the display file's name may point to the picture itself.
    if (InputAt(outputPath, InputsAt({{settings.inputPath, "the picture"}})) != nullptr) {
        WriteLine(stderr, "Error, can't create file: " + outputPath + ": It is the picture being converted");
        return 1;
    }
    // The listing is printed only after the file has been written.
    if (!WriteDisplayFile(outputPath, columns, settings.delay))
        return 1;

    WriteLine(stdout, "Created file " + outputPath + " successfully with the following bytes:");
    PrintListing(columns);
    WriteLine(stdout, "Delay in ms.: " + std::to_string(settings.delay));
    return 0;
}
