/*
 * Turns a show's TOML text into a Show, checks it, writes a Show back as TOML, and renders its
 * items into one list of frames. ReadShow limits the file's size and hands the text to ParseShow.
 * ParseShow turns a toml++ exception into a one-line message, then lets Reader fill the output,
 * the defaults and the items, keeping each item's table so that later messages can name a key's
 * line. ShowText writes what ParseShow reads. RenderShow sends each item through RenderItem,
 * appends its repeats while merging neighbours that look the same, and keeps one ItemSummary per
 * item.
 */
#include "show/show.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sstream>

#include <toml++/toml.h>

#include "drawing_text/drawing_text.h"
#include "file_io/file_io.h"
#include "gallery/gallery.h"
#include "fonts/fonts.h"
#include "paths/paths.h"

namespace {

// A show is a short text: far below this.
const std::size_t kLargestShow = 16u << 20;

// Reads a show's TOML into a Show, stopping at the first mistake with the
// sentence that says it.
class Reader {
public:
    // `name_` starts every message; `error` holds the first refusal, and reading stops there.
    explicit Reader(std::string name) : name_(std::move(name)) {}

    // Top-level keys may come in any order. Items are checked only after every key has been read,
    // because CheckItem consults `show.defaults`, which may stand after the [[item]] tables in the
    // file.
    bool Read(const toml::table& file, Show& show) {
        for (auto&& [key, value] : file) {
            if (key == "output") {
                if (!Folder(key, value, show.output))
                    return false;
            } else if (key == "defaults") {
                if (!ReadDefaults(key, value, show))
                    return false;
            } else if (key == "item") {
                if (!ReadItems(key, value, show))
                    return false;
            } else {
                return Refuse(key, "unknown key \"" + std::string(key.str()) + "\" (output, defaults or item)");
            }
        }
        // tables_[k] belongs to show.items[k], because ReadItems pushes the two together.
        for (std::size_t k = 0; k < show.items.size(); ++k) {
            if (!Check(*tables_[k], show.items[k], show.defaults))
                return false;
        }
        // An empty show has no key to point at, so its message carries the file's name and no
        // line.
        if (!show.items.empty())
            return true;
        error = name_ + ": the show has no items (each is an [[item]] with a picture, animation, text, pause or "
                        "drawing)";
        return false;
    }

    std::string error;

private:
    // Always returns false, so callers can write `return Refuse(...)` or `ok || Refuse(...)`; the
    // line is where the node, usually a key, begins.
    template <typename Node>
    bool Refuse(const Node& node, const std::string& what) {
        error = name_ + ":" + std::to_string(node.source().begin.line) + ": " + what;
        return false;
    }

    // How a value of the file is shown in a message.
    static std::string Shown(const toml::node& value) {
        if (const auto* text = value.as_string())
            return "\"" + text->get() + "\"";
        if (value.is_table())
            return "a table";
        if (value.is_array())
            return "a list";
        if (const auto* flag = value.as_boolean())
            return flag->get() ? "true" : "false";
        if (const auto* whole = value.as_integer())
            return std::to_string(whole->get());
        if (const auto* number = value.as_floating_point()) {
            std::ostringstream shown;
            shown << number->get();
            return shown.str();
        }
        return "a date or time";
    }

    // Only a TOML string is taken; a number is refused, not turned into text.
    bool Text(const toml::key& key, const toml::node& value, const char* expected, std::string& text) {
        if (const auto* given = value.as_string()) {
            text = given->get();
            return true;
        }
        return Refuse(key, "invalid " + std::string(key.str()) + " value " + Shown(value) + " (" + expected + ")");
    }

    bool Folder(const toml::key& key, const toml::node& value, std::string& folder) {
        if (!Text(key, value, "a folder's name", folder))
            return false;
        // An empty string is refused; an absent `output` is what selects the default folder.
        return !folder.empty() || Refuse(key, "output names no folder (leave it out for the show's own name)");
    }

