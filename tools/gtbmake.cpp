// gtbmake: brings any picture, animation or text onto the Glowtab display.
// Reads its options, renders the picture or the text into frames, writes
// them as display files (all or none), and shows what it wrote.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "board_animation/board_animation.h"
#include "command_line/command_line.h"
#include "display_file/display_file.h"
#include "file_io/file_io.h"
#include "fonts/fonts.h"
#include "frame_files/frame_files.h"
#include "frames/frames.h"
#include "gallery/gallery.h"
#include "gtbmake_show.h"
#include "naming/naming.h"
#include "naming/text_stem.h"
#include "options/options.h"
#include "paths/paths.h"
#include "picture_format/picture_format.h"
#include "render/render.h"
#include "replace_file/replace_file.h"
#include "show/show.h"
#include "terminal_drawing/terminal_drawing.h"
#include "text_layout/text_layout.h"
#include "version.h"

namespace {

// gtbview plays a show through gtbmake, named as itself: the user ran it.
std::string program = "gtbmake";

void Usage() {
    std::cout << "Usage: gtbmake [options] IMAGE\n"
                 "       gtbmake [options] -text TEXT\n"
                 "       gtbmake [-o FOLDER] [-xbm] [-q] -show SHOW.toml\n"
                 "       gtbmake -show SHOW.toml -play [-loop N] [-ascii]\n"
                 "       gtbmake -show SHOW.toml -gif OUT.gif | -webp OUT.webp [-scale N] [-loop N]\n"
                 "       gtbmake [options] -gallery NAME\n"
                 "       gtbmake -gallery\n"
                 "       gtbmake -fonts\n"
                 "Brings a picture, an animation or a text onto the Glowtab display: writes\n"
                 "NAME.gtb beside IMAGE (NAME is its file name without the extension), or\n"
                 "NAME-001.gtb, NAME-002.gtb ... for the frames of an animation or a scroll.\n"
                 "  -o PATH       the display file, or the start of the numbered ones' names\n"
              << OptionUsage(kShownKinds)
              << "  -xbm          write XBM files that xbm2gtb reads instead of display files\n"
                 "  -q            print nothing when all went well\n"
                 "  -v            draw every file written, not only a still's\n"
                 "  -h            show this help\n"
                 "Pictures ("
              << kPictureFormatNames << ") and videos (" << kVideoFormatNames << "):\n"
              << OptionUsage(kPictureKinds)
              << "Text (UTF-8; a line break starts a new line):\n"
                 "  -text TEXT    the text; the files are named after it unless -o is given\n"
              << OptionUsage(kTextKinds)
              << "  -fonts        list the fonts -font knows, and whether each is installed\n"
                 "Gallery (drawings and animations made for the display):\n"
                 "  -gallery NAME write the gallery's entry NAME, as a picture\n"
                 "  -gallery      list the entries: name, still or animation, frames, time, tags\n"
                 "  -sheet OUT    with -gallery alone: write a contact sheet of them, as a PNG\n"
                 "                (-scale N: picture pixels a LED, default 4)\n"
                 "Shows (gtbmake-show(5) describes the file):\n"
                 "  -show FILE    build the show into its folder: 0001.gtb, 0002.gtb ... in\n"
                 "                playing order (-o names another folder)\n"
                 "  -play         play the show in the terminal instead, writing nothing\n"
                 "  -loop N       play it N times; 0 plays until Ctrl-C (default 1; for an\n"
                 "                animation written, 0: for ever)\n"
                 "  -ascii        play it in # and . characters\n"
                 "  -gif OUT      write an animated GIF of the board instead, as gtbview does\n"
                 "  -webp OUT     write an animated WebP of the board instead\n"
                 "  -scale N      picture pixels a LED in the animation, 2 to 32 (default 8)\n"
                 "gtbmake " XBM2GTB_VERSION "\n";
}

// What the command line asks for: one picture or one text, its options,
// and where and how the files go.
struct Request {
    std::string picture;
    bool isText = false;
    std::string text;
    bool isGallery = false;
    std::string gallery;  // the entry's name; empty to list them
    std::string sheet;    // where the gallery's contact sheet goes, when asked
    int sheetScale = 4;
    std::map<std::string, std::string> options;  // as a show file would give them
    std::string output;
    FrameFormat format = FrameFormat::kDisplayFile;
    bool quiet = false;
    bool verbose = false;  // every frame drawn, not only a still's
    bool help = false;
    bool version = false;
    bool listFonts = false;
    bool isShow = false;
    bool fromDisplayFiles = false;  // gtbview's -gif and -webp of display files
    ShowRequest show;
};

namespace po = boost::program_options;

// Builds the parser's option list, binding some options straight into the request's fields. -xbm,
// -loop, -gif, -webp and -scale stay unbound and are read from the parsed line later. -gallery has
// an empty implicit value, so a bare -gallery yields an empty name, which means "list the
// entries".
po::options_description Declare(Request& request) {
    po::options_description options;
    options.add_options()("o", po::value(&request.output))("xbm", po::bool_switch())(
        "q", po::bool_switch(&request.quiet))("v", po::bool_switch(&request.verbose))("text", po::value(&request.text))(
        "fonts", po::bool_switch(&request.listFonts))("show", po::value(&request.show.path))(
        "play", po::bool_switch(&request.show.play))("loop", po::value<std::string>())(
        "ascii", po::bool_switch(&request.show.ascii))("gif", po::value<std::string>())(
        "webp", po::value<std::string>())("scale", po::value<std::string>())(
        "display-files", po::bool_switch(&request.fromDisplayFiles))(
        "gallery", po::value(&request.gallery)->implicit_value(""))("sheet", po::value(&request.sheet));
    // Every option in the shared table is declared too: switches as bool_switch, the rest as plain
    // strings. Their values are only checked later, in ReadOptions, against the kind of item asked
    // for.
    for (const OptionSpec& option : OptionTable()) {
        if (option.kind == OptionKind::kSwitch)
            options.add_options()(option.name, po::bool_switch());
        else
            options.add_options()(option.name, po::value<std::string>());
    }
    return options;
}

// A bool_switch always has an entry in the parsed map, defaulted to false, so being present does
// not mean the user typed it. Defaulted entries count as not given. A switch that is present and
// not defaulted still has to read true.
bool Given(const CommandLine& line, const OptionSpec& option) {
    const auto found = line.options.find(option.name);
    if (found == line.options.end() || found->second.defaulted())
        return false;
    // Valued options count as given as soon as they appear; switches count only when they are set.
    return option.kind != OptionKind::kSwitch || found->second.as<bool>();
}

// The kind of item the command line asks for.
ItemKind KindOf(const Request& request) {
    // Text comes before gallery, and anything else is a picture. RequestedItem picks the item's
    // source in the same order, so the kind and the source always agree.
    return request.isText ? ItemKind::kText : request.isGallery ? ItemKind::kGallery : ItemKind::kPicture;
}

// Each option given, checked and read through the table.
bool ReadOptions(const CommandLine& line, ItemKind kind, std::map<std::string, std::string>& options,
                 std::string& error) {
    // The first pass looks for refusals across every given option before any value is read. A
    // misplaced option is therefore reported ahead of a badly formed value. OptionRefusal's text,
    // when not empty, becomes the error.
    for (const OptionSpec& option : OptionTable()) {
        const std::string refusal = OptionRefusal(option, kind, "-");
        if (Given(line, option) && !refusal.empty()) {
            error = refusal + " (gtbmake -h shows the usage)";
            return false;
        }
    }
    // The second pass hands each given option's value to CanonicalValue, which writes into options
    // under the option's name. A switch is passed as "true", so switches and valued options share
    // one path.
    for (const OptionSpec& option : OptionTable()) {
        if (!Given(line, option))
            continue;
        const std::string value =
            option.kind == OptionKind::kSwitch ? "true" : line.options[option.name].as<std::string>();
        if (!CanonicalValue(option, value, options[option.name], OptionContext::kCommandLine)) {
            error = InvalidValue(option, "\"" + value + "\"");
            return false;
        }
    }
    return true;
}

// ReadSource checks which source the command line names. Several branches set error before
// returning their test, because the caller reads error only when false comes back.
bool ReadSource(const CommandLine& line, Request& request, std::string& error) {
    if (request.isText && request.isGallery) {
        error = "-text or -gallery, not both (gtbmake -h shows the usage)";
        return false;
    }
    // -text, or -gallery with a name attached, already supplies the source, so any operand as well
    // is refused.
    if (request.isText || (request.isGallery && !request.gallery.empty())) {
        error = std::string("a picture or ") + (request.isText ? "-text" : "-gallery") +
                ", not both (gtbmake -h shows the usage)";
        return line.operands.empty();
    }
    // Covers -gallery with no name attached. Zero operands leaves the name empty, which lists the
    // gallery. One operand becomes the entry's name, and two or more are refused.
    if (request.isGallery) {  // "-gallery NAME": the name comes as the operand
        error = "one gallery entry at a time (gtbmake -h shows the usage)";
        if (line.operands.size() > 1)
            return false;
        request.gallery = line.operands.empty() ? "" : line.operands[0];
        return true;
    }
    // A picture needs exactly one operand. With none, the error says no picture was named; with
    // two or more, it says one at a time.
    if (line.operands.size() != 1) {
        error = std::string(line.operands.empty() ? "no picture named" : "one picture at a time") +
                " (gtbmake -h shows the usage)";
        return false;
    }
    request.picture = line.operands[0];
    // The operand "-" is refused, because the picture is read by name from a file.
    error = "gtbmake reads its picture from a file, not from standard input";
    return request.picture != "-";
}

// -sheet OUT.png [-scale N] beside -gallery alone.
bool ReadSheetRequest(const CommandLine& line, Request& request, std::string& error) {
    // With no -sheet, -scale has nothing to apply to. The run fails only if -scale was given.
    if (request.sheet.empty()) {
        error = "-scale goes with -gif, -webp or -sheet";
        return line.options.count("scale") == 0;
    }
    // The name is lowercased only for the test, so "Gallery.PNG" passes while request.sheet keeps
    // its case. The length test of at least 5 demands at least one character before ".png", so
    // ".png" alone is refused.
    std::string lower = request.sheet;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.size() < 5 || lower.compare(lower.size() - 4, 4, ".png") != 0) {
        error = "-sheet takes the sheet's name, as gallery.png";
        return false;
    }
    // Starting from the default of 4, the value is replaced only by a -scale that parses as a
    // whole number within kSmallestScale to kLargestScale. It is stored as int only after that
    // range check has passed.
    std::uint64_t scale = static_cast<std::uint64_t>(request.sheetScale);
    if (line.options.count("scale") != 0 &&
        (!ParseWholeNumber(line.options["scale"].as<std::string>(), scale) || scale < kSmallestScale ||
         scale > kLargestScale)) {
        error = "invalid -scale value \"" + line.options["scale"].as<std::string>() + "\" (" +
                std::to_string(kSmallestScale) + " to " + std::to_string(kLargestScale) + " pixels a LED)";
        return false;
    }
    request.sheetScale = static_cast<int>(scale);
    return true;
}

