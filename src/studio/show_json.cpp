/*
 * Converts shows, items, frames, the option table and the font catalogue to and from nlohmann JSON
 * for the studio's page. Reading runs ShowFromJson, then DefaultsFromJson, then ItemFromJson for
 * each item. Each item's source, repeat and options are read into a fresh ShowItem and then passed
 * to CheckItem against the defaults. Every error sentence is prefixed with "item N: " or
 * "defaults: ". Writing mirrors that layout, and the same option texts are kept as read.
 */
#include "studio/show_json.h"

#include "drawing_text/drawing_text.h"

#include <cstdint>

#include "display_file/display_file.h"
#include "drawing_text/drawing_text.h"
#include "fonts/fonts.h"
#include "frame_files/frame_files.h"
#include "hexadecimal/hexadecimal.h"

using nlohmann::json;

namespace {

// Names the option's value kind for the page; the final return covers a value outside the listed
// cases.
const char* KindOfValue(OptionKind kind) {
    switch (kind) {
        case OptionKind::kSwitch: return "switch";
        case OptionKind::kWhole: return "whole";
        case OptionKind::kNumber: return "number";
        case OptionKind::kChoice: return "choice";
        case OptionKind::kNumberOrWord: return "number-or-word";
        case OptionKind::kText: return "text";
    }
    return "";
}

// Turns the bit set into a list of kind names, in the order AllKinds gives them.
json KindsOf(KindSet kinds) {
    json names = json::array();
    for (ItemKind kind : AllKinds()) {
        if ((kinds & KindBit(kind)) != 0)
            names.push_back(KindName(kind));
    }
    return names;
}

// A whole number from JSON, within [smallest, largest].
bool WholeNumber(const json& value, std::uint64_t smallest, std::uint64_t largest, std::uint64_t& number) {
    // A number nlohmann stores as signed is accepted only when it is not negative and the range
    // starts at 0. A fraction, text or null fails both branches.
    if (!value.is_number_unsigned())
        return value.is_number_integer() && value.get<std::int64_t>() >= 0 && smallest == 0 &&
               (number = value.get<std::uint64_t>(), number <= largest);
    number = value.get<std::uint64_t>();
    return number >= smallest && number <= largest;
}

// item.options[name] or defaults[name] is passed in as `text`, so the entry exists before the
// value is checked.
bool ReadOption(const std::string& name, const json& value, std::string& text, std::string& error) {
    const OptionSpec* option = FindOption(name);
    if (option == nullptr) {
        error = "unknown option \"" + name + "\"";
        return false;
    }
    if (!value.is_string()) {
        error = "the value of " + name + " is a text, as on the command line";
        return false;
    }
    // Kept in the form the show file writes: "0500" is 500.
    if (CanonicalValue(*option, value.get<std::string>(), text, OptionContext::kShow))
        return true;
    // The sentence quotes the value as JSON, with its quotes, as it was sent.
    error = InvalidValue(*option, value.dump(), "", OptionContext::kShow);
    return false;
}

// {"drawing": [frame, ...]}, each frame 16 texts of 48 # and .
bool DrawingFrames(const json& json, ShowItem& item, std::string& error) {
    const auto drawing = json.find("drawing");
    error = "a drawing needs its frames, each 16 texts of 48 # and .";
    if (drawing == json.end() || !drawing->is_array() || drawing->size() > kMostFrames)
        return false;
    for (const auto& frame : *drawing) {
        if (!frame.is_array())
            return false;
        std::vector<std::string> rows;
        for (const auto& row : frame) {
            if (!row.is_string())
                return false;
            rows.push_back(row.get<std::string>());
        }
        item.drawing.emplace_back();
        if (!DrawingFromRows(rows, item.drawing.back(), error)) {
            // Only a drawing of several frames names the failing one: a fault in the third frame
            // reads "frame 3: ...".
            if (drawing->size() > 1)
                error = "frame " + std::to_string(item.drawing.size()) + ": " + error;
            return false;
        }
    }
    return true;
}

// {"delays": [ms, ...]}, one for each frame, when the drawing has its own.
bool FrameDelays(const json& json, ShowItem& item, std::string& error) {
    // An absent or null "delays" leaves item.delays empty, which ItemToJson also leaves out.
    const auto delays = json.find("delays");
    if (delays == json.end() || delays->is_null())
        return true;
    error = "a drawing's delays are a list of whole numbers of milliseconds";
    if (!delays->is_array())
        return false;
    for (const auto& delay : *delays) {
        std::uint64_t milliseconds = 0;
        if (!WholeNumber(delay, 0, INT64_MAX, milliseconds))
            return false;
        item.delays.push_back(milliseconds);
    }
    return true;
}

// Each kind reads only its own field: a source text, a pause length, or a drawing with its delays.
// Other keys are ignored.
bool ReadSource(const json& json, ShowItem& item, std::string& error) {
    switch (item.kind) {
        case ItemKind::kPicture:
        case ItemKind::kAnimation:
        case ItemKind::kText:
        case ItemKind::kGallery: {
            const auto source = json.find("source");
            if (source == json.end() || !source->is_string()) {
                error = std::string("a ") + KindName(item.kind) + " needs its source, a text";
                return false;
            }
            item.source = source->get<std::string>();
            return true;
        }
        case ItemKind::kPause: {
            const auto pause = json.find("pause");
            error = "a pause needs its length, whole milliseconds";
            // The error is set before the check, so it is left in place even when the pause is
            // read successfully.
            return pause != json.end() && WholeNumber(*pause, 0, INT64_MAX, item.pause);
        }
        case ItemKind::kDrawing:
            return DrawingFrames(json, item, error) && FrameDelays(json, item, error);
    }
    return false;
}

}  // namespace