    // A value as the option table reads it: the file's types must be the
    // option's own, so a quoted "3000" is no delay. Kept as the file would
    // be written again.
    bool OptionValue(const toml::key& key, const toml::node& value, const OptionSpec& option, std::string& text) {
        // The TOML type must match the option's kind before CanonicalValue sees the text. For
        // example, 3000 becomes "3000" and fits a whole, a number or a number-or-word; "3000" fits
        // only a choice, text or number-or-word; -5 fits nothing. A table or list matches no
        // branch and is refused.
        bool fits = false;
        std::string given;
        if (const auto* flag = value.as_boolean()) {
            fits = option.kind == OptionKind::kSwitch;
            given = flag->get() ? "true" : "false";
        } else if (const auto* whole = value.as_integer()) {
            fits = (option.kind == OptionKind::kWhole || option.kind == OptionKind::kNumber ||
                    option.kind == OptionKind::kNumberOrWord) &&
                   whole->get() >= 0;
            given = std::to_string(whole->get());
        } else if (const auto* number = value.as_floating_point()) {
            char digits[64];
            // A float is written with six decimals, so 1.5 becomes "1.500000"; "inf" or "nan"
            // fails the digit test below.
            std::snprintf(digits, sizeof digits, "%.6f", number->get());
            given = digits;
            fits = (option.kind == OptionKind::kNumber || option.kind == OptionKind::kNumberOrWord) &&
                   number->get() >= 0 && given.find_first_not_of("0123456789.") == std::string::npos;
        } else if (const auto* word = value.as_string()) {
            fits = option.kind == OptionKind::kChoice || option.kind == OptionKind::kText ||
                   option.kind == OptionKind::kNumberOrWord;
            given = word->get();
        }
        if (fits && CanonicalValue(option, given, text, OptionContext::kShow))
            return true;
        return Refuse(key, InvalidValue(option, Shown(value), "", OptionContext::kShow));
    }

    bool OptionFor(const toml::key& key, const OptionSpec*& option) {
        option = FindOption(std::string(key.str()));
        return option != nullptr || Refuse(key, "unknown key \"" + std::string(key.str()) + "\"");
    }

    // Each value is written straight into show.defaults under its own name, through OptionValue's
    // canonical text.
    bool ReadDefaults(const toml::key& key, const toml::node& value, Show& show) {
        const toml::table* defaults = value.as_table();
        if (defaults == nullptr)
            return Refuse(key, "defaults is a table of options: [defaults]");
        for (auto&& [name, given] : *defaults) {
            const OptionSpec* option = nullptr;
            if (!OptionFor(name, option) || !OptionValue(name, given, *option, show.defaults[std::string(name.str())]))
                return false;
        }
        return true;
    }

    bool ReadItems(const toml::key& key, const toml::node& value, Show& show) {
        const toml::array* items = value.as_array();
        // A single [item] table, or a list of plain values, is refused here; only [[item]] tables
        // pass.
        if (items == nullptr || !items->is_array_of_tables())
            return Refuse(key, "each item is a table of its own: [[item]]");
        for (const toml::node& item : *items) {
            show.items.emplace_back();
            // Places count from 1: the third item read gets place 3, which Where uses for a show
            // that is no file.
            show.items.back().place = show.items.size();
            tables_.push_back(item.as_table());
            if (!ReadItem(*item.as_table(), show.items.back()))
                return false;
        }
        return true;
    }

    // Two passes. The first finds the one kind key whatever order the keys come in and reads the
    // source by that kind. The second reads every other key, and it needs the kind already set,
    // since a list of delays is taken only for a drawing.
    bool ReadItem(const toml::table& table, ShowItem& item) {
        item.line = table.source().begin.line;
        const toml::key* kindKey = nullptr;
        for (auto&& [key, value] : table) {
            ItemKind kind;
            // Keys that name no kind are left for the second pass.
            if (!KindFromName(std::string(key.str()), kind))
                continue;
            if (kindKey != nullptr)
                return Refuse(key, "an item shows one thing, and this one has " + std::string(kindKey->str()) +
                                       " and " + std::string(key.str()));
            kindKey = &key;
            item.kind = kind;
            if (!ReadSource(key, value, item))
                return false;
        }
        if (kindKey == nullptr) {
            // With no kind key there is no key to point at, so the table's own first line is used.
            error = name_ + ":" + std::to_string(item.line) +
                    ": an item needs one of picture, animation, text, pause or drawing";
            return false;
        }
        for (auto&& [key, value] : table) {
            // The kind key is recognised by its address, found in the first pass, so it is not
            // read again as an option.
            if (&key == kindKey)
                continue;
            if (key == "repeat") {
                if (!Repeat(key, value, item.repeat))
                    return false;
                continue;
            }
            // A list of delays is a drawing's per-frame delays; a single delay number goes on as
            // an ordinary option.
            if (key == "delay" && value.is_array()) {
                if (!FrameDelays(key, value, item))
                    return false;
                continue;
            }
            const OptionSpec* option = nullptr;
            if (!OptionFor(key, option))
                return false;
            if (!OptionValue(key, value, *option, item.options[std::string(key.str())]))
                return false;
        }
        return true;
    }

