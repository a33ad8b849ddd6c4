#include "show/show.h"

#include <cstdio>
#include <algorithm>
#include <limits>
#include <sstream>

#include <toml++/toml.h>

#include "display_file/display_file.h"
#include "file_io/file_io.h"
#include "fonts/fonts.h"

namespace {

const std::uint64_t kStillDelay = 1000;

// A show is a short text: far below this.
const std::size_t kLargestShow = 16u << 20;

struct KindKey {
    const char* key;
    ShowItem::Kind kind;
};
const KindKey kKinds[] = {{"picture", ShowItem::Kind::kPicture}, {"animation", ShowItem::Kind::kAnimation},
                          {"text", ShowItem::Kind::kText},       {"pause", ShowItem::Kind::kPause},
                          {"drawing", ShowItem::Kind::kDrawing}};

// Stops reading at the first mistake, with the sentence that says it.
class ShowMistake {
public:
    explicit ShowMistake(std::string message) : message(std::move(message)) {}
    std::string message;
};

class Reader {
public:
    explicit Reader(std::string name) : name_(std::move(name)) {}

    [[noreturn]] void Refuse(const toml::node& node, const std::string& what) const {
        throw ShowMistake(name_ + ":" + std::to_string(node.source().begin.line) + ": " + what);
    }

    [[noreturn]] void Refuse(const toml::key& key, const std::string& what) const {
        throw ShowMistake(name_ + ":" + std::to_string(key.source().begin.line) + ": " + what);
    }

    void Read(const toml::table& file, Show& show) const {
        for (auto&& [key, value] : file) {
            if (key == "output")
                show.output = Folder(key, value);
            else if (key == "defaults")
                ReadDefaults(key, value, show);
            else if (key == "item")
                ReadItems(key, value, show);
            else
                Refuse(key, "unknown key \"" + std::string(key.str()) + "\" (output, defaults or item)");
        }
        if (show.items.empty())
            throw ShowMistake(name_ + ": the show has no items (each is an [[item]] with a picture, animation, "
                                      "text, pause or drawing)");
    }

private:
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

    std::string Text(const toml::key& key, const toml::node& value, const char* expected) const {
        if (const auto* text = value.as_string())
            return text->get();
        Refuse(key, "invalid " + std::string(key.str()) + " value " + Shown(value) + " (" + expected + ")");
    }

    std::string Folder(const toml::key& key, const toml::node& value) const {
        std::string folder = Text(key, value, "a folder's name");
        if (folder.empty())
            Refuse(key, "output names no folder (leave it out for the show's own name)");
        return folder;
    }

    // A value as the option table reads it: the file's types must be the
    // option's own, so a quoted "3000" is no delay.
    std::string OptionValue(const toml::key& key, const toml::node& value, const OptionSpec& option) const {
        bool fits = false;
        std::string text;
        if (const auto* flag = value.as_boolean()) {
            fits = option.kind == OptionKind::kSwitch;
            text = flag->get() ? "true" : "false";
        } else if (const auto* whole = value.as_integer()) {
            fits = option.kind == OptionKind::kWhole || option.kind == OptionKind::kNumber ||
                   option.kind == OptionKind::kNumberOrWord;
            fits = fits && whole->get() >= 0;
            text = std::to_string(whole->get());
        } else if (const auto* number = value.as_floating_point()) {
            fits = option.kind == OptionKind::kNumber || option.kind == OptionKind::kNumberOrWord;
            char digits[64];
            std::snprintf(digits, sizeof digits, "%.6f", number->get());
            text = digits;
            fits = fits && number->get() >= 0 && text.find_first_not_of("0123456789.") == std::string::npos;
        } else if (const auto* word = value.as_string()) {
            fits = option.kind == OptionKind::kChoice || option.kind == OptionKind::kText ||
                   option.kind == OptionKind::kNumberOrWord;
            text = word->get();
        }
        RenderOptions scratch;
        if (!fits || !option.read(text, scratch))
            Refuse(key, InvalidValue(option, Shown(value), ""));
        return option.write(scratch);  // as the file would be written again
    }

    const OptionSpec& OptionFor(const toml::key& key) const {
        const OptionSpec* option = FindOption(std::string(key.str()));
        if (option == nullptr)
            Refuse(key, "unknown key \"" + std::string(key.str()) + "\"");
        return *option;
    }

    void ReadDefaults(const toml::key& key, const toml::node& value, Show& show) const {
        const toml::table* defaults = value.as_table();
        if (defaults == nullptr)
            Refuse(key, "defaults is a table of options: [defaults]");
        for (auto&& [option, given] : *defaults)
            show.defaults[std::string(option.str())] = OptionValue(option, given, OptionFor(option));
    }

