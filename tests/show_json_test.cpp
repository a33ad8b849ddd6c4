// The show as the studio's page sends it and gets it back: what is read is
// checked as a show file's items are, with the same sentences, and what is
// written reads back the same.
#include "studio/show_json.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// One frame of 16 rows of 48 dots with only the top-left pixel set to first, so Rows('#') lights
// pixel (0, 0) and Rows('.') lights none.
std::vector<std::string> Rows(char first) {
    std::vector<std::string> rows(16, std::string(48, '.'));
    rows[0][0] = first;
    return rows;
}

TEST(ShowJsonTest, ReadsBackWhatItWrites) {
    const json item = {{"kind", "drawing"},
                       {"drawing", {Rows('#'), Rows('.')}},
                       {"delays", {250, 750}},
                       {"repeat", 3},
                       {"options", {{"inverse", "true"}}}};
    ShowItem read;
    std::string error;
    // The second argument becomes the item's place, and the empty braces give no show defaults.
    ASSERT_TRUE(ItemFromJson(item, 2, {}, read, error)) << error;
    EXPECT_EQ(read.place, 2u);
    EXPECT_EQ(read.drawing.size(), 2u);
    EXPECT_TRUE(read.drawing[0][0]);
    EXPECT_EQ(read.delays, (std::vector<std::uint64_t>{250, 750}));
    // Round trip: the JSON written from what was read must equal the input exactly, frames, delays
    // and option strings included.
    EXPECT_EQ(ItemToJson(read), item);
}

// The checks every item passes, as a show file's: one sentence each.
TEST(ShowJsonTest, RefusesWhatAShowFileRefuses) {
    const json drawing = {Rows('#'), Rows('.')};
    // Each case is read as item 1, the place passed below, and must fail with exactly its
    // sentence; the drawing has two frames, so lists of one and of three delays both fail.
    const std::pair<json, std::string> cases[] = {
        {{{"kind", "drawing"}, {"drawing", drawing}, {"delays", {250}}},
         "item 1: delay lists 1 delay, and the drawing has 2 frames"},
        {{{"kind", "drawing"}, {"drawing", drawing}, {"delays", {250, 250, 250}}},
         "item 1: delay lists 3 delays, and the drawing has 2 frames"},
        {{{"kind", "drawing"}, {"drawing", json::array()}}, "item 1: a drawing has 1 to 10000 frames, and this one 0"},
        {{{"kind", "text"}, {"source", std::string("a\0b", 3)}},
         "item 1: the text holds the control character U+0000 (only line breaks and tabs are taken)"},
        {{{"kind", "text"}, {"source", "\xff"}}, "item 1: the text is not valid UTF-8"},
        {{{"kind", "picture"}, {"source", ""}}, "item 1: picture names no file"},
        {{{"kind", "pause"}, {"pause", 5}, {"repeat", 0}}, "item 1: invalid repeat value 0 (1 to 10000)"},
        {{{"kind", "pause"}, {"pause", 5}, {"repeat", 10001}}, "item 1: invalid repeat value 10001 (1 to 10000)"},
        {{{"kind", "text"}, {"source", "x"}, {"options", {{"fit", "cover"}}}},
         "item 1: fit is for pictures and animations only"},
        {{{"kind", "picture"}, {"source", "a.png"}, {"options", {{"font", "6x10"}}}}, "item 1: font is for texts only"},
        {{{"kind", "text"}, {"source", "x"}, {"options", {{"blinks", "3"}}}}, "item 1: blinks goes with effect blink"},
        {{{"kind", "text"}, {"source", "x"}, {"options", {{"blink", "5,5"}, {"effect", "wipe"}}}},
         "item 1: blink goes with effect blink"},
        {{{"kind", "text"}, {"source", "x"}, {"options", {{"marquee-delay", "50"}}}},
         "item 1: marquee-delay goes with marquee"},
    };
    for (const auto& [item, sentence] : cases) {
        ShowItem read;
        std::string error;
        EXPECT_FALSE(ItemFromJson(item, 1, {}, read, error)) << item.dump();
        EXPECT_EQ(error, sentence);
    }
    ShowItem read;
    std::string error;
    // 10000 is the highest repeat accepted, one below the 10001 refused above.
    EXPECT_TRUE(ItemFromJson({{"kind", "pause"}, {"pause", 5}, {"repeat", 10000}}, 1, {}, read, error)) << error;
    // The effect may be the show's default.
    const json blinks = {{"kind", "text"}, {"source", "x"}, {"options", {{"blinks", "3"}}}};
    // The blinks item that failed without an effect passes once the show's defaults set effect
    // blink.
    EXPECT_TRUE(ItemFromJson(blinks, 1, {{"effect", "blink"}}, read, error)) << error;
}

TEST(ShowJsonTest, ServesTheTimingRulesWithTheOptions) {
    // The timing limits come from the same constants the checks use, and the repeat maximum is
    // served as a string, matching the 1 to 10000 in the sentences.
    const json options = OptionsToJson();
    EXPECT_EQ(options["timing"]["stillDelay"], kStillDelay);
    EXPECT_EQ(options["timing"]["mostFrames"], kMostFrames);
    EXPECT_EQ(options["timing"]["longestWait"], kLongestWait);
    EXPECT_EQ(options["repeat"]["max"], "10000");
}

}  // namespace