    // The checks every item passes, at the line of the key they find wrong.
    bool Check(const toml::table& table, const ShowItem& item, const std::map<std::string, std::string>& defaults) {
        // CheckItem names the key it found wrong. If that key is not in this item's table, the
        // item's first line is used instead.
        std::string key, why;
        if (CheckItem(item, defaults, "", key, why))
            return true;
        const toml::node* value = table.get(key);
        error = name_ + ":" + std::to_string(value != nullptr ? value->source().begin.line : item.line) + ": " + why;
        return false;
    }

    bool Repeat(const toml::key& key, const toml::node& value, std::uint64_t& repeat) {
        const auto* count = value.as_integer();
        // Only the type and the sign are checked here; CheckItem checks the range from
        // kFewestRepeats to kMostRepeats after reading.
        if (count == nullptr || count->get() < 0)
            return Refuse(key, "invalid repeat value " + Shown(value) + " (" + std::to_string(kFewestRepeats) +
                                   " to " + std::to_string(kMostRepeats) + ")");
        repeat = static_cast<std::uint64_t>(count->get());
        return true;
    }

    bool ReadSource(const toml::key& key, const toml::node& value, ShowItem& item) {
        switch (item.kind) {
            case ItemKind::kPicture:
            // A picture and an animation both name a file by its path.
            case ItemKind::kAnimation: return Text(key, value, "a picture file's path", item.source);
            case ItemKind::kText: return Text(key, value, "the text to show", item.source);
            case ItemKind::kPause: {
                const auto* milliseconds = value.as_integer();
                // A pause must be a whole, non-negative number of milliseconds; a float or a
                // string is refused.
                if (milliseconds == nullptr || milliseconds->get() < 0)
                    return Refuse(key, "invalid pause value " + Shown(value) + " (whole milliseconds)");
                item.pause = static_cast<std::uint64_t>(milliseconds->get());
                return true;
            }
            case ItemKind::kDrawing: return Frames(key, value, item.drawing);
            case ItemKind::kGallery: return Text(key, value, "a gallery entry's name", item.source);
        }
        // Reached only if `kind` holds a value outside the cases above.
        return false;
    }

    // A drawing: one frame, or a list of them.
    bool Frames(const toml::key& key, const toml::node& value, std::vector<PixelBits>& frames) {
        const char* expected = "16 rows of 48 # and ., or a list of such frames";
        const toml::array* list = value.as_array();
        if (list == nullptr) {
            std::string rows;
            frames.emplace_back();
            // A single string is one drawing, with no frame number in its messages.
            return Text(key, value, expected, rows) && Drawing(key, rows, frames.back());
        }
        for (const toml::node& frame : *list) {
            std::string rows;
            // The frame is added before it is parsed so that DrawingFromText fills it in place;
            // frames.size() is then its number from 1, used in "frame 2: ...".
            frames.emplace_back();
            if (!Text(key, frame, expected, rows) || !Drawing(key, rows, frames.back(), frames.size()))
                return false;
        }
        return true;
    }

