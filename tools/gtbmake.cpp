// gtbmake: brings any picture, animation or text onto the Glowtab display.
// A picture is read with libvips, each frame fitted to 48 x 16 and turned
// into lit and dark pixels; a text is set in a bitmap font, still or
// scrolling. Either way the frames are written as display files, all or
// none.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <vips/vips8>

#include "command_line/command_line.h"
#include "display_file/display_file.h"
#include "file_io/file_io.h"
#include "frame_files/frame_files.h"
#include "frames/frames.h"
#include "naming/naming.h"
#include "picture_load/picture_load.h"
#include "fonts/fonts.h"
#include "terminal_drawing/terminal_drawing.h"
#include "text_layout/text_layout.h"
#include "tone/tone.h"
#include "version.h"

namespace {

const char kProgram[] = "gtbmake";
const std::uint64_t kStillDelay = 1000;

void Usage() {
    std::cout
        << "Usage: gtbmake [options] IMAGE\n"
           "       gtbmake [options] -text TEXT\n"
           "       gtbmake -fonts\n"
           "Brings a picture, an animation or a text onto the Glowtab display: writes\n"
           "NAME.gtb beside IMAGE (NAME is its file name without the extension), or\n"
           "NAME-001.gtb, NAME-002.gtb ... for the frames of an animation or a scroll.\n"
           "  -o PATH       the display file, or the start of the numbered ones' names\n"
           "  -delay MS     show every frame MS milliseconds (default: 1000 for a still\n"
           "                picture or text, each frame's own delay for an animation)\n"
           "  -inverse      light is lit instead of dark; for a text, dark letters\n"
           "  -xbm          write XBM files that xbm2gtb reads instead of display files\n"
           "  -q            print nothing when all went well\n"
           "  -h            show this help\n"
           "Pictures (PNG, JPEG, GIF, WebP, TIFF, PNM, SVG, BMP):\n"
           "  -fit MODE     contain (default), cover, stretch or none\n"
           "  -sample       scale by the nearest pixel, for pixel art\n"
           "  -threshold T  auto (default, Otsu's method) or a percentage, as 50\n"
           "  -dither D     none (default), floyd-steinberg, atkinson or bayer\n"
           "Text (UTF-8; a line break starts a new line):\n"
           "  -text TEXT    the text; the files are named after it unless -o is given\n"
           "  -font F       a font from -fonts, or a BDF, PCF or OTB file (default: the\n"
           "                tallest listed font in which the text fits)\n"
           "  -lines N      set the text on N lines\n"
           "  -speed PX     scroll PX pixels a second (default 25)\n"
           "  -step N       scroll N pixels from one frame to the next (default 1)\n"
           "  -hold MS      show a scroll's first and last frames MS longer\n"
           "  -fonts        list the fonts -font knows, and whether each is installed\n"
           "gtbmake " XBM2GTB_VERSION "\n";
}

struct Settings {
    std::string picture;
    bool isText = false;
    std::string text;
    std::string output;
    bool fixedDelay = false;
    std::uint64_t delay = 0;
    LoadOptions load;
    ToneOptions tone;
    TextOptions textOptions;
    FrameFormat format = FrameFormat::kDisplayFile;
    bool quiet = false;
    bool listFonts = false;
};

bool ParseWhole(const std::string& text, int smallest, int largest, int& value) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(text);
    return value >= smallest && value <= largest;
}

bool ParseSpeed(const std::string& text, double& speed) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    char* end = nullptr;
    speed = std::strtod(text.c_str(), &end);
    return *end == '\0' && speed > 0 && speed <= 100000;
}

// The options that belong to one kind of input only.
const std::vector<std::string> kPictureOptions = {"fit", "sample", "threshold", "dither"};
const std::vector<std::string> kTextOptions = {"font", "lines", "speed", "step", "hold"};

bool CheckOptionsFitTheInput(const CommandLine& line, bool isText) {
    for (const std::string& option : isText ? kPictureOptions : kTextOptions) {
        const auto found = line.options.find(option);
        if (found != line.options.end() && !found->second.defaulted())
            return Complain(kProgram, "-" + option + " is for " + (isText ? "pictures" : "-text") +
                            " only (gtbmake -h shows the usage)");
    }
    return true;
}

bool ReadTextSettings(const std::string& lines, const std::string& speed, const std::string& step,
                      const std::string& hold, const CommandLine& line, TextOptions& options) {
    if (line.options.count("lines") != 0 && !ParseWhole(lines, 1, 16, options.lines))
        return Complain(kProgram, "invalid -lines value \"" + lines + "\" (1 to 16)");
    if (line.options.count("speed") != 0 && !ParseSpeed(speed, options.speed))
        return Complain(kProgram, "invalid -speed value \"" + speed + "\" (pixels a second, above 0)");
    if (line.options.count("step") != 0 && !ParseWhole(step, 1, 48, options.step))
        return Complain(kProgram, "invalid -step value \"" + step + "\" (1 to 48 pixels)");
    if (line.options.count("hold") != 0 && !ParseDelay(hold, options.hold))
        return Complain(kProgram, "invalid -hold value \"" + hold +
                        "\" (whole milliseconds, 0 to 18446744073709551615)");
    return true;
}