// With -show, the show file holds what to put on the display and how.
bool ReadShowRequest(const CommandLine& line, Request& request, std::string& error) {
    // The run-wide settings (-o, -xbm, -q) are copied into the show request, because RunShow
    // receives only the show and never the whole Request.
    ShowRequest& show = request.show;
    show.output = request.output;
    show.format = request.format;
    show.quiet = request.quiet;
    // Every option in the table belongs in the show file, so giving any of them beside -show is an
    // error.
    for (const OptionSpec& option : OptionTable()) {
        if (Given(line, option)) {
            error = "-" + std::string(option.name) + " goes in the show file, not beside -show";
            return false;
        }
    }
    const char* clash = request.isText ? "-text" : !line.operands.empty() ? "a picture" : nullptr;
    if (clash != nullptr) {
        error = std::string("-show builds the show alone, without ") + clash + " (gtbmake -h shows the usage)";
        return false;
    }
    // ReadAnimationRequest reads -gif, -webp and what goes with them. The pointer to the usage is
    // added only when no animation was asked for.
    if (!ReadAnimationRequest(line.options, show.animation, error)) {
        error += show.animation.wanted ? "" : " (gtbmake -h shows the usage)";
        return false;
    }
    // -play and an animation both produce no display files, so an output folder or -xbm would have
    // no effect and is refused.
    const bool writesNothing = show.play || show.animation.wanted;
    if (writesNothing && (!request.output.empty() || request.format == FrameFormat::kXbm)) {
        error = std::string(show.play ? "-play writes nothing" : "-gif and -webp write the animation alone") +
                ", so -o and -xbm do not go with it";
        return false;
    }
    if (show.play && show.animation.wanted) {
        error = "-play and -gif or -webp exclude each other: play it, or write it";
        return false;
    }
    show.program = program;
    const std::string loop = line.options.count("loop") ? line.options["loop"].as<std::string>() : "";
    // When an animation is written, -loop is left to ReadAnimationRequest, which received the same
    // options. Otherwise it is parsed here into show.loops, where 0 means play until stopped.
    if (!show.animation.wanted && !loop.empty() && !ParseWholeNumber(loop, show.loops)) {
        error = "invalid -loop value \"" + loop + "\" (a count, 0 to play until stopped)";
        return false;
    }
    if (show.ascii && !show.play) {
        error = "-ascii goes with -play (gtbmake -h shows the usage)";
        return false;
    }
    // This last check allows -loop only when something plays or an animation is written. The
    // message is used only when the check fails.
    error = "-loop goes with -play, -gif or -webp (gtbmake -h shows the usage)";
    return line.options.count("loop") == 0 || writesNothing;
}