    void ReadItems(const toml::key& key, const toml::node& value, Show& show) const {
        const toml::array* items = value.as_array();
        if (items == nullptr || !items->is_array_of_tables())
            Refuse(key, "each item is a table of its own: [[item]]");
        for (const toml::node& item : *items)
            show.items.push_back(ReadItem(*item.as_table()));
    }

    ShowItem ReadItem(const toml::table& table) const {
        ShowItem item;
        item.line = table.source().begin.line;
        const toml::key* kindKey = nullptr;
        for (auto&& [key, value] : table) {
            for (const KindKey& kind : kKinds) {
                if (key != kind.key)
                    continue;
                if (kindKey != nullptr)
                    Refuse(key, "an item shows one thing, and this one has " + std::string(kindKey->str()) +
                                    " and " + std::string(key.str()));
                kindKey = &key;
                item.kind = kind.kind;
                ReadSource(key, value, item);
            }
        }
        if (kindKey == nullptr)
            throw ShowMistake(name_ + ":" + std::to_string(item.line) +
                              ": an item needs one of picture, animation, text, pause or drawing");
        for (auto&& [key, value] : table) {
            if (&key == kindKey)
                continue;
            if (key == "repeat")
                item.repeat = Repeat(key, value);
            else
                item.options[std::string(key.str())] = ItemOption(key, value, item.kind);
        }
        return item;
    }

    std::uint64_t Repeat(const toml::key& key, const toml::node& value) const {
        const auto* count = value.as_integer();
        if (count == nullptr || count->get() < 1 || static_cast<std::uint64_t>(count->get()) > kMostRepeats)
            Refuse(key, "invalid repeat value " + Shown(value) + " (1 to " + std::to_string(kMostRepeats) + ")");
        return static_cast<std::uint64_t>(count->get());
    }

    std::string ItemOption(const toml::key& key, const toml::node& value, ShowItem::Kind kind) const {
        const OptionSpec& option = OptionFor(key);
        const std::string refusal = OptionRefusal(option, kind);
        if (!refusal.empty())
            Refuse(key, refusal);
        return OptionValue(key, value, option);
    }

    void ReadSource(const toml::key& key, const toml::node& value, ShowItem& item) const {
        switch (item.kind) {
            case ShowItem::Kind::kPicture:
            case ShowItem::Kind::kAnimation:
                item.source = Text(key, value, "a picture file's path");
                if (item.source.empty())
                    Refuse(key, std::string(key.str()) + " names no file");
                break;
            case ShowItem::Kind::kText: item.source = Text(key, value, "the text to show"); break;
            case ShowItem::Kind::kPause: {
                const auto* milliseconds = value.as_integer();
                if (milliseconds == nullptr || milliseconds->get() < 0)
                    Refuse(key, "invalid pause value " + Shown(value) + " (whole milliseconds)");
                item.pause = static_cast<std::uint64_t>(milliseconds->get());
                break;
            }
            case ShowItem::Kind::kDrawing:
                item.drawing = Drawing(key, Text(key, value, "16 rows of 48 # and ."));
                break;
        }
    }

    // 16 rows of 48 characters, # lit and . dark; white space around the
    // rows and empty lines before and after them are no part of it.
    PixelBits Drawing(const toml::key& key, const std::string& text) const {
        std::vector<std::string> rows;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t start = line.find_first_not_of(" \t\r");
            const std::size_t end = line.find_last_not_of(" \t\r");
            rows.push_back(start == std::string::npos ? "" : line.substr(start, end - start + 1));
        }
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        while (!rows.empty() && rows.front().empty())
            rows.erase(rows.begin());
        PixelBits pixels;
        std::string error;
        if (!DrawingFromRows(rows, pixels, error))
            Refuse(key, error);
        return pixels;
    }

    std::string name_;
};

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
std::string Typed(const std::string& name, const std::string& value) {
    const OptionSpec* option = FindOption(name);
    const bool number = value.find_first_not_of("0123456789.") == std::string::npos && !value.empty();
    if (option == nullptr || option->kind == OptionKind::kChoice || option->kind == OptionKind::kText ||
        (option->kind == OptionKind::kNumberOrWord && !number))
        return Quoted(value);
    return value;
}

void WriteOptions(std::ostringstream& text, const std::map<std::string, std::string>& options) {
    for (const OptionSpec& option : OptionTable()) {
        const auto found = options.find(option.name);
        if (found != options.end())
            text << option.name << " = " << Typed(found->first, found->second) << "\n";
    }
}