    // A drawing's delays, one for each frame.
    bool FrameDelays(const toml::key& key, const toml::node& value, ShowItem& item) {
        // ReadItem calls this only after value.is_array(), so the list exists.
        const toml::array& list = *value.as_array();
        if (item.kind != ItemKind::kDrawing)
            return Refuse(key, "delay is one number; a list of them is for a drawing's frames");
        for (const toml::node& each : list) {
            const auto* milliseconds = each.as_integer();
            if (milliseconds == nullptr || milliseconds->get() < 0)
                return Refuse(key, "invalid delay value " + Shown(each) + " (whole milliseconds, 0 to " +
                                       std::to_string(std::numeric_limits<std::int64_t>::max()) + ")");
            item.delays.push_back(static_cast<std::uint64_t>(milliseconds->get()));
        }
        return true;
    }

    // 16 rows of 48 characters, # lit and . dark; white space around the
    // rows and empty lines before and after them are no part of it.
    bool Drawing(const toml::key& key, const std::string& text, PixelBits& pixels, std::size_t frame = 0) {
        std::string why;
        return DrawingFromText(text, pixels, why) ||
               Refuse(key, (frame > 0 ? "frame " + std::to_string(frame) + ": " : std::string()) + why);
    }

    std::string name_;
    // These pointers go into the toml::table that ParseShow owns, so they hold only while Read
    // runs.
    std::vector<const toml::table*> tables_;  // each item's, for the lines of its keys
};

}  // namespace

namespace {

// Options that mean something beside one value of another alone: a blink's
// times beside -effect blink, the border's step beside -marquee.
struct Companion {
    // The option that depends on another, used only when it sits in an item's own options.
    const char* option;
    // The option it depends on, looked up in the item first, then in the defaults.
    const char* needs;
    // The value `needs` must have; "true" marks a switch.
    const char* value;
};
const Companion kCompanions[] = {
    {"blink", "effect", "blink"}, {"blinks", "effect", "blink"}, {"marquee-delay", "marquee", "true"}};

// The item's own value wins over the defaults; an option set in neither gives the empty string.
std::string ValueOf(const std::string& name, const std::map<std::string, std::string>& options,
                    const std::map<std::string, std::string>& defaults) {
    const auto own = options.find(name);
    if (own != options.end())
        return own->second;
    const auto shared = defaults.find(name);
    return shared != defaults.end() ? shared->second : "";
}

}  // namespace

bool CheckItem(const ShowItem& item, const std::map<std::string, std::string>& defaults, const std::string& dash,
               std::string& key, std::string& error) {
    // `key` starts as the kind's name, so a fault in the source points at the kind key; later
    // checks set it to "delay", "repeat" or an option's name.
    key = KindName(item.kind);
    switch (item.kind) {
        case ItemKind::kPicture:
        case ItemKind::kAnimation:
            if (item.source.empty()) {
                error = key + " names no file";
                return false;
            }
            break;
        case ItemKind::kText:
            if (!CheckTextCharacters(item.source, error))
                return false;
            break;
        case ItemKind::kPause: break;
        case ItemKind::kGallery:
            if (!IsGalleryName(item.source)) {
                error = NoGalleryEntry(item.source);
                return false;
            }
            break;
        case ItemKind::kDrawing:
            // A drawing must have from 1 to kMostFrames frames; none, or too many, is refused at
            // the kind key.
            if (item.drawing.empty() || item.drawing.size() > kMostFrames) {
                error = "a drawing has 1 to " + std::to_string(kMostFrames) + " frames, and this one " +
                        std::to_string(item.drawing.size());
                return false;
            }
            // Delays are optional, but when listed they match the frames one for one. For example,
            // 3 delays on 2 frames gives "delay lists 3 delays, and the drawing has 2 frames".
            if (!item.delays.empty() && item.delays.size() != item.drawing.size()) {
                key = "delay";
                error = "delay lists " + std::to_string(item.delays.size()) +
                        (item.delays.size() == 1 ? " delay" : " delays") + ", and the drawing has " +
                        std::to_string(item.drawing.size()) + (item.drawing.size() == 1 ? " frame" : " frames");
                return false;
            }
            break;
    }
    if (item.repeat < kFewestRepeats || item.repeat > kMostRepeats) {
        key = "repeat";
        error = "invalid repeat value " + std::to_string(item.repeat) + " (" + std::to_string(kFewestRepeats) +
                " to " + std::to_string(kMostRepeats) + ")";
        return false;
    }
    for (const auto& [name, value] : item.options) {
        const OptionSpec* option = FindOption(name);
        key = name;
        // OptionRefusal returns an empty sentence for an option this kind accepts; any other text
        // is the refusal.
        error = option == nullptr ? "unknown option \"" + name + "\"" : OptionRefusal(*option, item.kind, dash);
        if (!error.empty())
            return false;
    }
    for (const Companion& companion : kCompanions) {
        // The dependent option must be the item's own, but the value it needs may come from the
        // defaults. With blinks = 3 in the item and effect = "blink" in [defaults] the item
        // passes; with no effect anywhere, dash "-" gives "-blinks goes with -effect blink".
        if (item.options.count(companion.option) == 0 ||
            ValueOf(companion.needs, item.options, defaults) == companion.value)
            continue;
        key = companion.option;
        // A switch is named alone: "-marquee-delay goes with -marquee".
        const bool isSwitch = std::string(companion.value) == "true";
        error = dash + companion.option + " goes with " + dash + companion.needs +
                (isSwitch ? "" : std::string(" ") + companion.value);
        return false;
    }
    return true;
}

