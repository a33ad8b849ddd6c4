#include "options/options.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "display_file/display_file.h"

namespace {

// ---- Reading values ----

template <typename Value>
using Words = std::vector<std::pair<const char*, Value>>;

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

template <typename Value>
std::string WordOf(Value value, const Words<Value>& words) {
    for (const auto& word : words) {
        if (word.second == value)
            return word.first;
    }
    return "";
}

template <typename Value>
std::vector<std::string> Choices(const Words<Value>& words) {
    std::vector<std::string> choices;
    for (const auto& word : words)
        choices.push_back(word.first);
    return choices;
}

bool ReadWhole(const std::string& text, int smallest, int largest, int& value) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(text);
    return value >= smallest && value <= largest;
}

// Digits with at most one point: "25", "2.5", ".5".
bool ReadDecimal(const std::string& text, double& value) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.find('.') != text.rfind('.') || text == ".")
        return false;
    value = std::strtod(text.c_str(), nullptr);
    return std::isfinite(value);
}

std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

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

const Words<bool> kSwitch = {{"true", true}, {"false", false}};

const Words<Dither> kDithers = {
    {"none", Dither::kNone}, {"floyd-steinberg", Dither::kFloydSteinberg},
    {"atkinson", Dither::kAtkinson}, {"bayer", Dither::kBayer}};

// "auto", or a percentage from 0 to 100 ("50", "37.5", "60%").
bool ReadThreshold(const std::string& text, ToneOptions& tone) {
    if (text == "auto") {
        tone.automatic = true;
        return true;
    }
    std::string number = text;
    if (!number.empty() && number.back() == '%')
        number.pop_back();
    double percent = 0;
    if (!ReadDecimal(number, percent) || percent > 100)
        return false;
    tone.automatic = false;
    tone.threshold = percent / 100;
    return true;
}

// A scroll's frame lasts 1000 * step / speed ms: bounded speeds keep every
// delay a sane whole number, from 1 ms to 8 minutes.
const double kSlowest = 0.1, kFastest = 1000;