std::string DrawingText(const PixelBits& pixels) {
    std::string rows;
    for (const std::string& row : DrawingRows(pixels))
        rows += row + "\n";
    return "'''\n" + rows + "'''";
}

bool Applies(const OptionSpec& option, ShowItem::Kind kind) {
    switch (kind) {
        case ShowItem::Kind::kPicture:
        case ShowItem::Kind::kAnimation: return option.scope != OptionScope::kTexts;
        case ShowItem::Kind::kText: return option.scope != OptionScope::kPictures;
        case ShowItem::Kind::kDrawing: return option.scope == OptionScope::kAll;
        case ShowItem::Kind::kPause: return false;
    }
    return false;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Adds `times` passes of `pass`, merging each frame into the one before
// when they look the same, so that a still shown many times stays one.
bool Repeat(const std::vector<Frame>& pass, std::uint64_t times, std::vector<Frame>& frames) {
    for (std::uint64_t time = 0; time < times; ++time) {
        for (const Frame& frame : pass) {
            AppendMerged(frames, frame);
            if (frames.size() > kMaxShowFrames)
                return false;
        }
    }
    return true;
}

// "window.toml:12: ", or "item 3: " for a show that is no file.
std::string Where(const std::string& name, const ShowItem& item) {
    return (name.empty() ? "item " : name + ":") + std::to_string(item.line) + ": ";
}

// How long `times` passes of `pass` play, up to the most a count holds.
std::uint64_t RepeatedDelay(const std::vector<Frame>& pass, std::uint64_t times) {
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t once = TotalDelay(pass);
    return times != 0 && once > most / times ? most : once * times;
}

}  // namespace

std::string OptionRefusal(const OptionSpec& option, ShowItem::Kind kind) {
    const bool picture = kind == ShowItem::Kind::kPicture || kind == ShowItem::Kind::kAnimation;
    if (kind == ShowItem::Kind::kPause)
        return "a pause takes no option but repeat";
    if (kind == ShowItem::Kind::kDrawing && option.scope != OptionScope::kAll)
        return std::string(option.name) + " is not for a drawing, which takes delay, inverse and repeat";
    if (option.scope == OptionScope::kPictures && !picture)
        return std::string(option.name) + " is for pictures only";
    if (option.scope == OptionScope::kTexts && kind != ShowItem::Kind::kText)
        return std::string(option.name) + " is for texts only";
    return "";
}

bool DrawingFromRows(const std::vector<std::string>& rows, PixelBits& pixels, std::string& error) {
    const std::string shape = "; a drawing is 16 rows of 48 # (lit) and . (dark)";
    if (rows.size() != static_cast<std::size_t>(kDisplayHeight)) {
        error = "the drawing has " + std::to_string(rows.size()) + (rows.size() == 1 ? " row" : " rows") + shape;
        return false;
    }
    pixels = PixelBits(kDisplayPixels);
    for (int row = 0; row < kDisplayHeight; ++row) {
        const std::string& line = rows[static_cast<std::size_t>(row)];
        if (line.size() != static_cast<std::size_t>(kDisplayWidth) || line.find_first_not_of("#.") != std::string::npos) {
            error = "row " + std::to_string(row + 1) + " of the drawing is \"" + line + "\"" + shape;
            return false;
        }
        for (int column = 0; column < kDisplayWidth; ++column)
            pixels[PixelIndex(row, column)] = line[static_cast<std::size_t>(column)] == '#';
    }
    return true;
}

std::vector<std::string> DrawingRows(const PixelBits& pixels) {
    std::vector<std::string> rows;
    for (int row = 0; row < kDisplayHeight; ++row) {
        std::string line;
        for (int column = 0; column < kDisplayWidth; ++column)
            line += pixels[PixelIndex(row, column)] ? '#' : '.';
        rows.push_back(line);
    }
    return rows;
}

const char* KindName(ShowItem::Kind kind) {
    for (const KindKey& known : kKinds) {
        if (known.kind == kind)
            return known.key;
    }
    return "";
}

bool ParseShow(const std::string& text, const std::string& name, Show& show, std::string& error) {
    show = Show();
    try {
        const toml::table file = toml::parse(std::string_view(text), std::string_view(name));
        Reader(name).Read(file, show);
        return true;
    } catch (const toml::parse_error& mistake) {
        std::string description(mistake.description());
        std::replace(description.begin(), description.end(), '\n', ' ');
        error = name + ":" + std::to_string(mistake.source().begin.line) + ": not TOML: " + description;
    } catch (const ShowMistake& mistake) {
        error = mistake.message;
    }
    return false;
}