// gtbview's way in, not in the usage: display files one after another on
// standard input, written as an animation of the board by -gif or -webp
// (gtbview itself keeps no picture library, to start quickly).
bool ReadDisplayFilesRequest(const CommandLine& line, ShowRequest& show, std::string& error) {
    // The request is valid only when an animation output was named, no operands were given, and
    // CheckAnimationPath accepts the path with an empty list of inputs.
    show.program = program;
    if (!ReadAnimationRequest(line.options, show.animation, error))
        return false;
    error = "-display-files takes -gif or -webp, -scale and -loop, and the files on standard input";
    return show.animation.wanted && line.operands.empty() && CheckAnimationPath(show.animation, {}, error);
}

// The display files on standard input, as the animation the request names.
bool ExportDisplayFiles(const ShowRequest& request, std::string& error) {
    // All of standard input is read at once. Its length must be a whole multiple of
    // kDisplayFileSize: three files give exactly 3 × kDisplayFileSize bytes, and one byte more
    // fails. Empty input passes the test and yields no frames.
    std::string bytes;
    std::string ignored;
    if (!ReadStream(stdin, "-", bytes, ignored) || bytes.size() % kDisplayFileSize != 0) {
        error = "can't write " + request.animation.path + ": the display files did not all arrive";
        return false;
    }
    std::vector<Frame> frames;
    // Each slice of kDisplayFileSize bytes is decoded on its own. Its columns become the frame's
    // pixels and its delay is kept.
    for (std::size_t at = 0; at < bytes.size(); at += kDisplayFileSize) {
        const DisplayFile file = DecodeDisplayFile(bytes.substr(at, kDisplayFileSize));
        frames.push_back({DecodeColumns(file.columns), file.delay});
    }
    return WriteAnimation(frames, request, error);
}

