// A show: one small text file (TOML) that describes everything the circuit
// plays, in order: pictures and animations, texts, pauses, and drawings
// written in the file itself, each with the options gtbmake takes on its
// command line, and how many times it plays. This unit reads and checks a
// show, renders it item by item through the one road every item takes,
// and writes it back (for the studio). A gtbmake run is a show of one item.
#ifndef XBM2GTB_SHOW_H
#define XBM2GTB_SHOW_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "frames/frames.h"
#include "options/options.h"
#include "progress/progress.h"
#include "render/render.h"

struct ShowItem {
    ItemKind kind = ItemKind::kPicture;
    std::string source;          // a picture's path as the show gives it, or the text
    std::uint64_t pause = 0;     // milliseconds of a dark display
    std::vector<PixelBits> drawing;       // a drawing's frames, in playing order
    std::vector<std::uint64_t> delays;    // a drawing's own delay for each frame, when the show lists them
    std::map<std::string, std::string> options;  // the item's own options, as the file writes them
    std::uint64_t repeat = 1;
    std::size_t line = 0;        // where it starts in the show file; 0 for a show that is no file
    std::size_t place = 0;       // its place in the show, from 1; 0 for the one item of a gtbmake run
};

struct Show {
    std::string output;                          // as the file gives it; empty for the default
    std::map<std::string, std::string> defaults; // options for every item that takes them
    std::vector<ShowItem> items;
};

// The most files a show may have (five digits of names).
const std::size_t kMaxShowFrames = 99999;

// The checks every item passes, however it was read (a show file, the
// studio's page, gtbmake's command line): its source there (a text that
// can be set, a picture named), its repeats, a drawing's frames and their
// delays, options that apply to its kind, and an effect's options beside
// their effect (in the item or `defaults`). False with one sentence, and
// `key`, the key of the show file that is wrong ("repeat", "delay", an
// option's name, or the kind's own: "text"); options are named after
// `dash` ("-" on the command line).
bool CheckItem(const ShowItem& item, const std::map<std::string, std::string>& defaults, const std::string& dash,
               std::string& key, std::string& error);

// Reads and checks a show. `name` is how messages call the file. Every
// mistake is refused in one line naming the file, the line and the key:
// an unknown key, a wrong type or value, two kinds in one item, no items.
bool ParseShow(const std::string& text, const std::string& name, Show& show, std::string& error);
bool ReadShow(const std::string& path, Show& show, std::string& error);

// The show as a file, in the form ParseShow reads: what the studio saves.
std::string ShowText(const Show& show);

// The options an item renders with: the defaults it takes, then its own.
RenderOptions ItemOptions(const Show& show, const ShowItem& item);

// Where a show's files go: its `output`, or the show's own name beside it,
// from the folder the show file is in.
std::string ShowOutputFolder(const Show& show, const std::string& showPath);

// Where an item's picture is: its path as the show gives it, from the show
// file's folder.
std::string PicturePath(const ShowItem& item, const std::string& showPath);

// A font the show names by a file's path, from the show file's folder; a
// font named from the list stays as it is.
std::string FontPath(const std::string& font, const std::string& showPath);

// The files a show reads (the show file, pictures, fonts), each with how a
// message calls it ("a picture"), for a build not to write over any.
std::vector<std::pair<std::string, std::string>> ShowInputs(const Show& show, const std::string& showPath);

// Renders one item (one pass, before its repeats). `name` is how messages
// call the show file. On failure, false with a reason naming the item's
// line ("window.toml:12: ..."), or its place when the show is no file
// ("item 3: ...").
bool RenderItem(const Show& show, const ShowItem& item, const std::string& showPath, const std::string& name,
                Rendered& rendered, std::string& error, Progress& progress,
                const PictureDecoder& decode = DecodePicture);

// The whole show: every item's frames as many times as it plays, one
// after another, merged where neighbours look the same.
struct ItemSummary {
    std::size_t first = 0;              // the index of the frame the item starts at
    std::size_t files = 0;              // the files the item starts (merged frames start none)
    std::uint64_t milliseconds = 0;     // how long it plays, repeats and all
    std::string error;                  // why it could not be shown, when it was left out
    std::vector<std::string> notes;     // words on a likely unwanted result: "w.toml:3: the item lights no pixel; ..."
};
struct RenderedShow {
    std::vector<ItemSummary> items;
    std::vector<Frame> frames;
};
// What to do with an item that can't be rendered: stop, as a build must,
// or leave it out and go on, as a preview may.
enum class BrokenItems { kStop, kLeaveOut };
// `name` is how messages call the show file, as for RenderItem.
bool RenderShow(const Show& show, const std::string& showPath, const std::string& name, RenderedShow& rendered,
                std::string& error, Progress& progress, const PictureDecoder& decode = DecodePicture,
                BrokenItems broken = BrokenItems::kStop);

#endif