json ItemToJson(const ShowItem& item) {
    // Options and repeat go out for every kind; the per-kind field follows, mirroring ReadSource.
    json out = {{"kind", KindName(item.kind)}, {"options", item.options}, {"repeat", item.repeat}};
    switch (item.kind) {
        case ItemKind::kPause: out["pause"] = item.pause; break;
        case ItemKind::kDrawing: {
            json frames = json::array();
            for (const PixelBits& frame : item.drawing)
                frames.push_back(PixelRows(frame, '#', '.'));
            out["drawing"] = frames;
            if (!item.delays.empty())
                out["delays"] = item.delays;
            break;
        }
        default: out["source"] = item.source; break;
    }
    return out;
}

json ShowToJson(const Show& show) {
    json items = json::array();
    for (const ShowItem& item : show.items)
        items.push_back(ItemToJson(item));
    return {{"defaults", show.defaults}, {"items", items}};
}

// `place` is counted from 1 by ShowFromJson and is used only in messages and item.place.
bool ItemFromJson(const json& json, std::size_t place, const std::map<std::string, std::string>& defaults,
                  ShowItem& item, std::string& error) {
    item = ShowItem();
    item.place = place;
    const std::string where = "item " + std::to_string(place) + ": ";
    if (!json.is_object() || !json.contains("kind") || !json["kind"].is_string() ||
        !KindFromName(json["kind"].get<std::string>(), item.kind)) {
        error = where + "an item is an object whose kind is picture, animation, text, pause or drawing";
        return false;
    }
    if (!ReadSource(json, item, error)) {
        error = where + error;
        return false;
    }
    const auto repeat = json.find("repeat");
    // The bound passed is one past kMostRepeats; CheckItem is then run over the whole item.
    if (repeat != json.end() && !WholeNumber(*repeat, 0, kMostRepeats + 1, item.repeat)) {
        error = where + "invalid repeat value " + repeat->dump() + " (" + std::to_string(kFewestRepeats) + " to " +
                std::to_string(kMostRepeats) + ")";
        return false;
    }
    const auto options = json.find("options");
    if (options != json.end() && !options->is_object()) {
        error = where + "options are an object of texts";
        return false;
    }
    if (options != json.end()) {
        for (const auto& [name, value] : options->items()) {
            if (!ReadOption(name, value, item.options[name], error)) {
                error = where + error;
                return false;
            }
        }
    }
    // CheckItem fills `key`, which is not needed here.
    std::string key;
    if (CheckItem(item, defaults, "", key, error))
        return true;
    error = where + error;
    return false;
}