// The one item a run shows, as a show's item would be: the checks every
// item passes, before anything is read or decoded.
ShowItem RequestedItem(const Request& request) {
    // The Request is packed as a show item, so that a single run goes through the same checks and
    // rendering as each item of a show. The item's options are the canonical values ReadOptions
    // produced.
    ShowItem item;
    item.kind = KindOf(request);
    item.source = request.isText ? request.text : request.isGallery ? request.gallery : request.picture;
    item.options = request.options;
    return item;
}

// The item is checked with no other inputs and "-" as where it stands. The key that CheckItem
// reports is not needed for a lone item.
bool CheckRequestedItem(const Request& request, std::string& error) {
    std::string key;
    return CheckItem(RequestedItem(request), {}, "-", key, error);
}

// After parsing, the order of steps matters. Help, version and -fonts end the reading early, so
// the rest of the line goes unchecked. -display-files is handled before any other mode.
bool ReadRequest(int argc, char* argv[], Request& request, std::string& error) {
    CommandLine line;
    if (!ReadCommandLine(argc, argv, program, Declare(request), line, error))
        return false;
    request.help = line.help;
    request.version = line.version;
    if (request.help || request.version || request.listFonts)
        return true;
    if (request.fromDisplayFiles)
        return ReadDisplayFilesRequest(line, request.show, error);
    request.isText = line.options.count("text") != 0;
    request.isGallery = line.options.count("gallery") != 0;
    request.isShow = line.options.count("show") != 0;
    // -xbm is a bool_switch, so it always has a value, true only when given. It is read before the
    // show branch, so a show also receives the chosen format.
    if (line.options["xbm"].as<bool>())
        request.format = FrameFormat::kXbm;
    if (request.isShow)
        return ReadShowRequest(line, request, error);
    // Outside -show, the playing options have no show to act on.
    if (request.show.play || request.show.ascii || line.options.count("loop")) {
        error = "-play, -loop and -ascii play a show: they go with -show (gtbmake -h shows the usage)";
        return false;
    }
    if (!ReadSource(line, request, error))
        return false;
    // With -gallery alone, options from the table are refused. What is left is -sheet and -scale,
    // or the plain list.
    if (request.isGallery && request.gallery.empty()) {  // the list, or its sheet
        error = "-gallery alone lists the gallery; options go with -gallery NAME";
        return std::none_of(OptionTable().begin(), OptionTable().end(),
                            [&](const OptionSpec& option) { return Given(line, option); }) &&
               ReadSheetRequest(line, request, error);
    }
    // Past this point a sheet has nothing to picture, since only the listing writes one.
    if (!request.sheet.empty()) {
        error = "-sheet goes with -gallery alone (gtbmake -h shows the usage)";
        return false;
    }
    // Option values are read against the item's kind, and then the whole item is checked. Both
    // steps happen before any file is opened.
    return ReadOptions(line, KindOf(request), request.options, error) && CheckRequestedItem(request, error);
}

