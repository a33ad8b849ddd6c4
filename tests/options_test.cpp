// The table of options that the command line, the show file and the
// studio read through: what each option takes and refuses, and how a
// refusal and the usage read.
#include "options/options.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Looks the option up by name and reads the value into options; an unknown name gives false
// instead of dereferencing the null that FindOption returns for it.
bool Read(const char* name, const std::string& value, RenderOptions& options,
          OptionContext context = OptionContext::kCommandLine) {
    const OptionSpec* option = FindOption(name);
    return option != nullptr && ReadOptionValue(*option, value, options, context);
}

TEST(OptionTableTest, ReadsWhatEachOptionTakes) {
    RenderOptions options;
    // A leading "+" and leading zeros are taken: "+0250" is stored as 250.
    EXPECT_TRUE(Read("delay", "+0250", options));
    EXPECT_EQ(options.delay, 250u);
    EXPECT_TRUE(Read("fit", "cover", options));
    EXPECT_EQ(options.geometry.fit, FitMode::kCover);
    EXPECT_TRUE(Read("dither", "atkinson", options));
    EXPECT_EQ(options.tone.dither, Dither::kAtkinson);
    EXPECT_TRUE(Read("inverse", "true", options));
    EXPECT_TRUE(options.inverse);
    EXPECT_TRUE(Read("speed", "2.5", options));
    EXPECT_DOUBLE_EQ(options.effect.speed, 2.5);
    EXPECT_TRUE(Read("lines", "16", options));
    EXPECT_EQ(options.text.lines, 16);
    // Threshold percents are kept as a fraction of one, so "37.5" is 0.375; a trailing "%" is
    // accepted, and writing the value back drops it, so "60%" writes "60" while the others write
    // as given.
    const std::pair<const char*, double> thresholds[] = {{"0", 0}, {"50", 0.5}, {"37.5", 0.375},
                                                         {"60%", 0.6}, {"100", 1}};
    for (const auto& c : thresholds) {
        ASSERT_TRUE(Read("threshold", c.first, options)) << c.first;
        // A number turns the automatic threshold off; "auto" below turns it back on.
        EXPECT_FALSE(options.tone.automatic);
        EXPECT_DOUBLE_EQ(options.tone.threshold, c.second);
        const std::string given = c.first;
        EXPECT_EQ(FindOption("threshold")->write(options), given == "60%" ? "60" : given);
    }
    EXPECT_TRUE(Read("threshold", "auto", options));
    EXPECT_TRUE(options.tone.automatic);
}

// Zero and huge values that would divide by zero, loop or overflow are
// refused, as are forms a number does not take.
TEST(OptionTableTest, RefusesWhatEachOptionDoesNotTake) {
    // "18446744073709551616" is 2 to the 64th, one past the largest delay; "00017" is still 17,
    // past the 16 lines; speed is refused below 0.1 and above 1000 however many digits are given,
    // and blink wants two positive whole numbers with no sign, space or third value.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"delay", {"", "-1", "1e3", "0x10", "18446744073709551616", " 5"}},
        {"fit", {"Cover", "fill", ""}},
        {"dither", {"Atkinson", "random"}},
        {"threshold", {"", "%", "-1", "100.5", "1e2", "fifty", " 50", "5 0", ".", "1.2.3"}},
        {"lines", {"0", "17", "-1", "2.5", "00017"}},
        {"step", {"0", "49", ""}},
        {"speed", {"0", "0.09", "0.0999", "1000.5", "1000.0001", "1e-30", "0.00000000000000000000000000000001",
                   "inf", "nan", "."}},
        {"hold", {"-5", "x"}},
        {"inverse", {"yes", ""}},
        {"blink", {"+500,500", "500,+500", "0,500", "500,0", " 5,5", "5,5 ", "5", "5,5,5", "", ","}},
    };
    for (const auto& c : cases) {
        for (const std::string& value : c.second) {
            // Fresh options for each value, so each refusal is judged alone.
            RenderOptions options;
            EXPECT_FALSE(Read(c.first, value, options)) << c.first << " " << value;
        }
    }
}

// A default is written once, as the render options' own initial value:
// what the table says of each, read, gives back the same options.
TEST(OptionTableTest, DefaultsAreTheRenderOptionsOwn) {
    const RenderOptions initial;
    std::size_t withDefaults = 0;
    for (const OptionSpec& option : OptionTable()) {
        // Options with no default are skipped and not counted.
        if (option.defaultValue.empty())
            continue;
        ++withDefaults;
        // Each default must match what the table writes for default-constructed options, and
        // reading it must give options that write the same again.
        EXPECT_EQ(option.write(initial), option.defaultValue) << option.name;
        RenderOptions read;
        ASSERT_TRUE(ReadOptionValue(option, option.defaultValue, read)) << option.name;
        EXPECT_EQ(option.write(read), option.write(initial)) << option.name;
    }
    // The count pins the number of options with defaults at 17, so adding or dropping one shows
    // here.
    EXPECT_EQ(withDefaults, 17u);
    const std::pair<const char*, const char*> known[] = {{"speed", "25"}, {"step", "1"}, {"blink", "500,500"},
                                                         {"blinks", "3"}, {"marquee-delay", "100"}, {"fit", "contain"},
                                                         {"start", "0"}};
    for (const auto& [name, value] : known)
        EXPECT_EQ(FindOption(name)->defaultValue, value) << name;
}

