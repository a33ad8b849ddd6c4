/*
 * Reads a show file, renders it with progress reporting, then takes one of three paths: plays the
 * frames in the terminal, writes them as an animation of the board, or writes numbered files into
 * the output folder. Only the folder path opens the folder before rendering, and it removes a
 * folder it made if rendering fails. The progress line is dropped before any other output. A
 * successful, non-quiet build then reports item notes, stray numbered files and a per-item summary
 * on standard output.
 */
#include "gtbmake_show.h"

#include <algorithm>
#include <memory>

#include <sys/stat.h>
#include <vector>

#include "command_line/command_line.h"
#include "file_io/file_io.h"
#include "playback/playback.h"
#include "show/show.h"
#include "show/show_files.h"
#include "terminal_drawing/terminal_drawing.h"
#include "terminal_escape/terminal_escape.h"
#include "utf8/utf8.h"

namespace {

// A text as the run's list shows it: one line, at most 32 characters.
std::string Shortened(const std::string& text) {
    std::u32string characters;
    DecodeUtf8(text, characters);  // the show has been read, so this is UTF-8
    const std::size_t longest = 32;
    std::string shown;
    // Newlines become " / " and control characters a space, so the result can run past 32 bytes
    // even before "...": a 40-character text keeps its first 32 characters and gains "...".
    for (std::size_t i = 0; i < characters.size() && i < longest; ++i) {
        const char32_t c = characters[i];
        shown += c == '\n' ? std::string(" / ") : c < 0x20 || c == 0x7f ? std::string(" ") : EncodeUtf8(c);
    }
    return characters.size() > longest ? shown + "..." : shown;
}

// "window.toml:8 text \"Open 9 to 5\" x3": where the item is, and what it shows.
std::string ItemLabel(const std::string& showPath, const ShowItem& item) {
    std::string label = showPath + ":" + std::to_string(item.line) + " " + KindName(item.kind);
    switch (item.kind) {
        case ItemKind::kPicture:
        case ItemKind::kAnimation:
        case ItemKind::kGallery: label += " " + Shortened(item.source); break;
        case ItemKind::kText: label += " \"" + Shortened(item.source) + "\""; break;
        case ItemKind::kPause: label += " " + std::to_string(item.pause) + " ms"; break;
        case ItemKind::kDrawing: break;
    }
    // A repeat of 3 adds " x3"; a repeat of 0 or 1 adds nothing.
    return item.repeat > 1 ? label + " x" + std::to_string(item.repeat) : label;
}

// One line an item (its files and time), then the files and the total.
std::string Summary(const ShowRequest& request, const Show& show, const RenderedShow& rendered,
                    const FrameSet& set) {
    std::string text;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < show.items.size(); ++i) {
        // Relies on rendered.items holding one entry for each show item, in the same order.
        const ItemSummary& item = rendered.items[i];
        text += ItemLabel(request.path, show.items[i]) + ": " + CountAndTime(item.files, item.milliseconds);
        total = AddDelays(total, item.milliseconds);
    }
    // Names the first and last file of the set, as "first to last", or just the first when the set
    // has one name.
    const std::string names = set.PathOf(set.names.front()) +
                              (set.names.size() > 1 ? " to " + set.PathOf(set.names.back()) : "");
    return text + names + ": " + TotalLine(rendered.frames.size(), total);
}

// Numbered files this build did not write and no earlier build recorded:
// the circuit would play them after the show, so the run says so.
void NoteStrayFiles(const ShowRequest& request, const FrameSet& set, const OutputFolder& folder, FrameFormat format) {
    const std::vector<std::string> strays = StrayShowFiles(set, folder, format);
    if (strays.empty())
        return;
    // With three strays the note names the first and adds " and 2 more".
    const std::string more = strays.size() > 1 ? " and " + std::to_string(strays.size() - 1) + " more" : "";
    Complain(request.program, "note: " + set.PathOf(strays.front()) + more +
                           " in the folder are no files of this show; the circuit would play them too");
}

