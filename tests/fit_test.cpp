// Where a picture goes on the display, and at what size, in each way of
// fitting it and leaning it.
#include "fit/fit.h"

#include <gtest/gtest.h>

namespace {

struct Place {
    int width, height, left, top;
};

struct PlaceCase {
    int width, height;
    FitMode mode;
    Place expected;
    Area area = kWholeDisplay;
};

TEST(PlaceOnDisplayTest, ScalesAndCentresInEachMode) {
    const PlaceCase cases[] = {
        {48, 16, FitMode::kContain, {48, 16, 0, 0}},
        {480, 160, FitMode::kContain, {48, 16, 0, 0}},
        {96, 16, FitMode::kContain, {48, 8, 0, 4}},
        {16, 16, FitMode::kContain, {16, 16, 16, 0}},
        {6000, 4000, FitMode::kContain, {24, 16, 12, 0}},
        {1, 1, FitMode::kContain, {16, 16, 16, 0}},
        {1000, 1, FitMode::kContain, {48, 1, 0, 7}},  // never thinner than a pixel
        {25, 16, FitMode::kContain, {25, 16, 11, 0}},  // an odd gap leans left
        {96, 16, FitMode::kCover, {96, 16, -24, 0}},
        {16, 16, FitMode::kCover, {48, 48, 0, -16}},
        {49, 16, FitMode::kCover, {49, 16, -1, 0}},   // an odd excess is cut on the left
        {10, 100, FitMode::kStretch, {48, 16, 0, 0}},
        {24, 8, FitMode::kNone, {24, 8, 12, 4}},
        {100, 30, FitMode::kNone, {100, 30, -26, -7}},
        // Inside the marquee's border: 46 x 14, from (1, 1).
        {48, 16, FitMode::kContain, {42, 14, 3, 1}, kInsideBorder},
        {96, 16, FitMode::kCover, {84, 14, -18, 1}, kInsideBorder},
        {10, 100, FitMode::kStretch, {46, 14, 1, 1}, kInsideBorder},
        {24, 8, FitMode::kNone, {24, 8, 12, 4}, kInsideBorder},
    };
    for (const PlaceCase& c : cases) {
        const Placement placement = PlaceOnDisplay(c.width, c.height, c.mode, Gravity::kCentre, c.area);
        EXPECT_EQ(placement.width, c.expected.width) << c.width << "x" << c.height;
        EXPECT_EQ(placement.height, c.expected.height) << c.width << "x" << c.height;
        EXPECT_EQ(placement.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(placement.top, c.expected.top) << c.width << "x" << c.height;
    }
}

// Each name of a side leans the picture that way, on both axes: a square
// is padded across when contained and cropped down when it covers.
TEST(PlaceOnDisplayTest, LeansToTheSideEachGravityNames) {
    const std::pair<Gravity, std::pair<int, int>> cases[] = {
        {Gravity::kCentre, {16, -16}},   {Gravity::kNorth, {16, 0}},     {Gravity::kSouth, {16, -32}},
        {Gravity::kEast, {32, -16}},     {Gravity::kWest, {0, -16}},     {Gravity::kNorthEast, {32, 0}},
        {Gravity::kNorthWest, {0, 0}},   {Gravity::kSouthEast, {32, -32}}, {Gravity::kSouthWest, {0, -32}},
    };
    for (const auto& [gravity, expected] : cases) {
        EXPECT_EQ(PlaceOnDisplay(16, 16, FitMode::kContain, gravity).left, expected.first)
            << static_cast<int>(gravity);
        EXPECT_EQ(PlaceOnDisplay(16, 16, FitMode::kContain, gravity).top, 0) << static_cast<int>(gravity);
        EXPECT_EQ(PlaceOnDisplay(16, 16, FitMode::kCover, gravity).top, expected.second)
            << static_cast<int>(gravity);
    }
}

}  // namespace