namespace {

// ---- Writing ----

// A TOML basic string: quoted, with what needs it escaped.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

// An option's value in the type the file gives it.
std::string Typed(const OptionSpec& option, const std::string& value) {
    const bool number = value.find_first_not_of("0123456789.") == std::string::npos && !value.empty();
    if (option.kind == OptionKind::kChoice || option.kind == OptionKind::kText ||
        (option.kind == OptionKind::kNumberOrWord && !number))
        return Quoted(value);
    return value;
}

void WriteOptions(std::ostringstream& text, const std::map<std::string, std::string>& options) {
    // Options are written in OptionTable's order, not the map's alphabetical order; names missing
    // from the table are not written.
    for (const OptionSpec& option : OptionTable()) {
        const auto found = options.find(option.name);
        if (found != options.end())
            text << option.name << " = " << Typed(option, found->second) << "\n";
    }
}

std::string FrameText(const PixelBits& pixels) {
    std::string rows;
    for (const std::string& row : PixelRows(pixels, '#', '.'))
        rows += row + "\n";
    // A TOML multi-line literal string; TOML drops the newline right after the opening ''', so the
    // rows start on the next line.
    return "'''\n" + rows + "'''";
}

// One frame as itself; several as a list, a frame after each line end.
std::string DrawingText(const std::vector<PixelBits>& frames) {
    if (frames.size() == 1)
        return FrameText(frames[0]);
    std::string text = "[\n";
    for (const PixelBits& frame : frames)
        text += FrameText(frame) + ",\n";
    return text + "]";
}

std::string DelaysText(const std::vector<std::uint64_t>& delays) {
    std::string text = "[";
    for (std::size_t k = 0; k < delays.size(); ++k)
        text += (k == 0 ? "" : ", ") + std::to_string(delays[k]);
    return text + "]";
}

// Adds `times` passes of `pass`, merging each frame into the one before
// when they look the same, so that a still shown many times stays one.
bool Repeat(const std::vector<Frame>& pass, std::uint64_t times, std::vector<Frame>& frames) {
    for (std::uint64_t time = 0; time < times; ++time) {
        for (const Frame& frame : pass) {
            AppendMerged(frames, frame);
            // Checked after each frame, so a huge `times` stops as soon as the limit is passed;
            // frames merged into the one before add nothing to the count.
            if (frames.size() > kMaxShowFrames)
                return false;
        }
    }
    return true;
}

// "window.toml:12: ", "item 3: " for a show that is no file, or nothing
// for the one item of a gtbmake run.
std::string Where(const std::string& name, const ShowItem& item) {
    if (!name.empty())
        return name + ":" + std::to_string(item.line) + ": ";
    return item.place > 0 ? "item " + std::to_string(item.place) + ": " : "";
}

// How long `times` passes of `pass` play, up to the most a count holds.
std::uint64_t RepeatedDelay(const std::vector<Frame>& pass, std::uint64_t times) {
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t once = TotalDelay(pass);
    // Saturates instead of wrapping. For example, once = 2^63 and times = 3: most / 3 is below
    // 2^63, so the result is the largest count. times = 0 gives 0.
    return times != 0 && once > most / times ? most : once * times;
}

}  // namespace