bool PlayShow(const ShowRequest& request, const RenderedShow& rendered, const FrameSet& set,
              std::string& error) {
    std::vector<PlayFrame> frames;
    // Each rendered frame is paired by index with the set's name at that index, so the player
    // shows the path the frame would have been written to.
    for (std::size_t i = 0; i < rendered.frames.size(); ++i)
        frames.push_back({set.PathOf(set.names[i]), rendered.frames[i].pixels, rendered.frames[i].delay});
    PlayOptions options;
    options.ascii = request.ascii;
    options.loops = request.loops;
    return Play(frames, options, error);
}

}  // namespace

bool WriteAnimation(const std::vector<Frame>& frames, const ShowRequest& request, std::string& error) {
    const AnimationRequest& animation = request.animation;
    SavedAnimation saved;
    // The short-circuit writes the line only after the save succeeded; when quiet, success returns
    // with no output.
    return SaveBoardAnimation(frames, animation.options, animation.path, saved, error) &&
           (request.quiet ||
            WriteToStandardOutput(AnimationLine(animation.path, saved.pictures, TotalDelay(frames), saved.bytes),
                                  error));
}

bool RunShow(const ShowRequest& request, std::string& error) {
    Show show;
    if (!ReadShow(request.path, show, error))
        return false;
    // The folder is checked before anything is rendered, and a folder made
    // for a build that fails goes again.
    const std::string folder = request.output.empty() ? ShowOutputFolder(show, request.path) : request.output;
    OutputFolder opened;
    // Playing and writing an animation write no numbered files, so the folder is neither opened
    // nor checked for them; the folder name still gives the frame names used below.
    const bool writesFolder = !request.play && !request.animation.wanted;
    // The animation path is checked against the show's inputs before anything is rendered, so a
    // refused path costs no render.
    if (request.animation.wanted && !CheckAnimationPath(request.animation, InputsAt(ShowInputs(show, request.path)), error))
        return false;
    if (writesFolder &&
        !OpenShowFolder(folder, InputsAt(ShowInputs(show, request.path)), "give -o another folder", opened, error))
        return false;
    std::unique_ptr<Progress> progress = request.quiet ? std::make_unique<NoProgress>() : ProgressOnStandardError();
    RenderedShow rendered;
    if (!RenderShow(show, request.path, request.path, rendered, error, *progress)) {
        // The build failed, so a folder that this run made is taken away again.
        opened.RemoveIfMade();
        return false;
    }
    const FrameSet set = ShowFrameSet(folder, rendered.frames.size(), request.format);
    if (request.play) {
        // The progress line must be gone before the player draws in the terminal.
        progress.reset();
        return PlayShow(request, rendered, set, error);
    }
    if (request.animation.wanted) {
        progress.reset();
        return WriteAnimation(rendered.frames, request, error);
    }
    // WriteShowFiles calls this when another gtbmake is writing with the same prefix; a quiet run
    // waits without saying so.
    const auto waiting = [&] {
        if (!request.quiet)
            Complain(request.program, "waiting for another gtbmake writing in " + set.prefix);
    };
    const bool written = WriteShowFiles(rendered.frames, set, opened, request.format, waiting, error, *progress);
    progress.reset();  // its line is cleared before anything else is said
    // On failure, or when quiet, the notes, stray check and summary are skipped.
    if (!written || request.quiet)
        return written;
    for (const ItemSummary& item : rendered.items)
        for (const std::string& note : item.notes)
            Complain(request.program, "note: " + note);
    NoteStrayFiles(request, set, opened, request.format);
    const std::string summary = Summary(request, show, rendered, set);
    // Escaped only for a terminal, so text piped elsewhere keeps the summary's bytes unchanged.
    return WriteToStandardOutput(StandardOutputIsATerminal() ? EscapedForTerminal(summary, summary.size()) : summary, error);
}