std::vector<OptionSpec> MakeTable() {
    return {
        {"delay", OptionKind::kWhole, OptionScope::kAll, "MS",
         "show every frame MS milliseconds (default: 1000 for a still\n"
         "picture or text, each frame's own delay for an animation)",
         {}, "", "whole milliseconds, 0 to 18446744073709551615",
         [](const std::string& v, RenderOptions& o) {
             std::uint64_t delay = 0;
             return ParseDelay(v, delay) && (o.delay = delay, true);
         },
         [](const RenderOptions& o) { return o.delay ? std::to_string(*o.delay) : std::string(); }},
        {"inverse", OptionKind::kSwitch, OptionScope::kAll, "",
         "negate the finished display: lit is dark and dark lit", {}, "false", "",
         [](const std::string& v, RenderOptions& o) { return ReadWord(v, kSwitch, o.inverse); },
         [](const RenderOptions& o) { return WordOf(o.inverse, kSwitch); }},
        {"ink", OptionKind::kChoice, OptionScope::kPictures, "I",
         "which side lights up: auto (default: what stands out from the\n"
         "background), dark or light",
         Choices(kInks), "auto", "",
         [](const std::string& v, RenderOptions& o) { return ReadWord(v, kInks, o.tone.ink); },
         [](const RenderOptions& o) { return WordOf(o.tone.ink, kInks); }},
        {"fit", OptionKind::kChoice, OptionScope::kPictures, "MODE",
         "contain (default), cover, stretch or none", Choices(kFitModes), "contain", "",
         [](const std::string& v, RenderOptions& o) { return ReadWord(v, kFitModes, o.geometry.fit); },
         [](const RenderOptions& o) { return WordOf(o.geometry.fit, kFitModes); }},
        {"gravity", OptionKind::kChoice, OptionScope::kPictures, "G",
         "the side kept when cropping, or leant to when padding: centre\n"
         "(default), north, south, east, west, north-east ...",
         Choices(kGravities), "centre", "",
         [](const std::string& v, RenderOptions& o) { return ReadWord(v, kGravities, o.geometry.gravity); },
         [](const RenderOptions& o) { return WordOf(o.geometry.gravity, kGravities); }},
        {"trim", OptionKind::kSwitch, OptionScope::kPictures, "",
         "crop the border that is transparent or of the border's colour", {}, "false", "",
         [](const std::string& v, RenderOptions& o) { return ReadWord(v, kSwitch, o.geometry.trim); },
         [](const RenderOptions& o) { return WordOf(o.geometry.trim, kSwitch); }},
        {"sample", OptionKind::kSwitch, OptionScope::kPictures, "",
         "scale by the nearest pixel, for pixel art", {}, "false", "",
         [](const std::string& v, RenderOptions& o) { return ReadWord(v, kSwitch, o.geometry.sample); },
         [](const RenderOptions& o) { return WordOf(o.geometry.sample, kSwitch); }},
        {"threshold", OptionKind::kNumberOrWord, OptionScope::kPictures, "T",
         "auto (default, Otsu's method) or a percentage, as 50", {"auto"}, "auto", "auto or 0 to 100",
         [](const std::string& v, RenderOptions& o) { return ReadThreshold(v, o.tone); },
         [](const RenderOptions& o) {
             return o.tone.automatic ? std::string("auto") : Decimal(o.tone.threshold * 100);
         }},
        {"dither", OptionKind::kChoice, OptionScope::kPictures, "D",
         "none (default), floyd-steinberg, atkinson or bayer", Choices(kDithers), "none", "",
         [](const std::string& v, RenderOptions& o) { return ReadWord(v, kDithers, o.tone.dither); },
         [](const RenderOptions& o) { return WordOf(o.tone.dither, kDithers); }},
        {"font", OptionKind::kText, OptionScope::kTexts, "F",
         "a font from -fonts, or a BDF, PCF or OTB file (default: the\n"
         "tallest listed font in which the text fits)",
         {}, "", "",
         [](const std::string& v, RenderOptions& o) { return o.text.font = v, true; },
         [](const RenderOptions& o) { return o.text.font; }},
        {"lines", OptionKind::kWhole, OptionScope::kTexts, "N", "set the text on N lines", {}, "",
         "1 to 16",
         [](const std::string& v, RenderOptions& o) { return ReadWhole(v, 1, kDisplayHeight, o.text.lines); },
         [](const RenderOptions& o) { return o.text.lines > 0 ? std::to_string(o.text.lines) : std::string(); }},
        {"speed", OptionKind::kNumber, OptionScope::kTexts, "PX", "scroll PX pixels a second (default 25)",
         {}, "25", "0.1 to 1000 pixels a second",
         [](const std::string& v, RenderOptions& o) {
             double speed = 0;
             return ReadDecimal(v, speed) && speed >= kSlowest && speed <= kFastest &&
                    (o.text.speed = speed, true);
         },
         [](const RenderOptions& o) { return Decimal(o.text.speed); }},
        {"step", OptionKind::kWhole, OptionScope::kTexts, "N",
         "scroll N pixels from one frame to the next (default 1)", {}, "1", "1 to 48 pixels",
         [](const std::string& v, RenderOptions& o) { return ReadWhole(v, 1, kDisplayWidth, o.text.step); },
         [](const RenderOptions& o) { return std::to_string(o.text.step); }},
        {"hold", OptionKind::kWhole, OptionScope::kTexts, "MS",
         "show a scroll's first and last frames MS longer", {}, "0",
         "whole milliseconds, 0 to 18446744073709551615",
         [](const std::string& v, RenderOptions& o) { return ParseDelay(v, o.text.hold); },
         [](const RenderOptions& o) { return std::to_string(o.text.hold); }},
    };
}

}  // namespace

std::string OptionSpec::Expected() const {
    if (kind != OptionKind::kChoice)
        return range;
    std::string expected;
    for (std::size_t i = 0; i < choices.size(); ++i)
        expected += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
    return expected;
}

const std::vector<OptionSpec>& OptionTable() {
    static const std::vector<OptionSpec> table = MakeTable();
    return table;
}

const OptionSpec* FindOption(const std::string& name) {
    for (const OptionSpec& option : OptionTable()) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

std::string OptionUsage(OptionScope scope) {
    const std::size_t kHelpColumn = 16;
    std::string usage;
    for (const OptionSpec& option : OptionTable()) {
        if (option.scope != scope)
            continue;
        std::string line = "  -" + std::string(option.name) +
                           (option.placeholder[0] != '\0' ? std::string(" ") + option.placeholder : "");
        line.resize(std::max(kHelpColumn, line.size() + 1), ' ');
        const std::string help = option.help;
        for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
            end = std::min(help.find('\n', start), help.size());
            usage += (start == 0 ? line : std::string(kHelpColumn, ' ')) + help.substr(start, end - start) + "\n";
        }
    }
    return usage;
}

std::string InvalidValue(const OptionSpec& option, const std::string& shown, const std::string& dash) {
    return "invalid " + dash + option.name + " value " + shown + " (" + option.Expected() + ")";
}