bool ParseShow(const std::string& text, const std::string& name, Show& show, std::string& error) {
    // Reset first, so nothing the Show held before this call stays in it.
    show = Show();
    // toml++ tells a mistake in the text by an exception, which ends here.
    toml::table file;
    try {
        file = toml::parse(std::string_view(text), std::string_view(name));
    } catch (const toml::parse_error& mistake) {
        std::string description(mistake.description());
        // Newlines are replaced with spaces so that the message stays on one line.
        std::replace(description.begin(), description.end(), '\n', ' ');
        error = name + ":" + std::to_string(mistake.source().begin.line) + ": not TOML: " + description;
        return false;
    }
    Reader reader(name);
    if (reader.Read(file, show))
        return true;
    error = reader.error;
    return false;
}

bool ReadShow(const std::string& path, Show& show, std::string& error) {
    std::string text;
    // The limit passed is one past kLargestShow, so that a longer file shows up as text over
    // kLargestShow and gets the sentence below.
    if (!ReadRegularFile(path, text, error, kLargestShow + 1))
        return false;
    if (text.size() > kLargestShow) {
        error = path + ": larger than 16 MB, far more than a show takes";
        return false;
    }
    return ParseShow(text, path, show, error);
}

std::string ShowText(const Show& show) {
    std::ostringstream text;
    if (!show.output.empty())
        text << "output = " << Quoted(show.output) << "\n";
    if (!show.defaults.empty()) {
        // A blank line separates sections only once something has been written (tellp > 0), so the
        // text never starts with one.
        text << (text.tellp() > 0 ? "\n" : "") << "[defaults]\n";
        WriteOptions(text, show.defaults);
    }
    for (const ShowItem& item : show.items) {
        // The kind key comes first in each item, as ReadItem expects.
        text << (text.tellp() > 0 ? "\n" : "") << "[[item]]\n" << KindName(item.kind) << " = ";
        switch (item.kind) {
            // A pause is a bare integer, a drawing is its frames, and every other kind is its
            // quoted source.
            case ItemKind::kPause: text << item.pause; break;
            case ItemKind::kDrawing: text << DrawingText(item.drawing); break;
            default: text << Quoted(item.source); break;
        }
        text << "\n";
        WriteOptions(text, item.options);
        if (!item.delays.empty())
            text << "delay = " << DelaysText(item.delays) << "\n";
        // A repeat of 1 is left out, since it is what an item gets without the key.
        if (item.repeat != 1)
            text << "repeat = " << item.repeat << "\n";
    }
    return text.str();
}

RenderOptions ItemOptions(const Show& show, const ShowItem& item) {
    RenderOptions options;
    // Defaults are read first and the item's own options after, so an option set in both ends with
    // the item's value. A default that does not apply to this kind is skipped without a message.
    for (const auto* given : {&show.defaults, &item.options}) {
        for (const auto& [name, value] : *given) {
            const OptionSpec* option = FindOption(name);
            if (option != nullptr && option->AppliesTo(item.kind))
                ReadOptionValue(*option, value, options);
        }
    }
    return options;
}

std::string ShowOutputFolder(const Show& show, const std::string& showPath) {
    const std::string folder = FolderPrefixOf(showPath);
    if (!show.output.empty())
        return show.output[0] == '/' ? show.output : folder + show.output;
    const std::string name = showPath.substr(folder.size());
    const std::size_t dot = name.rfind('.');
    // Otherwise the show's file name without its last extension is used: window.toml gives the
    // folder window beside it. A name with no dot, or whose only dot is its first character, gets
    // "-files" added: ".show" gives ".show-files".
    return folder + (dot == std::string::npos || dot == 0 ? name + "-files" : name.substr(0, dot));
}

std::string PicturePath(const ShowItem& item, const std::string& showPath) {
    // Reads source[0], so the path must not be empty; CheckItem refuses a picture or animation
    // that names no file.
    return item.source[0] == '/' ? item.source : FolderPrefixOf(showPath) + item.source;
}

