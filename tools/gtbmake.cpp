// gtbmake: brings any picture or animation onto the Glowtab display. Reads
// the picture with libvips, fits each frame to 48 x 16, turns it into lit
// and dark pixels, and writes the display files, all or none.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <vips/vips8>

#include "command_line/command_line.h"
#include "display_file/display_file.h"
#include "frame_files/frame_files.h"
#include "frames/frames.h"
#include "picture_load/picture_load.h"
#include "terminal_drawing/terminal_drawing.h"
#include "tone/tone.h"
#include "version.h"

namespace {

const char kProgram[] = "gtbmake";
const std::uint64_t kStillDelay = 1000;

void Usage() {
    std::cout
        << "Usage: gtbmake [options] IMAGE\n"
           "Brings a picture or an animation onto the Glowtab display: writes NAME.gtb\n"
           "beside IMAGE (NAME is its file name without the extension), or NAME-001.gtb,\n"
           "NAME-002.gtb ... for the frames of an animation.\n"
           "  -o PATH       the display file, or the start of the numbered ones' names\n"
           "  -delay MS     show every frame MS milliseconds (default: 1000 for a still\n"
           "                picture, each frame's own delay for an animation)\n"
           "  -inverse      light is lit instead of dark\n"
           "  -fit MODE     contain (default), cover, stretch or none\n"
           "  -sample       scale by the nearest pixel, for pixel art\n"
           "  -threshold T  auto (default, Otsu's method) or a percentage, as 50\n"
           "  -dither D     none (default), floyd-steinberg, atkinson or bayer\n"
           "  -xbm          write XBM files that xbm2gtb reads instead of display files\n"
           "  -q            print nothing when all went well\n"
           "  -h            show this help\n"
           "Reads PNG, JPEG, GIF, WebP, TIFF, PNM, SVG and BMP.\n"
           "gtbmake " XBM2GTB_VERSION "\n";
}

bool Complain(const std::string& message) {
    std::cerr << kProgram << ": " << message << "\n";
    return false;
}

struct Settings {
    std::string picture;
    std::string output;
    bool fixedDelay = false;
    std::uint64_t delay = 0;
    LoadOptions load;
    ToneOptions tone;
    FrameFormat format = FrameFormat::kDisplayFile;
    bool quiet = false;
};

bool ReadSettings(int argc, char* argv[], Settings& settings, bool& help) {
    namespace po = boost::program_options;
    std::string delay, fit = "contain", threshold = "auto", dither = "none";
    po::options_description options;
    options.add_options()("o", po::value(&settings.output))("delay", po::value(&delay))(
        "inverse", po::bool_switch(&settings.load.inverse))("fit", po::value(&fit))(
        "sample", po::bool_switch(&settings.load.sample))("threshold", po::value(&threshold))(
        "dither", po::value(&dither))("xbm", po::bool_switch())("q", po::bool_switch(&settings.quiet))(
        "h", po::bool_switch(&help));
    CommandLine line;
    if (!ReadCommandLine(argc, argv, kProgram, options, line))
        return false;
    if (help)
        return true;
    if (line.options["xbm"].as<bool>())
        settings.format = FrameFormat::kXbm;
    settings.fixedDelay = line.options.count("delay") != 0;
    if (settings.fixedDelay && !ParseDelay(delay, settings.delay))
        return Complain("invalid -delay value \"" + delay +
                        "\" (whole milliseconds, 0 to 18446744073709551615)");
    if (!ParseFitMode(fit, settings.load.fit))
        return Complain("invalid -fit value \"" + fit + "\" (contain, cover, stretch or none)");
    if (!ParseThreshold(threshold, settings.tone))
        return Complain("invalid -threshold value \"" + threshold + "\" (auto or 0 to 100)");
    if (!ParseDither(dither, settings.tone.dither))
        return Complain("invalid -dither value \"" + dither +
                        "\" (none, floyd-steinberg, atkinson or bayer)");
    if (line.operands.size() != 1)
        return Complain(std::string(line.operands.empty() ? "no picture named" : "one picture at a time") +
                        " (gtbmake -h shows the usage)");
    settings.picture = line.operands[0];
    return true;
}

// "-o" names the file, or the start of the numbered files' names; a folder
// takes the files under the picture's own name.
std::string OutputStem(const Settings& settings) {
    const std::string stem = PictureStem(settings.picture);
    if (settings.output.empty())
        return stem;
    if (settings.output.back() == '/' || std::filesystem::is_directory(settings.output))
        return settings.output + (settings.output.back() == '/' ? "" : "/") +
               stem.substr(stem.rfind('/') + 1);
    const std::string extension = ExtensionOf(settings.format);
    const std::string& output = settings.output;
    if (output.size() > extension.size() &&
        output.compare(output.size() - extension.size(), extension.size(), extension) == 0)
        return output.substr(0, output.size() - extension.size());
    return output;
}

std::vector<Frame> ToneFrames(const LoadedPicture& picture, const Settings& settings) {
    std::vector<Frame> frames;
    for (const GreyFrame& grey : picture.frames) {
        Frame frame;
        frame.pixels = ToneFrame(grey, settings.tone);
        frame.delay = settings.fixedDelay ? settings.delay
                      : picture.animated  ? grey.delay
                                          : kStillDelay;
        frames.push_back(std::move(frame));
    }
    return MergeRepeats(std::move(frames));
}

void Show(const std::vector<Frame>& frames, const std::vector<std::string>& paths) {
    for (std::size_t i = 0; i < frames.size(); ++i)
        std::cout << paths[i] << "\n" << HalfBlockDrawing(frames[i].pixels) << DelayLine(frames[i].delay);
}

int Run(const Settings& settings) {
    LoadedPicture picture;
    std::string error;
    if (!LoadPicture(settings.picture, settings.load, picture, error))
        return Complain(error), 1;
    const std::vector<Frame> frames = ToneFrames(picture, settings);
    const std::string stem = OutputStem(settings);
    const std::vector<std::string> paths = FramePaths(stem, frames.size(), settings.format);
    if (!WriteFrameFiles(frames, paths, settings.format, error) ||
        !RemoveStaleFrames(stem, paths, settings.format, error))
        return Complain(error), 1;
    if (!settings.quiet)
        Show(frames, paths);
    std::cout.flush();
    return std::cout ? 0 : (Complain("can't write standard output"), 1);
}

}  // namespace

int main(int argc, char* argv[]) {
    Settings settings;
    bool help = false;
    if (!ReadSettings(argc, argv, settings, help))
        return 1;
    if (help) {
        Usage();
        return 0;
    }
    if (!StartPictureLoading(argv[0]))
        return Complain("can't start libvips"), 1;
    const int status = Run(settings);
    vips_shutdown();
    return status;
}