bool ReadSettings(int argc, char* argv[], Settings& settings, bool& help) {
    namespace po = boost::program_options;
    std::string delay, fit = "contain", threshold = "auto", dither = "none";
    std::string lines, speed, step, hold;
    po::options_description options;
    options.add_options()("o", po::value(&settings.output))("delay", po::value(&delay))(
        "inverse", po::bool_switch(&settings.load.inverse))("fit", po::value(&fit))(
        "sample", po::bool_switch(&settings.load.sample))("threshold", po::value(&threshold))(
        "dither", po::value(&dither))("xbm", po::bool_switch())("q", po::bool_switch(&settings.quiet))(
        "h", po::bool_switch(&help))("text", po::value(&settings.text))(
        "font", po::value(&settings.textOptions.font))("lines", po::value(&lines))(
        "speed", po::value(&speed))("step", po::value(&step))("hold", po::value(&hold))(
        "fonts", po::bool_switch(&settings.listFonts));
    CommandLine line;
    std::string error;
    if (!ReadCommandLine(argc, argv, kProgram, options, line, error))
        return Complain(kProgram, error);
    if (help || settings.listFonts)
        return true;
    settings.isText = line.options.count("text") != 0;
    if (!CheckOptionsFitTheInput(line, settings.isText) ||
        !ReadTextSettings(lines, speed, step, hold, line, settings.textOptions))
        return false;
    if (line.options["xbm"].as<bool>())
        settings.format = FrameFormat::kXbm;
    settings.fixedDelay = line.options.count("delay") != 0;
    if (settings.fixedDelay && !ParseDelay(delay, settings.delay))
        return Complain(kProgram, "invalid -delay value \"" + delay +
                        "\" (whole milliseconds, 0 to 18446744073709551615)");
    if (!ParseFitMode(fit, settings.load.fit))
        return Complain(kProgram, "invalid -fit value \"" + fit + "\" (contain, cover, stretch or none)");
    if (!ParseThreshold(threshold, settings.tone))
        return Complain(kProgram, "invalid -threshold value \"" + threshold + "\" (auto or 0 to 100)");
    if (!ParseDither(dither, settings.tone.dither))
        return Complain(kProgram, "invalid -dither value \"" + dither +
                        "\" (none, floyd-steinberg, atkinson or bayer)");
    settings.textOptions.fixedDelay = settings.fixedDelay;
    settings.textOptions.delay = settings.delay;
    if (settings.isText)
        return line.operands.empty() ||
               Complain(kProgram, "a picture or -text, not both (gtbmake -h shows the usage)");
    if (line.operands.size() != 1)
        return Complain(kProgram, std::string(line.operands.empty() ? "no picture named" : "one picture at a time") +
                        " (gtbmake -h shows the usage)");
    settings.picture = line.operands[0];
    return settings.picture != "-" ||
           Complain(kProgram, "gtbmake reads its picture from a file, not from standard input");
}

std::string OutputStemOf(const Settings& settings) {
    return OutputStem(settings.isText ? TextFileStem(settings.text) : PictureStem(settings.picture),
                      settings.output, ExtensionOf(settings.format));
}

bool PictureFramesOf(const Settings& settings, std::vector<Frame>& frames, std::string& error) {
    LoadedPicture picture;
    if (!LoadPicture(settings.picture, settings.load, picture, error))
        return false;
    for (const GreyFrame& grey : picture.frames) {
        Frame frame;
        frame.pixels = ToneFrame(grey, settings.tone);
        frame.delay = settings.fixedDelay ? settings.delay
                      : picture.animated  ? grey.delay
                                          : kStillDelay;
        frames.push_back(std::move(frame));
    }
    return true;
}

// Letters are lit; -inverse lights the background instead.
bool TextFramesOf(const Settings& settings, std::vector<Frame>& frames, std::string& error) {
    if (!SetText(settings.text, settings.textOptions, frames, error))
        return false;
    if (settings.load.inverse) {
        for (Frame& frame : frames)
            frame.pixels.flip();
    }
    return true;
}

void ListFonts() {
    std::printf("%-18s %-6s %-17s %s\n", "NAME", "SIZE", "PACKAGE", "INSTALLED");
    for (const CatalogFont& font : FontCatalog()) {
        const std::string size = std::to_string(font.width) + "x" + std::to_string(font.height);
        std::printf("%-18s %-6s %-17s %s\n", font.name, size.c_str(), font.package,
                    IsInstalled(font) ? "yes" : "no");
    }
}

bool Show(const std::vector<Frame>& frames, const FrameSet& set) {
    std::string text;
    for (std::size_t i = 0; i < frames.size(); ++i)
        text += set.PathOf(set.names[i]) + "\n" + HalfBlockDrawing(frames[i].pixels) +
                DelayLine(frames[i].delay);
    std::string error;
    return WriteToStandardOutput(text, error) || Complain(kProgram, error);
}

int Run(const Settings& settings) {
    std::vector<Frame> made;
    std::string error;
    if (!(settings.isText ? TextFramesOf(settings, made, error) : PictureFramesOf(settings, made, error)))
        return Complain(kProgram, error), 1;
    const std::vector<Frame> frames = MergeRepeats(std::move(made));
    const FrameSet set = FrameSetFor(OutputStemOf(settings), frames.size(), settings.format);
    const auto waiting = [&] {
        if (!settings.quiet)
            Complain(kProgram, "waiting for another gtbmake writing in " +
                               (set.prefix.empty() ? std::string("this folder") : set.prefix));
    };
    if (!WriteFrameSet(frames, set, settings.format, waiting, error))
        return Complain(kProgram, error), 1;
    return settings.quiet || Show(frames, set) ? 0 : 1;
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
    if (settings.listFonts) {
        ListFonts();
        return 0;
    }
    if (!settings.isText && !StartPictureLoading(argv[0]))
        return Complain(kProgram, "can't start libvips"), 1;
    const int status = Run(settings);
    if (!settings.isText)
        vips_shutdown();
    return status;
}