// A line an entry: its name, still or animation, frames, time and tags.
bool ListGalleryEntries(std::string& error) {
    std::vector<GalleryEntry> entries;
    if (!ListGallery(entries, error))
        return false;
    // The name column is padded to the longest name and is at least 4 wide. For names "cat" and
    // "heart" it is 5 wide.
    std::size_t widest = 4;
    for (const GalleryEntry& entry : entries)
        widest = std::max(widest, entry.name.size());
    std::string text;
    for (const GalleryEntry& entry : entries) {
        std::string tags;
        for (const std::string& tag : entry.tags)
            tags += (tags.empty() ? "" : ", ") + tag;
        const std::string frames =
            std::to_string(entry.frames.size()) + (entry.frames.size() == 1 ? " frame" : " frames");
        // Each fixed-width part is formatted into 256 bytes, and snprintf cuts a longer one short.
        // The tags are appended after it, comma-separated and unpadded, so they are never cut.
        char line[256];
        std::snprintf(line, sizeof line, "%-*s  %-9s  %-10s  %7s  ", static_cast<int>(widest), entry.name.c_str(),
                      entry.Animated() ? "animation" : "still", frames.c_str(),
                      SecondsText(TotalDelay(entry.frames)).c_str());
        text += line + tags + "\n";
    }
    return WriteToStandardOutput(text, error);
}

// An entry's name as a label under its board, in a font of 8 rows, every
// label on the same baseline.
Bitmap SheetLabel(const std::string& name) {
    // kTop centres 8 rows in the display's height. The name is laid out as one strip in the 5x8
    // font, and only those 8 rows are copied out.
    const int kRows = 8, kTop = (kDisplayHeight - kRows) / 2;
    TextPieces pieces;
    std::string ignored;
    TextOptions font;
    font.font = "5x8";
    // If the layout fails, the label is an empty Bitmap and the layout's message is dropped, so
    // the sheet can still be written.
    if (!LayOutText(name, font, kWholeDisplay, TextUse::kStrip, 1 << 16, pieces, ignored))
        return Bitmap();
    // The label is one row taller than the text, and each lit pixel moves down by one. The top row
    // stays dark as a gap below the board.
    Bitmap label(pieces.strip.width, kRows + 1);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < pieces.strip.width; ++x)
            if (pieces.strip.Lit(x, kTop + y))
                label.Set(x, y + 1);
    return label;
}

// Every entry's first frame on a board, its name under it, as a PNG.
bool WriteGallerySheet(const Request& request, std::string& error) {
    std::vector<GalleryEntry> entries;
    if (!ListGallery(entries, error))
        return false;
    std::vector<SheetCell> cells;
    // Each cell pairs an entry's first frame with its name label, in the order ListGallery returns
    // them.
    for (const GalleryEntry& entry : entries)
        cells.push_back({entry.frames.front().pixels, SheetLabel(entry.name)});
    std::string png;
    // ReplaceFile runs only after EncodeBoardSheet succeeds, so a failed encoding never touches an
    // existing sheet.
    return EncodeBoardSheet(cells, request.sheetScale, png, error) && ReplaceFile(request.sheet, png, error);
}

