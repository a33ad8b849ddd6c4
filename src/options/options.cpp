/*
 * Describes every render option once, in a table that drives the "-" options, show files and the
 * usage text alike. Each entry carries its name, the item kinds it applies to, help texts, its
 * choice words or number range, a read function into RenderOptions, and a write function back to
 * text. OptionTable builds the table on first use and turns each kInitial default into the text
 * written for a fresh RenderOptions. ReadOptionValue checks a value against the entry's range
 * before the reader runs. CanonicalValue sends a value through read and then write, giving the
 * form the table itself would write.
 */
#include "options/options.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <regex>
#include <set>
#include <utility>

#include "display_file/display_file.h"

namespace {

// ---- Reading values ----

template <typename Value>
using Words = std::vector<std::pair<const char*, Value>>;

// Looks the text up word by word, exact and case-sensitive. With no match, value is left as it was
// and false comes back, so a failed read leaves its field untouched.
template <typename Value>
bool ReadWord(const std::string& text, const Words<Value>& words, Value& value) {
    for (const auto& word : words) {
        if (text == word.first) {
            value = word.second;
            return true;
        }
    }
    return false;
}

// The reverse lookup. A value missing from the table writes as an empty string.
template <typename Value>
std::string WordOf(Value value, const Words<Value>& words) {
    for (const auto& word : words) {
        if (word.second == value)
            return word.first;
    }
    return "";
}

// Keeps the table's order, which is the order Expected lists the words in: "auto, dark or light".
template <typename Value>
std::vector<std::string> Choices(const Words<Value>& words) {
    std::vector<std::string> choices;
    for (const auto& word : words)
        choices.push_back(word.first);
    return choices;
}

// Digits with at most one point: "25", "2.5", ".5", "5.".
bool ReadDecimal(const std::string& text, double& value) {
    // No sign, exponent or space gets past the character set. A second point fails because find
    // and rfind then differ, and "." alone holds no digit.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.find('.') != text.rfind('.') || text == ".")
        return false;
    value = std::strtod(text.c_str(), nullptr);
    // A long enough run of digits overflows strtod to infinity, which isfinite turns away.
    return std::isfinite(value);
}

// Seconds, as decimals, to the microsecond.
bool ReadMicroseconds(const std::string& text, std::int64_t& microseconds) {
    double seconds = 0;
    if (!ReadDecimal(text, seconds))
        return false;
    // Rounded to the nearest microsecond: "2.5" gives 2500000, and "0.0000004" rounds to 0.
    microseconds = std::llround(seconds * 1e6);
    return true;
}

// %g keeps six significant digits and drops trailing zeros: 37.5 gives "37.5", and 0.1 gives
// "0.1".
std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Microseconds as seconds, every digit they hold: "12.5", "0.000001".
std::string SecondsOf(std::int64_t microseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(microseconds) / 1e6);
    std::string seconds = text;
    // Trailing zeros go first, then a bare point: 12500000 prints as "12.500000" and ends as
    // "12.5", 3000000 ends as "3", and 0 ends as "0".
    seconds.erase(seconds.find_last_not_of('0') + 1);
    if (seconds.back() == '.')
        seconds.pop_back();
    return seconds;
}

// The parse result is not checked here. The options that use this have a whole range, and
// ReadOptionValue tests that range before it calls read.
int Small(const std::string& text) {
    std::uint64_t value = 0;
    ParseWholeNumber(text, value);
    return static_cast<int>(value);
}

// Only the first occurrence is replaced. When what is missing, the text comes back unchanged.
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

// Each table pairs the words a user types with the values they set. The first column is also what
// WordOf writes and Choices offers.
const Words<FitMode> kFitModes = {
    {"contain", FitMode::kContain}, {"cover", FitMode::kCover},
    {"stretch", FitMode::kStretch}, {"none", FitMode::kNone}};

const Words<Ink> kInks = {{"auto", Ink::kAuto}, {"dark", Ink::kDark}, {"light", Ink::kLight}};

