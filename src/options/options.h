// The options of one thing put on the display (a picture, a text, a
// drawing ...), and the one table that names them: each option's name, the
// kind of value it takes, the kinds of item it applies to, its range, its
// default, what it allows and its help. The command line, the show file
// and the studio all read and check values through the table, so an option
// has one name, one set of checks and one wording of its refusal wherever
// it is given.
#ifndef XBM2GTB_OPTIONS_H
#define XBM2GTB_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "fit/fit.h"
#include "text_layout/text_layout.h"
#include "tone/tone.h"

struct RenderOptions {
    std::optional<std::uint64_t> delay;  // every still frame's delay, when given
    bool inverse = false;
    GeometryOptions geometry;
    ToneOptions tone;
    TextOptions text;
    EffectOptions effect;
};

// What an item puts on the display. A gtbmake run is one item: a picture
// (or animation) or a text.
enum class ItemKind { kPicture, kAnimation, kText, kPause, kDrawing, kGallery };

// The kind as a show file's key names it: "picture".
const char* KindName(ItemKind kind);
bool KindFromName(const std::string& name, ItemKind& kind);
const std::vector<ItemKind>& AllKinds();

// A set of kinds, one bit each.
using KindSet = unsigned;
constexpr KindSet KindBit(ItemKind kind) {
    return 1u << static_cast<unsigned>(kind);
}
const KindSet kPictureKinds = KindBit(ItemKind::kPicture) | KindBit(ItemKind::kAnimation);
const KindSet kTextKinds = KindBit(ItemKind::kText);
const KindSet kShownKinds =
    kPictureKinds | kTextKinds | KindBit(ItemKind::kDrawing) | KindBit(ItemKind::kGallery);  // all but pauses

// The kind of value, which a show file's typed values must match.
enum class OptionKind {
    kSwitch,        // on or off: true or false
    kWhole,         // a whole number
    kNumber,        // a number, whole or not
    kChoice,        // one of a few words
    kNumberOrWord,  // a number, or a word such as "auto"
    kText,          // any text
};

// Where a value is given: a show file (TOML) holds whole numbers of up to
// 63 bits, the command line of up to 64.
enum class OptionContext { kCommandLine, kShow };

// The numbers an option takes, exactly, as decimal texts.
struct NumberRange {
    bool whole = true;
    std::string minimum;
    std::string maximum;
    // How a refusal states the range: "whole milliseconds, {min} to {max}".
    const char* text = "";

    std::string Maximum(OptionContext context) const;
    // Whether `text` is a number of the range's form (digits, and a point
    // when not whole) within it.
    bool Holds(const std::string& text, OptionContext context = OptionContext::kCommandLine) const;
    std::string Stated(OptionContext context) const;
};

struct OptionSpec {
    const char* name;         // "threshold", given as -threshold
    OptionKind kind;
    KindSet appliesTo;        // the kinds of item that take it
    const char* placeholder;  // how the usage shows the value ("MODE"); empty for a switch
    const char* help;         // the usage's text; a line end starts a further line
    const char* pageHelp;     // what the studio's page says of it, in its own words
    std::vector<std::string> choices;  // the words a choice takes, the default first
    std::string defaultValue;          // as text; empty where it depends on the input
    std::optional<NumberRange> range;  // for the numbers it takes

    // Sets the option from `value`, already checked against the range; false
    // when the value is not allowed.
    bool (*read)(const std::string& value, RenderOptions& options);
    // The option's value in `options`, as text ("" when unset).
    std::string (*write)(const RenderOptions& options);
    // What a text value must look like, for a refusal ("ON,OFF ..."), and
    // as a regular expression, for the page to check it as typed; null for
    // the rest, whose choices or range say it.
    const char* form = nullptr;
    const char* pattern = nullptr;
    // Whether only a video takes it (the part of a clip, its rate), of the
    // pictures and animations the kinds say.
    bool videoOnly = false;
    // Whether it changes where a picture is placed on the display (its
    // geometry), and so the picture the studio shows as placed.
    bool placesPicture = false;

    // What a refused value is told: "contain, cover, stretch or none".
    std::string Expected(OptionContext context = OptionContext::kCommandLine) const;
    bool AppliesTo(ItemKind kind) const { return (appliesTo & KindBit(kind)) != 0; }
};

// Every option, in the order the usage lists them.
const std::vector<OptionSpec>& OptionTable();
const OptionSpec* FindOption(const std::string& name);

// Reads `value` into `options` through the option's checks; false when it
// is not allowed.
bool ReadOptionValue(const OptionSpec& option, const std::string& value, RenderOptions& options,
                     OptionContext context = OptionContext::kCommandLine);

// The value as the show file writes it, once read: "0500" is "500". False
// when it is not allowed.
bool CanonicalValue(const OptionSpec& option, const std::string& value, std::string& canonical,
                    OptionContext context = OptionContext::kShow);

// The usage's lines for the options that apply to exactly `kinds`, as
// "  -fit MODE     ...".
std::string OptionUsage(KindSet kinds);

// "invalid -fit value \"fill\" (contain, cover, stretch or none)": `shown`
// is the value as the message shows it (quoted, for a text), and `dash`
// what stands before the option's name.
std::string InvalidValue(const OptionSpec& option, const std::string& shown, const std::string& dash = "-",
                         OptionContext context = OptionContext::kCommandLine);

// Why an item of `kind` does not take `option` ("-fit is for pictures and
// animations only"); empty when it does.
std::string OptionRefusal(const OptionSpec& option, ItemKind kind, const std::string& dash = "");

// How many times one item may play in a row.
const std::uint64_t kFewestRepeats = 1;
const std::uint64_t kMostRepeats = 10000;

#endif