void ListFonts() {
    // The header and each row use the same widths, so the columns line up.
    std::printf("%-18s %-6s %-17s %s\n", "NAME", "SIZE", "PACKAGE", "INSTALLED");
    for (const CatalogFont& font : FontCatalog()) {
        const std::string size = std::to_string(font.width) + "x" + std::to_string(font.height);
        std::printf("%-18s %-6s %-17s %s\n", font.name, size.c_str(), font.package,
                    IsInstalled(font) ? "yes" : "no");
    }
}

// "cat.gtb", or "cat-001.gtb to cat-012.gtb".
std::string NamesOf(const FrameSet& set) {
    // With one name the result is its path. With several it is the first and last paths joined by
    // " to ".
    return set.names.size() == 1 ? set.PathOf(set.names[0])
                                 : set.PathOf(set.names.front()) + " to " + set.PathOf(set.names.back());
}

// A still's file and its drawing; for several files, one line of their
// names, how many and for how long, or with -v each file and its drawing
// before it.
bool PrintFiles(const std::vector<Frame>& frames, const FrameSet& set, bool verbose, std::string& error) {
    std::string text;
    // The loop runs over every frame with -v, over the single frame of a still, and not at all for
    // several frames without -v.
    for (std::size_t i = 0; i < frames.size() && (verbose || frames.size() == 1); ++i)
        text += set.PathOf(set.names[i]) + "\n" + HalfBlockDrawing(frames[i].pixels) + DelayLine(frames[i].delay);
    // Several frames end with one total line. Without -v it starts with the range of names, for
    // example "cat-001.gtb to cat-012.gtb: ". With -v every path has already been printed above
    // it.
    if (frames.size() > 1)
        text += (verbose ? "" : NamesOf(set) + ": ") + TotalLine(frames.size(), TotalDelay(frames));
    return WriteToStandardOutput(text, error);
}

// Returns a plain name as it is, so PrintNotes can be given either a stream's name or a FrameSet's
// names.
std::string NamesOf(const std::string& name) {
    return name;
}

// A result that is likely not what was wanted (a picture lighting nothing,
// an animation that lost its motion) is written all the same, with a word
// on what to try.
void PrintNotes(const Rendered& rendered, const std::string& names) {
    // Each note goes out through Complain, prefixed with "note:" and the names of what was
    // written.
    for (const std::string& note : rendered.notes)
        Complain(program, "note: " + names + " " + note);
}

// "-o -" and a device (/dev/null, a serial line) take the one frame as it
// is: no name of their own, no extension, nothing replaced.
bool WritesToStream(const std::string& output) {
    // The output counts as a stream when it is "-" or names an existing character or block device.
    // If stat fails, for example because the path does not exist yet, it is treated as a file
    // name.
    struct stat status;
    return output == "-" ||
           (stat(output.c_str(), &status) == 0 && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)));
}

bool WriteToStream(const std::vector<Frame>& frames, const Request& request, const std::string& stem,
                   std::string& error) {
    // A stream has no room for numbered names, so a run that makes several frames stops before
    // writing anything.
    if (frames.size() != 1) {
        error = "-o " + request.output + " takes one frame, and this makes " + std::to_string(frames.size()) +
                " (give -o a file name or a folder)";
        return false;
    }
    // The bytes are built with stem plus the format's extension as the frame's name. They go to
    // standard output for "-" and to the device otherwise.
    const std::string bytes = FrameFileBytes(frames[0], request.format, stem + ExtensionOf(request.format));
    return request.output == "-" ? WriteToStandardOutput(bytes, error) : WriteToDevice(request.output, bytes, error);
}

// The files a run reads, which it must not write over.
std::vector<RunInput> InputsOf(const Request& request) {
    // The picture is an input only when neither text nor a gallery entry is asked for. The font is
    // one only when the -font value names a file. Each input carries a wording used in errors.
    std::vector<std::pair<std::string, std::string>> inputs;
    if (!request.isText && !request.isGallery)
        inputs.emplace_back(request.picture, "the picture");
    const auto font = request.options.find("font");
    if (font != request.options.end() && NamesAFontFile(font->second))
        inputs.emplace_back(font->second, "the font");
    return InputsAt(inputs);
}