const Words<Gravity> kGravities = {
    {"centre", Gravity::kCentre},        {"north", Gravity::kNorth},
    {"south", Gravity::kSouth},          {"east", Gravity::kEast},
    {"west", Gravity::kWest},            {"north-east", Gravity::kNorthEast},
    {"north-west", Gravity::kNorthWest}, {"south-east", Gravity::kSouthEast},
    {"south-west", Gravity::kSouthWest}};

// Switches take only these two words, in lower case.
const Words<bool> kSwitch = {{"true", true}, {"false", false}};

const Words<Dither> kDithers = {
    {"none", Dither::kNone}, {"floyd-steinberg", Dither::kFloydSteinberg},
    {"atkinson", Dither::kAtkinson}, {"bayer", Dither::kBayer}};

// Listed in AllEffects' order and named by EffectName, the same names the effect option writes.
std::vector<std::string> EffectChoices() {
    std::vector<std::string> choices;
    for (Effect effect : AllEffects())
        choices.push_back(EffectName(effect));
    return choices;
}

// "ON,OFF": two whole numbers of milliseconds, neither 0, in digits alone.
// The one form of it, which the page checks as typed too.
const char kBlinkPattern[] = "^[0-9]*[1-9][0-9]*,[0-9]*[1-9][0-9]*$";

bool ReadBlink(const std::string& text, RenderOptions& options) {
    // Compiled once, on the first call. The pattern ensures a single comma with a non-zero digit
    // on each side, so comma is a real position once it matches: "500,500" and "007,1" pass, while
    // "0,5" and "500" fail.
    static const std::regex form(kBlinkPattern);
    const std::size_t comma = text.find(',');
    std::uint64_t on = 0, off = 0;
    // If either side fails to parse, false comes back before either field is set.
    if (!std::regex_match(text, form) || !ParseWholeNumber(text.substr(0, comma), on) ||
        !ParseWholeNumber(text.substr(comma + 1), off))
        return false;
    options.effect.blinkOn = on;
    options.effect.blinkOff = off;
    return true;
}

// "auto", or a percentage ("50", "37.5", "60%"), checked by the table.
bool ReadThreshold(const std::string& text, ToneOptions& tone) {
    if (text == "auto") {
        tone.automatic = true;
        return true;
    }
    double percent = 0;
    // A final "%" is dropped before reading, so "60%" and "60" both give a threshold of 0.6.
    if (!ReadDecimal(text.back() == '%' ? text.substr(0, text.size() - 1) : text, percent))
        return false;
    tone.automatic = false;
    // Stored as a fraction: 37.5 becomes 0.375, which the write side multiplies back to "37.5".
    tone.threshold = percent / 100;
    return true;
}

// The largest unsigned 64-bit value, used as the ceiling for millisecond counts.
// NumberRange::Maximum lowers it in show files.
const char kMaximumDelay[] = "18446744073709551615";
// A range text whose {min} and {max} Stated fills in.
const char kMilliseconds[] = "whole milliseconds, {min} to {max}";

// A whole range, whose value and bounds Holds parses with ParseWholeNumber.
NumberRange Whole(const std::string& minimum, const std::string& maximum, const char* text) {
    return NumberRange{true, minimum, maximum, text};
}

// A fractional range: the value is read with ReadDecimal and the bounds with strtod.
NumberRange Fraction(const std::string& minimum, const std::string& maximum, const char* text) {
    return NumberRange{false, minimum, maximum, text};
}

// Stands for a default that is the render options' own initial value, so
// that each default is written once, where the road's types are.
const char kInitial[] = "(initial)";

