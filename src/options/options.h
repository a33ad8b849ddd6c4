// The options of one thing put on the display (a picture, a text), and the
// one table that names them: each option's name, the kind of value it
// takes, its default, what it allows and its help. The command line, the
// show file and the studio all read and check values through the table,
// so an option has one name, one set of checks and one wording of its
// refusal wherever it is given.
#ifndef XBM2GTB_OPTIONS_H
#define XBM2GTB_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "text_layout/text_layout.h"
#include "tone/tone.h"

struct RenderOptions {
    std::optional<std::uint64_t> delay;  // every frame's delay, when given
    bool inverse = false;
    GeometryOptions geometry;
    ToneOptions tone;
    TextOptions text;
};

// What an option is for: everything, pictures only, or texts only.
enum class OptionScope { kAll, kPictures, kTexts };

// The kind of value, which a show file's typed values must match.
enum class OptionKind {
    kSwitch,        // on or off: true or false
    kWhole,         // a whole number
    kNumber,        // a number, whole or not
    kChoice,        // one of a few words
    kNumberOrWord,  // a number, or a word such as "auto"
    kText,          // any text
};

struct OptionSpec {
    const char* name;         // "threshold", given as -threshold
    OptionKind kind;
    OptionScope scope;
    const char* placeholder;  // how the usage shows the value ("MODE"); empty for a switch
    const char* help;         // the usage's text; a line end starts a further line
    std::vector<std::string> choices;  // the words a choice takes, the default first
    std::string defaultValue;          // as text; empty where it depends on the input
    const char* range;        // what a number may be: "1 to 16"

    // Sets the option from `value`; false when the value is not allowed.
    bool (*read)(const std::string& value, RenderOptions& options);
    // The option's value in `options`, as text ("" when unset).
    std::string (*write)(const RenderOptions& options);

    // What a refused value is told: "contain, cover, stretch or none".
    std::string Expected() const;
};

// Every option, in the order the usage lists them.
const std::vector<OptionSpec>& OptionTable();
const OptionSpec* FindOption(const std::string& name);

// The usage's lines for the options of one scope, as "  -fit MODE     ...".
std::string OptionUsage(OptionScope scope);

// "invalid -fit value \"fill\" (contain, cover, stretch or none)": `shown`
// is the value as the message shows it (quoted, for a text), and `dash`
// what stands before the option's name.
std::string InvalidValue(const OptionSpec& option, const std::string& shown, const std::string& dash = "-");

#endif