std::string FontPath(const std::string& font, const std::string& showPath) {
    // An empty font, an absolute path, or a name that NamesAFontFile does not take as a file is
    // returned unchanged.
    if (font.empty() || font[0] == '/' || !NamesAFontFile(font))
        return font;
    return FolderPrefixOf(showPath) + font;
}

std::vector<std::pair<std::string, std::string>> ShowInputs(const Show& show, const std::string& showPath) {
    std::vector<std::pair<std::string, std::string>> inputs = {{showPath, "the show file"}};
    // Fonts are added per item, so a font several items use appears once for each of them.
    for (const ShowItem& item : show.items) {
        if (item.kind == ItemKind::kPicture || item.kind == ItemKind::kAnimation)
            inputs.emplace_back(PicturePath(item, showPath), "a picture");
        const std::string font = ItemOptions(show, item).text.font;
        if (NamesAFontFile(font))
            inputs.emplace_back(FontPath(font, showPath), "a font");
    }
    return inputs;
}

bool RenderItem(const Show& show, const ShowItem& item, const std::string& showPath, const std::string& name,
                Rendered& rendered, std::string& error, Progress& progress, const PictureDecoder& decode) {
    RenderOptions options = ItemOptions(show, item);
    // A font file named in the show is resolved against the show's folder before rendering.
    options.text.font = FontPath(options.text.font, showPath);
    RenderSource source;
    source.kind = item.kind;
    switch (item.kind) {
        case ItemKind::kPicture:
        case ItemKind::kAnimation: source.path = PicturePath(item, showPath); break;
        case ItemKind::kText: source.text = item.source; break;
        case ItemKind::kPause: source.pause = item.pause; break;
        case ItemKind::kDrawing:
            for (std::size_t k = 0; k < item.drawing.size(); ++k)
                source.drawing.push_back({item.drawing[k], item.delays.empty() ? kStillDelay : item.delays[k]});
            // Its own list of delays stands over any delay the defaults give.
            if (!item.delays.empty())
                options.delay.reset();
            break;
        case ItemKind::kGallery: {
            GalleryEntry entry;
            if (!FindGalleryEntry(item.source, entry, error)) {
                error = Where(name, item) + error;
                return false;
            }
            source.kind = ItemKind::kDrawing;
            // A gallery entry is rendered as a drawing made from the entry's frames.
            source.drawing = entry.frames;
            break;
        }
    }
    if (Render(source, options, rendered, progress, error, decode))
        return true;
    // Render's reason is prefixed with the item's line or place, as for the gallery failure above.
    error = Where(name, item) + error;
    return false;
}

bool RenderShow(const Show& show, const std::string& showPath, const std::string& name, RenderedShow& rendered,
                std::string& error, Progress& progress, const PictureDecoder& decode, BrokenItems broken) {
    rendered = RenderedShow();
    for (const ShowItem& item : show.items) {
        Rendered pass;
        // The frame count before this item; it is also where a left-out item is recorded.
        const std::size_t before = rendered.frames.size();
        if (!RenderItem(show, item, showPath, name, pass, error, progress, decode)) {
            if (broken == BrokenItems::kStop)
                return false;
            // A left-out item keeps its error in its summary with no files and no time; `error` is
            // then cleared, so a run that went on ends with it empty.
            rendered.items.push_back({before, 0, 0, error, {}});
            error.clear();
            continue;
        }
        // An item whose first frame merges into the one before begins there.
        const bool mergesIn = !pass.frames.empty() && MergesInto(rendered.frames, pass.frames.front());
        const std::size_t first = mergesIn ? before - 1 : before;
        // Passing kMaxShowFrames ends the render even when broken items are left out.
        if (!Repeat(pass.frames, item.repeat, rendered.frames)) {
            error = Where(name, item) + "the show would have over " + std::to_string(kMaxShowFrames) + " files";
            return false;
        }
        std::vector<std::string> notes;
        for (const std::string& note : pass.notes)
            notes.push_back(Where(name, item) + "the item " + note);
        rendered.items.push_back(
            {first, rendered.frames.size() - before, RepeatedDelay(pass.frames, item.repeat), "", notes});
    }
    return true;
}