// Each range holds its ends and nothing past them.
TEST(OptionTableTest, TakesTheEndsOfEveryRange) {
    // Both ends of each range are taken; "18446744073709551615" is 2 to the 64th minus one, the
    // largest the command line holds, and "1000.0" equals the top end of speed.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"speed", {"0.1", "1000", "1000.0"}}, {"lines", {"1", "16"}}, {"step", {"1", "48"}},
        {"threshold", {"0", "100", "100%"}}, {"delay", {"0", "18446744073709551615"}},
        {"hold", {"0", "18446744073709551615"}},
    };
    for (const auto& c : cases) {
        for (const std::string& value : c.second) {
            RenderOptions options;
            EXPECT_TRUE(Read(c.first, value, options)) << c.first << " " << value;
        }
    }
    // A show file holds 63 bits.
    RenderOptions options;
    // In a show, 2 to the 63rd minus one is the last value taken, and the expected-value text
    // names that bound.
    EXPECT_TRUE(Read("delay", "9223372036854775807", options, OptionContext::kShow));
    EXPECT_FALSE(Read("delay", "9223372036854775808", options, OptionContext::kShow));
    EXPECT_EQ(FindOption("delay")->Expected(OptionContext::kShow), "whole milliseconds, 0 to 9223372036854775807");
}

// Which kinds of item take an option is the table's, and so is the wording
// of a refusal wherever it is given.
TEST(OptionTableTest, KnowsWhichItemsTakeEachOption) {
    const std::pair<const char*, std::vector<ItemKind>> cases[] = {
        {"fit", {ItemKind::kPicture, ItemKind::kAnimation}},
        {"font", {ItemKind::kText}},
        {"delay", {ItemKind::kPicture, ItemKind::kAnimation, ItemKind::kText, ItemKind::kDrawing,
                     ItemKind::kGallery}},
        {"inverse", {ItemKind::kPicture, ItemKind::kAnimation, ItemKind::kText, ItemKind::kDrawing,
                     ItemKind::kGallery}},
        {"effect", {ItemKind::kPicture, ItemKind::kAnimation, ItemKind::kText, ItemKind::kDrawing,
                     ItemKind::kGallery}},
        {"marquee", {ItemKind::kPicture, ItemKind::kAnimation, ItemKind::kText, ItemKind::kDrawing,
                     ItemKind::kGallery}},
        {"speed", {ItemKind::kPicture, ItemKind::kAnimation, ItemKind::kText, ItemKind::kDrawing,
                     ItemKind::kGallery}},
    };
    for (const auto& [name, takers] : cases) {
        // Every kind is tried, not only the listed ones, so an option must be refused for each
        // kind outside its list, and AppliesTo and an empty refusal must agree.
        for (ItemKind kind : AllKinds()) {
            const bool takes = std::find(takers.begin(), takers.end(), kind) != takers.end();
            EXPECT_EQ(FindOption(name)->AppliesTo(kind), takes) << name << " " << KindName(kind);
            EXPECT_EQ(OptionRefusal(*FindOption(name), kind).empty(), takes) << name << " " << KindName(kind);
        }
    }
    // The third argument comes before the option's name in the wording; without it the name stands
    // bare.
    EXPECT_EQ(OptionRefusal(*FindOption("fit"), ItemKind::kText, "-"), "-fit is for pictures and animations only");
    EXPECT_EQ(OptionRefusal(*FindOption("lines"), ItemKind::kDrawing), "lines is for texts only");
    EXPECT_EQ(OptionRefusal(*FindOption("delay"), ItemKind::kPause),
              "delay is for pictures, animations, texts and drawings only");
}

TEST(OptionTableTest, KeepsValuesInTheFormAShowWrites) {
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"delay", "0500"}, "500"}, {{"delay", "+7"}, "7"}, {{"speed", "5."}, "5"}, {{"speed", ".5"}, "0.5"},
        {{"threshold", "60%"}, "60"}, {{"threshold", "auto"}, "auto"}, {{"lines", "02"}, "2"},
    };
    for (const auto& [given, canonical] : cases) {
        std::string value;
        // CanonicalValue drops a sign, leading zeros, a lone trailing dot and the percent sign,
        // and adds a zero before a leading dot.
        EXPECT_TRUE(CanonicalValue(*FindOption(given.first), given.second, value)) << given.second;
        EXPECT_EQ(value, canonical) << given.second;
    }
}

TEST(OptionTableTest, BuildsRefusalsFromTheTable) {
    // The given value is put in as passed, quotes included, followed by the choices or range the
    // table holds for the option.
    EXPECT_EQ(InvalidValue(*FindOption("fit"), "\"fill\""),
              "invalid -fit value \"fill\" (contain, cover, stretch or none)");
    EXPECT_EQ(InvalidValue(*FindOption("dither"), "\"x\""),
              "invalid -dither value \"x\" (none, floyd-steinberg, atkinson or bayer)");
    EXPECT_EQ(InvalidValue(*FindOption("speed"), "\"0\""),
              "invalid -speed value \"0\" (0.1 to 1000 pixels a second)");
    EXPECT_EQ(FindOption("no-such-option"), nullptr);
}

TEST(OptionTableTest, ListsEachOptionInTheUsage) {
    const std::string usage = OptionUsage(kPictureKinds);
    // The usage for picture kinds marks the default of fit and leaves out font, which only texts
    // take; the usage for shown kinds lists delay.
    EXPECT_NE(usage.find("\n  -fit MODE     contain (default), cover, stretch or none\n"), std::string::npos)
        << usage;
    EXPECT_EQ(usage.find("-font"), std::string::npos);
    EXPECT_NE(OptionUsage(kShownKinds).find("  -delay MS     show every frame MS milliseconds"),
              std::string::npos);
}

}  // namespace