bool DefaultsFromJson(const json& json, std::map<std::string, std::string>& defaults, std::string& error) {
    if (!json.is_object()) {
        error = "defaults are an object of texts";
        return false;
    }
    for (const auto& [name, value] : json.items()) {
        if (!ReadOption(name, value, defaults[name], error)) {
            error = "defaults: " + error;
            return false;
        }
    }
    return true;
}

// Output is saved and put back around the reset, since the page's JSON never carries it.
bool ShowFromJson(const json& json, Show& show, std::string& error) {
    const std::string output = show.output;
    show = Show();
    show.output = output;
    if (!json.is_object() || !json.contains("items") || !json["items"].is_array()) {
        error = "a show is an object with its items";
        return false;
    }
    // Defaults are read before the items because each item is checked against them.
    if (json.contains("defaults") && !DefaultsFromJson(json["defaults"], show.defaults, error))
        return false;
    for (const auto& item : json["items"]) {
        show.items.emplace_back();
        // Items are numbered from 1: the first one is checked after emplace_back, when size() is
        // 1.
        if (!ItemFromJson(item, show.items.size(), show.defaults, show.items.back(), error))
            return false;
    }
    // An empty "items" array ends here with this sentence and false.
    error = "the show has no items";
    return !show.items.empty();
}

json FramesToJson(const std::vector<Frame>& frames) {
    json out = json::array();
    for (const Frame& frame : frames) {
        // "bytes" is the frame as a display file in hexadecimal; "rows" spells the same pixels as
        // '1' and '0'.
        out.push_back({{"bytes", Hexadecimal(FrameFileBytes(frame, FrameFormat::kDisplayFile, ""))},
                       {"delay", frame.delay},
                       {"rows", PixelRows(frame.pixels, '1', '0')}});
    }
    return out;
}

json OptionsToJson() {
    json options = json::array();
    for (const OptionSpec& option : OptionTable()) {
        json entry = {{"name", option.name},
                      {"kind", KindOfValue(option.kind)},
                      {"appliesTo", KindsOf(option.appliesTo)},
                      {"choices", option.choices},
                      {"default", option.defaultValue},
                      {"expected", option.Expected(OptionContext::kShow)},
                      {"help", option.help},
                      {"pageHelp", option.pageHelp}};
        if (option.pattern != nullptr)
            entry["pattern"] = option.pattern;
        if (option.videoOnly)
            entry["videoOnly"] = true;
        if (option.placesPicture)
            entry["placesPicture"] = true;
        // The step is 1 for whole-number ranges and "any" otherwise. The maximum is the one that
        // holds for show files.
        if (option.range) {
            entry["range"] = {{"whole", option.range->whole},
                              {"min", option.range->minimum},
                              {"max", option.range->Maximum(OptionContext::kShow)},
                              {"step", option.range->whole ? json(1) : json("any")}};
        }
        options.push_back(entry);
    }
    // Repeat limits go out as texts and timing limits as numbers.
    return {{"options", options},
            {"repeat", {{"min", std::to_string(kFewestRepeats)}, {"max", std::to_string(kMostRepeats)}}},
            {"timing", {{"stillDelay", kStillDelay}, {"mostFrames", kMostFrames}, {"longestWait", kLongestWait}}}};
}

json FontsToJson() {
    json fonts = json::array();
    for (const CatalogFont& font : FontCatalog()) {
        fonts.push_back({{"name", font.name},
                         {"width", font.width},
                         {"height", font.height},
                         {"package", font.package},
                         {"installed", IsInstalled(font)}});
    }
    return fonts;
}