// A scroll's frame lasts 1000 * step / speed ms: bounded speeds keep every
// delay a sane whole number, from 1 ms to 8 minutes.
std::vector<OptionSpec> MakeTable() {
    // The entries list their fields in order, and this order is also the order of OptionUsage's
    // lines and FindOption's search. Each entry's write must give a text its read accepts, because
    // CanonicalValue and the kInitial defaults go through write.
    return {
        {"delay", OptionKind::kWhole, kShownKinds, "MS",
         "show every frame MS milliseconds (default: 1000 for a still\n"
         "picture or text, each frame's own delay for an animation)",
         "How long each frame shows, in milliseconds. Left empty: a second for a still, an animation's own "
         "delays, a scroll's speed.",
         {}, "", Whole("0", kMaximumDelay, kMilliseconds),
         [](const std::string& v, RenderOptions& o) {
             std::uint64_t delay = 0;
             // The comma expression stores the delay only after the parse succeeds, and still
             // yields true. A delay left unset writes as empty.
             return ParseWholeNumber(v, delay) && (o.delay = delay, true);
         },
         [](const RenderOptions& o) { return o.delay ? std::to_string(*o.delay) : std::string(); }},
        {"inverse", OptionKind::kSwitch, kShownKinds, "",
         "negate the finished display: lit is dark and dark lit",
         "Swaps lit and dark on the finished display.", {}, kInitial, std::nullopt,
         [](const std::string& v, RenderOptions& o) { return ReadWord(v, kSwitch, o.inverse); },
         [](const RenderOptions& o) { return WordOf(o.inverse, kSwitch); }},
        {"threshold", OptionKind::kNumberOrWord, kPictureKinds, "T",
         "auto (default, Otsu's method) or a percentage, as 50",
         "How far from the background a pixel must be to light, in percent; auto finds the split from the "
         "picture.", {"auto"}, kInitial,
         Fraction("0", "100", "auto or {min} to {max}"),
         [](const std::string& v, RenderOptions& o) { return ReadThreshold(v, o.tone); },
         [](const RenderOptions& o) {
             // The fraction is written back as a percentage, so a read and a write round-trip.
             return o.tone.automatic ? std::string("auto") : Decimal(o.tone.threshold * 100);
         }},
        {"dither", OptionKind::kChoice, kPictureKinds, "D", "none (default), floyd-steinberg, atkinson or bayer",
         "Dots for the greys: floyd-steinberg and atkinson spread them, bayer makes a regular pattern.",
         Choices(kDithers), kInitial, std::nullopt,
         [](const std::string& v, RenderOptions& o) { return ReadWord(v, kDithers, o.tone.dither); },
         [](const RenderOptions& o) { return WordOf(o.tone.dither, kDithers); }},
        {"ink", OptionKind::kChoice, kPictureKinds, "I",
         "which side lights up: auto (default: what stands out from the\n"
         "background), dark or light",
         "Which side of the picture lights up; auto takes what stands out from its background.",
         Choices(kInks), kInitial, std::nullopt,
         [](const std::string& v, RenderOptions& o) { return ReadWord(v, kInks, o.tone.ink); },
         [](const RenderOptions& o) { return WordOf(o.tone.ink, kInks); }},
        {"fit", OptionKind::kChoice, kPictureKinds, "MODE", "contain (default), cover, stretch or none",
         "How the picture fills the display: contain shows all of it, cover fills the display and crops, "
         "stretch fills it out of shape, none keeps its size.",
         Choices(kFitModes), kInitial, std::nullopt,
         [](const std::string& v, RenderOptions& o) {
             // fitGiven records the outcome of the read, so a bad word leaves it false.
             return o.geometry.fitGiven = ReadWord(v, kFitModes, o.geometry.fit);
         },
         [](const RenderOptions& o) { return WordOf(o.geometry.fit, kFitModes); }},
        {"gravity", OptionKind::kChoice, kPictureKinds, "G",
         "the side kept when cropping, or leant to when padding: centre\n"
         "(default), north, south, east, west, north-east ...",
         "The side the picture leans to where it is padded, or keeps where it is cropped.",
         Choices(kGravities), kInitial, std::nullopt,
         [](const std::string& v, RenderOptions& o) { return ReadWord(v, kGravities, o.geometry.gravity); },
         [](const RenderOptions& o) { return WordOf(o.geometry.gravity, kGravities); }},
        {"trim", OptionKind::kSwitch, kPictureKinds, "",
         "crop the border that is transparent or of the border's colour",
         "Crops the picture's border of one colour, or transparent, before fitting.", {}, kInitial, std::nullopt,
         [](const std::string& v, RenderOptions& o) { return ReadWord(v, kSwitch, o.geometry.trim); },
         [](const RenderOptions& o) { return WordOf(o.geometry.trim, kSwitch); }},
        {"sample", OptionKind::kSwitch, kPictureKinds, "", "scale by the nearest pixel, for pixel art",
         "Scales by the nearest pixel, which keeps pixel art crisp.", {}, kInitial, std::nullopt,
         [](const std::string& v, RenderOptions& o) { return ReadWord(v, kSwitch, o.geometry.sample); },
         [](const RenderOptions& o) { return WordOf(o.geometry.sample, kSwitch); }},
        {"keep-margin", OptionKind::kSwitch, kPictureKinds, "",
         "keep a transparent margin, which is cut by default: for icons\n"
         "whose place on the display matters",
         "Keeps a transparent margin around the picture, which is otherwise cut so that the picture fills "
         "the display.",
         {}, kInitial, std::nullopt,
         [](const std::string& v, RenderOptions& o) { return ReadWord(v, kSwitch, o.geometry.keepMargin); },
         [](const RenderOptions& o) { return WordOf(o.geometry.keepMargin, kSwitch); }},
        {"fps", OptionKind::kNumber, kPictureKinds, "N",
         "a video's frames a second at most, chosen by time (default: its\n"
         "own rate, up to 25)",
         "How many frames a second of a video to take at most. Left empty: its own rate, up to 25.", {}, "",
         Fraction("0.1", "100", "{min} to {max} frames a second"),
         [](const std::string& v, RenderOptions& o) { return ReadDecimal(v, o.geometry.clip.fps); },
         [](const RenderOptions& o) { return o.geometry.clip.fps > 0 ? Decimal(o.geometry.clip.fps) : std::string(); },
         nullptr, nullptr, true},
        {"start", OptionKind::kNumber, kPictureKinds, "S", "take a video from S seconds in (default 0)",
         "Where in the video to start, in seconds.", {}, kInitial,
         Fraction("0", "86400", "{min} to {max} seconds"),
         [](const std::string& v, RenderOptions& o) { return ReadMicroseconds(v, o.geometry.clip.start); },
         [](const RenderOptions& o) { return SecondsOf(o.geometry.clip.start); },
         nullptr, nullptr, true},
        {"duration", OptionKind::kNumber, kPictureKinds, "S", "take S seconds of a video (default: to its end)",
         "How many seconds of the video to take. Left empty: to its end.", {}, "",
         Fraction("0.001", "86400", "{min} to {max} seconds"),
         [](const std::string& v, RenderOptions& o) { return ReadMicroseconds(v, o.geometry.clip.duration); },
         [](const RenderOptions& o) {
             // A duration of 0 means to the end and writes as empty, which matches this entry's
             // empty default.
             return o.geometry.clip.duration > 0 ? SecondsOf(o.geometry.clip.duration) : std::string();
         },
         nullptr, nullptr, true},
        {"font", OptionKind::kText, kTextKinds, "F",
         "a font from -fonts, or a BDF, PCF or OTB file (default: the\n"
         "tallest listed font in which the text fits)",
         "A pixel font, or one of the show's own. Left empty: the tallest in which the text fits.",
         {}, "", std::nullopt,
         [](const std::string& v, RenderOptions& o) { return o.text.font = v, true; },
         [](const RenderOptions& o) { return o.text.font; }},
        {"lines", OptionKind::kWhole, kTextKinds, "N", "set the text on N lines",
         "How many lines the text is set on.", {}, "",
         Whole("1", std::to_string(kDisplayHeight), "{min} to {max}"),
         [](const std::string& v, RenderOptions& o) { return o.text.lines = Small(v), true; },
         [](const RenderOptions& o) { return o.text.lines > 0 ? std::to_string(o.text.lines) : std::string(); }},
        {"effect", OptionKind::kChoice, kShownKinds, "E",
         "none (default: a text too wide scrolls as it reads), scroll-left,\n"
         "scroll-right, scroll-up, scroll-down, blink, wipe, laser or snow",
         "How it comes onto the display: scrolling in from a side, blinking, wiped on from the left, drawn "
         "by a laser beam or falling like snow.",
         EffectChoices(), kInitial, std::nullopt,
         [](const std::string& v, RenderOptions& o) { return EffectFromName(v, o.effect.effect); },
         [](const RenderOptions& o) { return std::string(EffectName(o.effect.effect)); }},
        {"speed", OptionKind::kNumber, kShownKinds, "PX", "move PX pixels a second (default 25)",
         "How fast an effect or a text too wide for the display moves, in pixels a second.", {}, kInitial,
         Fraction("0.1", "1000", "{min} to {max} pixels a second"),
         [](const std::string& v, RenderOptions& o) { return o.effect.speedGiven = ReadDecimal(v, o.effect.speed); },
         [](const RenderOptions& o) { return Decimal(o.effect.speed); }},
        {"step", OptionKind::kWhole, kShownKinds, "N", "move N pixels from one frame to the next (default 1)",
         "How many pixels an effect or a scroll moves from one frame to the next.",
         {}, kInitial, Whole("1", std::to_string(kDisplayWidth), "{min} to {max} pixels"),
         [](const std::string& v, RenderOptions& o) { return o.effect.step = Small(v), true; },
         [](const RenderOptions& o) { return std::to_string(o.effect.step); }},
        {"hold", OptionKind::kWhole, kShownKinds, "MS",
         "rest MS longer where it reads (default: 1000 for an effect\n"
         "that comes to rest, 0 for a scroll across)",
         "How much longer it rests where it reads, in milliseconds. Left empty: a second where an effect "
         "comes to rest, none for a scroll across.", {},
         "", Whole("0", kMaximumDelay, kMilliseconds),
         [](const std::string& v, RenderOptions& o) {
             // holdGiven tells a hold given as 0 from no hold at all, and only a given hold is
             // written.
             return o.effect.holdGiven = ParseWholeNumber(v, o.effect.hold);
         },
         [](const RenderOptions& o) { return o.effect.holdGiven ? std::to_string(o.effect.hold) : std::string(); }},
        {"blink", OptionKind::kText, kShownKinds, "ON,OFF",
         "blink ON ms lit, then OFF ms dark (default 500,500)",
         "How long a blink is lit and then dark, in milliseconds, as 500,500.", {}, kInitial,
         std::nullopt, ReadBlink,
         [](const RenderOptions& o) {
             // Written as "ON,OFF", the form ReadBlink reads back.
             return std::to_string(o.effect.blinkOn) + "," + std::to_string(o.effect.blinkOff);
         },
         "two whole numbers of milliseconds above 0, as 500,500", kBlinkPattern},
        {"blinks", OptionKind::kWhole, kShownKinds, "N", "blink N times (default 3)",
         "How many times it blinks.", {}, kInitial, Whole("1", "5000", "{min} to {max}"),
         [](const std::string& v, RenderOptions& o) { return ParseWholeNumber(v, o.effect.blinks); },
         [](const RenderOptions& o) { return std::to_string(o.effect.blinks); }},
        {"marquee", OptionKind::kSwitch, kShownKinds, "",
         "a dotted border running round the display; the rest inside it",
         "A dotted border running round the display, what it shows inside.", {}, kInitial, std::nullopt,
         [](const std::string& v, RenderOptions& o) {
             // A marquee also sets geometry.inset to the same value, and only when the word was
             // read. This is why marquee is among the options that place the picture.
             return ReadWord(v, kSwitch, o.effect.marquee) && (o.geometry.inset = o.effect.marquee, true);
         },
         [](const RenderOptions& o) { return WordOf(o.effect.marquee, kSwitch); }},
        {"marquee-delay", OptionKind::kWhole, kShownKinds, "MS",
         "the border moves a pixel every MS milliseconds (default 100)",
         "How often the border moves a pixel, in milliseconds.", {}, kInitial, Whole("1", "60000", kMilliseconds),
         [](const std::string& v, RenderOptions& o) { return ParseWholeNumber(v, o.effect.marqueeDelay); },
         [](const RenderOptions& o) { return std::to_string(o.effect.marqueeDelay); }},
    };
}