bool ReadShow(const std::string& path, Show& show, std::string& error) {
    std::string text;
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
        text << (text.tellp() > 0 ? "\n" : "") << "[defaults]\n";
        WriteOptions(text, show.defaults);
    }
    for (const ShowItem& item : show.items) {
        text << (text.tellp() > 0 ? "\n" : "") << "[[item]]\n" << KindName(item.kind) << " = ";
        switch (item.kind) {
            case ShowItem::Kind::kPause: text << item.pause; break;
            case ShowItem::Kind::kDrawing: text << DrawingText(item.drawing); break;
            default: text << Quoted(item.source); break;
        }
        text << "\n";
        WriteOptions(text, item.options);
        if (item.repeat != 1)
            text << "repeat = " << item.repeat << "\n";
    }
    return text.str();
}

RenderOptions ItemOptions(const Show& show, const ShowItem& item) {
    RenderOptions options;
    for (const auto* given : {&show.defaults, &item.options}) {
        for (const auto& [name, value] : *given) {
            const OptionSpec* option = FindOption(name);
            if (option != nullptr && Applies(*option, item.kind))
                option->read(value, options);
        }
    }
    return options;
}

std::string ShowOutputFolder(const Show& show, const std::string& showPath) {
    const std::string folder = FolderOf(showPath);
    if (!show.output.empty())
        return show.output[0] == '/' ? show.output : folder + show.output;
    const std::string name = showPath.substr(folder.size());
    const std::size_t dot = name.rfind('.');
    return folder + (dot == std::string::npos || dot == 0 ? name + "-files" : name.substr(0, dot));
}

std::string PicturePath(const ShowItem& item, const std::string& showPath) {
    return item.source[0] == '/' ? item.source : FolderOf(showPath) + item.source;
}

std::string FontPath(const std::string& font, const std::string& showPath) {
    if (font.empty() || font[0] == '/' || !NamesAFontFile(font))
        return font;
    return FolderOf(showPath) + font;
}

std::vector<std::pair<std::string, std::string>> ShowInputs(const Show& show, const std::string& showPath) {
    std::vector<std::pair<std::string, std::string>> inputs = {{showPath, "the show file"}};
    for (const ShowItem& item : show.items) {
        if (item.kind == ShowItem::Kind::kPicture || item.kind == ShowItem::Kind::kAnimation)
            inputs.emplace_back(PicturePath(item, showPath), "a picture");
        const std::string font = ItemOptions(show, item).text.font;
        if (NamesAFontFile(font))
            inputs.emplace_back(FontPath(font, showPath), "a font");
    }
    return inputs;
}

bool RenderItem(const Show& show, const ShowItem& item, const std::string& showPath, const std::string& name,
                std::vector<Frame>& frames, std::string& error, Progress& progress,
                const PictureRenderer& renderPicture) {
    RenderOptions options = ItemOptions(show, item);
    options.text.font = FontPath(options.text.font, showPath);
    const std::string where = Where(name, item);
    frames.clear();
    switch (item.kind) {
        case ShowItem::Kind::kPicture:
        case ShowItem::Kind::kAnimation: {
            RenderedPicture picture;
            if (!renderPicture(PicturePath(item, showPath), options, picture, error, progress)) {
                error = where + error;
                return false;
            }
            frames = std::move(picture.frames);
            return true;
        }
        case ShowItem::Kind::kText:
            if (!RenderText(item.source, options, frames, error)) {
                error = where + error;
                return false;
            }
            return true;
        case ShowItem::Kind::kPause:
            frames.push_back(Frame{PixelBits(kDisplayPixels), item.pause});
            return true;
        case ShowItem::Kind::kDrawing:
            frames.push_back(Frame{item.drawing, options.delay ? *options.delay : kStillDelay});
            if (options.inverse)
                frames.back().pixels.flip();
            return true;
    }
    return false;
}

bool RenderShow(const Show& show, const std::string& showPath, const std::string& name, RenderedShow& rendered,
                std::string& error, Progress& progress, const PictureRenderer& renderPicture) {
    rendered = RenderedShow();
    for (const ShowItem& item : show.items) {
        std::vector<Frame> pass;
        if (!RenderItem(show, item, showPath, name, pass, error, progress, renderPicture))
            return false;
        const std::size_t before = rendered.frames.size();
        if (!Repeat(pass, item.repeat, rendered.frames)) {
            error = Where(name, item) + "the show would have over " + std::to_string(kMaxShowFrames) + " files";
            return false;
        }
        rendered.items.push_back({rendered.frames.size() - before, RepeatedDelay(pass, item.repeat)});
    }
    return true;
}