bool Run(const Request& request, std::string& error) {
    // The stem comes from the text, the gallery entry's name or the picture's file name.
    // OutputStem then combines it with -o and the format's extension.
    const std::string stem = request.isText      ? TextFileStem(request.text)
                             : request.isGallery ? request.gallery
                                                 : PictureStem(request.picture);
    const std::string outputStem = OutputStem(stem, request.output, ExtensionOf(request.format));
    const bool toStream = WritesToStream(request.output);
    // Where the files go is settled before anything is decoded; the names
    // come with the frames.
    const FrameSet output = FrameSetFor(outputStem, 0, request.format);
    OutputFolder folder;
    if (!toStream && !(folder.Open(output.prefix, false, "give -o a folder of your own", error) &&
                       CheckNoInputIsOwned(output, folder, InputsOf(request), error)))
        return false;
    // With -q, a NoProgress stands in, so the rendering and writing code never needs to test for
    // quiet.
    std::unique_ptr<Progress> progress =
        request.quiet ? std::make_unique<NoProgress>() : ProgressOnStandardError();
    // One item, rendered as a show renders each of its items.
    Show show;
    const ShowItem item = RequestedItem(request);
    Rendered rendered;
    // The empty strings stand for the show-level context that a lone item does not have.
    if (!RenderItem(show, item, "", "", rendered, error, *progress))
        return false;
    const std::vector<Frame>& frames = rendered.frames;
    if (toStream) {
        // The progress object is destroyed before writing to the stream, so its line is cleared
        // first.
        progress.reset();
        if (!WriteToStream(frames, request, stem, error))
            return false;
        if (!request.quiet)
            PrintNotes(rendered, NamesOf(request.output == "-" ? "standard output" : request.output));
        return true;
    }
    // Now that the frame count is known, the set gives the real names: one file for a still,
    // numbered files for several frames.
    const FrameSet set = FrameSetFor(outputStem, frames.size(), request.format);
    // This callback is handed to WriteFrameSet. It reports a wait on another gtbmake in the same
    // folder, unless -q is set.
    const auto waiting = [&] {
        if (!request.quiet)
            Complain(program, "waiting for another gtbmake writing in " +
                                   (set.prefix.empty() ? std::string("this folder") : set.prefix));
    };
    const bool written = WriteFrameSet(frames, set, folder, request.format, waiting, error, *progress);
    progress.reset();  // its line is cleared before anything else is said
    if (!written)
        return false;
    if (!request.quiet)
        PrintNotes(rendered, NamesOf(set));
    // With -q a run that succeeded prints nothing. Otherwise the files are listed, or drawn, after
    // the notes.
    return request.quiet || PrintFiles(rendered.frames, set, request.verbose, error);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Invoked under the name gtbview, the program takes that name for its messages and for show
    // requests.
    if (argc > 0 && NameOf(argv[0]) == "gtbview")
        program = "gtbview";
    Request request;
    std::string error;
    // Complain runs first, then the comma expression yields the exit status 1.
    if (!ReadRequest(argc, argv, request, error))
        return Complain(program, error), 1;
    // The early exits follow the same order ReadRequest stopped on: help, then version, then
    // fonts.
    if (request.help) {
        Usage();
        return 0;
    }
    if (request.version) {
        std::cout << VersionLine(program) << std::flush;
        return 0;
    }
    if (request.listFonts) {
        ListFonts();
        return 0;
    }
    // A bare -gallery either lists the entries or writes their sheet, depending on whether -sheet
    // was given.
    if (request.isGallery && request.gallery.empty()) {
        const bool listed = request.sheet.empty() ? ListGalleryEntries(error) : WriteGallerySheet(request, error);
        return listed ? 0 : (Complain(program, error), 1);
    }
    // Rendering is started for every run except text. The same condition guards StopRendering, so
    // the two calls always pair up.
    if (!request.isText && !StartRendering(argv[0]))
        return Complain(program, "can't start libvips"), 1;
    // Display files from standard input come first, then a show, then the single item.
    const bool done = request.fromDisplayFiles ? ExportDisplayFiles(request.show, error)
                      : request.isShow         ? RunShow(request.show, error)
                                               : Run(request, error);
    if (!request.isText)
        StopRendering();
    return done ? 0 : (Complain(program, error), 1);
}