// Compares whole sets, so any set other than these three reads "other items".
const char* KindNames(KindSet kinds) {
    if (kinds == kPictureKinds)
        return "pictures and animations";
    if (kinds == kTextKinds)
        return "texts";
    if (kinds == kShownKinds)
        return "pictures, animations, texts and drawings";
    return "other items";
}

}  // namespace

// The final "" is reached only for a value outside the listed enumerators.
const char* KindName(ItemKind kind) {
    switch (kind) {
        case ItemKind::kPicture: return "picture";
        case ItemKind::kAnimation: return "animation";
        case ItemKind::kText: return "text";
        case ItemKind::kPause: return "pause";
        case ItemKind::kDrawing: return "drawing";
        case ItemKind::kGallery: return "gallery";
    }
    return "";
}

// Built once. Its order is the order in which KindFromName tries names.
const std::vector<ItemKind>& AllKinds() {
    static const std::vector<ItemKind> kinds = {ItemKind::kPicture, ItemKind::kAnimation, ItemKind::kText,
                                                ItemKind::kPause, ItemKind::kDrawing, ItemKind::kGallery};
    return kinds;
}

// Exact match against KindName. With no match, kind is left untouched.
bool KindFromName(const std::string& name, ItemKind& kind) {
    for (ItemKind known : AllKinds()) {
        if (name == KindName(known)) {
            kind = known;
            return true;
        }
    }
    return false;
}

// In show context, a whole maximum above the largest signed 64-bit integer is clipped to that
// integer: the delay's 18446744073709551615 is stated and checked as 9223372036854775807 there.
// Other contexts, fractional ranges and smaller maxima keep maximum as it is.
std::string NumberRange::Maximum(OptionContext context) const {
    // TOML's integers are 64-bit and signed.
    const std::string kLargestInShow = std::to_string(std::numeric_limits<std::int64_t>::max());
    std::uint64_t largest = 0;
    if (whole && context == OptionContext::kShow && ParseWholeNumber(maximum, largest) &&
        largest > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return kLargestInShow;
    return maximum;
}

// Both bounds are inclusive. Whole bounds are parsed on each call, and the maximum goes through
// Maximum so a show's tighter limit applies.
bool NumberRange::Holds(const std::string& text, OptionContext context) const {
    if (whole) {
        std::uint64_t value = 0, smallest = 0, largest = 0;
        return ParseWholeNumber(text, value) && ParseWholeNumber(minimum, smallest) &&
               ParseWholeNumber(Maximum(context), largest) && value >= smallest && value <= largest;
    }
    double value = 0;
    // Fractional maxima are never clipped, so the raw maximum is used. For -fps, "0.1" holds and
    // "0.05" does not.
    return ReadDecimal(text, value) && value >= std::strtod(minimum.c_str(), nullptr) &&
           value <= std::strtod(maximum.c_str(), nullptr);
}

std::string NumberRange::Stated(OptionContext context) const {
    // For -fps this gives "0.1 to 100 frames a second".
    return Replaced(Replaced(text, "{min}", minimum), "{max}", Maximum(context));
}

std::string OptionSpec::Expected(OptionContext context) const {
    // An entry's own form text wins, then its range. Otherwise the choices are joined with commas
    // and a final "or". A switch, with none of these, gives an empty text.
    if (form != nullptr)
        return form;
    if (range)
        return range->Stated(context);
    std::string expected;
    for (std::size_t i = 0; i < choices.size(); ++i)
        expected += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
    return expected;
}

const std::vector<OptionSpec>& OptionTable() {
    // The lambda runs once, on the first call, under the language's rule for static locals.
    static const std::vector<OptionSpec> table = [] {
        std::vector<OptionSpec> made = MakeTable();
        // What the placed picture depends on: its geometry, the border's
        // room, and the moment of a video it shows.
        const std::set<std::string> placing = {"fit", "gravity", "trim", "sample", "keep-margin", "marquee", "start"};
        for (OptionSpec& option : made) {
            // A kInitial default becomes what write gives for a fresh RenderOptions, so a change
            // to those initial values carries into defaultValue.
            if (option.defaultValue == kInitial)
                option.defaultValue = option.write(RenderOptions());
            // placesPicture is set only here, from the set above.
            option.placesPicture = placing.count(option.name) != 0;
        }
        return made;
    }();
    return table;
}

// Returns a pointer into the static table, which lives for the rest of the program. An unknown
// name gives nullptr.
const OptionSpec* FindOption(const std::string& name) {
    for (const OptionSpec& option : OptionTable()) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

bool ReadOptionValue(const OptionSpec& option, const std::string& value, RenderOptions& options,
                     OptionContext context) {
    // A choice word such as threshold's "auto" skips the range check, which would turn it down.
    const bool isWord = std::find(option.choices.begin(), option.choices.end(), value) != option.choices.end();
    if (option.range && !isWord) {
        // A percentage may say so.
        const bool percent = option.kind == OptionKind::kNumberOrWord && !value.empty() && value.back() == '%';
        // The range checks the number without its "%", but read still gets the whole value. "60%"
        // checks as 60, and ReadThreshold strips the sign itself.
        if (!option.range->Holds(percent ? value.substr(0, value.size() - 1) : value, context))
            return false;
    }
    // An option without a range relies on its read alone to refuse a value.
    return option.read(value, options);
}

bool CanonicalValue(const OptionSpec& option, const std::string& value, std::string& canonical,
                    OptionContext context) {
    // A fresh scratch copy means only this option's value shapes the result: "60%" gives "60",
    // start "2.50" gives "2.5", and blink "007,1" gives "7,1".
    RenderOptions scratch;
    if (!ReadOptionValue(option, value, scratch, context))
        return false;
    canonical = option.write(scratch);
    return true;
}

std::string OptionUsage(KindSet kinds) {
    const std::size_t kHelpColumn = 16;
    std::string usage;
    for (const OptionSpec& option : OptionTable()) {
        // The kind set must equal kinds, so an option for all shown kinds is listed only under
        // kShownKinds.
        if (option.appliesTo != kinds)
            continue;
        // "  -fit MODE" is 11 characters and is padded to the help column of 16. "  -marquee-delay
        // MS" is 19, so its help starts on the next line, 16 spaces in.
        std::string line = "  -" + std::string(option.name) +
                           (option.placeholder[0] != '\0' ? std::string(" ") + option.placeholder : "");
        // A name too long for its column has its help on the lines below.
        if (line.size() >= kHelpColumn)
            line += "\n" + std::string(kHelpColumn, ' ');
        else
            line.resize(kHelpColumn, ' ');
        // Held as a std::string so the loop below can use find and substr.
        const std::string help = option.help;
        // Each '\n' in help starts a new line indented to the help column. For the last piece, end
        // becomes help.size(), and start = end + 1 then ends the loop.
        for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
            end = std::min(help.find('\n', start), help.size());
            usage += (start == 0 ? line : std::string(kHelpColumn, ' ')) + help.substr(start, end - start) + "\n";
        }
    }
    return usage;
}

std::string InvalidValue(const OptionSpec& option, const std::string& shown, const std::string& dash,
                         OptionContext context) {
    // With dash "-" this reads "invalid -fps value 0 (0.1 to 100 frames a second)". shown is
    // inserted as given, so any quoting is the caller's.
    return "invalid " + dash + option.name + " value " + shown + " (" + option.Expected(context) + ")";
}

std::string OptionRefusal(const OptionSpec& option, ItemKind kind, const std::string& dash) {
    // Empty when the option applies to kind. Otherwise the result reads like "-ink is for pictures
    // and animations only".
    if (option.AppliesTo(kind))
        return "";
    return dash + option.name + " is for " + KindNames(option.appliesTo) + " only";
}
