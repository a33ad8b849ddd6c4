// How a text is wrapped into lines and set in pages: the widest line as
// narrow as any split makes it, quickly for many words; pages as full as
// the display takes.
#include "text_layout/text_layout.h"
#include "text_layout/wrap.h"

#include <random>

#include <gtest/gtest.h>

namespace {

// The plain dynamic programme over every split, which the wrapping must
// agree with, ties included: widest[k][i] is the narrowest widest line of
// the first i words on k lines, and the first split that reaches it wins.
std::vector<std::size_t> WrapByEverySplit(const std::vector<std::int64_t>& widths, std::int64_t space,
                                          std::size_t count) {
    const std::size_t n = widths.size(), lines = std::min(count, n);
    if (lines <= 1)
        return {0};
    auto width = [&](std::size_t from, std::size_t to) {
        std::int64_t sum = space * static_cast<std::int64_t>(to - from - 1);
        for (std::size_t i = from; i < to; ++i)
            sum += widths[i];
        return sum;
    };
    const std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    std::vector<std::vector<std::int64_t>> widest(lines + 1, std::vector<std::int64_t>(n + 1, kNone));
    std::vector<std::vector<std::size_t>> start(lines + 1, std::vector<std::size_t>(n + 1, 0));
    widest[0][0] = 0;
    for (std::size_t k = 1; k <= lines; ++k)
        for (std::size_t i = k; i <= n; ++i)
            for (std::size_t j = k - 1; j < i; ++j)
                if (widest[k - 1][j] != kNone && std::max(widest[k - 1][j], width(j, i)) < widest[k][i]) {
                    widest[k][i] = std::max(widest[k - 1][j], width(j, i));
                    start[k][i] = j;
                }
    std::vector<std::size_t> starts(lines);
    for (std::size_t k = lines, i = n; k > 0; i = start[k][i], --k)
        starts[k - 1] = start[k][i];
    return starts;
}

TEST(WrapWordsTest, MakesTheWidestLineNarrowestAsEverySplitWould) {
    std::mt19937 random(16);
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<std::int64_t> widths(random() % 14 + 1);
        for (std::int64_t& width : widths)
            width = static_cast<std::int64_t>(random() % (trial % 3 == 0 ? 3 : 40)) + 1;  // ties, often
        const std::int64_t space = static_cast<std::int64_t>(random() % 6);
        const std::size_t count = random() % 17 + 1;
        ASSERT_EQ(WrapWords(widths, space, count), WrapByEverySplit(widths, space, count))
            << "trial " << trial;
    }
}

TEST(WrapWordsTest, WrapsManyWordsQuickly) {
    const std::vector<std::int64_t> widths(65535, 10);
    const std::vector<std::size_t> starts = WrapWords(widths, 5, 16);
    ASSERT_EQ(starts.size(), 16u);
    EXPECT_EQ(starts[1], 4095u);  // 65,535 words: the first line has one fewer than the others
    EXPECT_EQ(starts[15], 61439u);
}

}  // namespace

namespace {

// Pages of whole words, as many as fit: a page exactly as wide as the
// display is one page.
TEST(TextPagesTest, FillsAPageToTheDisplaysWidthExactly) {
    TextOptions options;
    options.font = "6x10";  // six pixels a character: "abc defg" is 48
    TextPieces pieces;
    std::string error;
    ASSERT_TRUE(LayOutText("abc defg hij", options, kWholeDisplay, TextUse::kPages, 10000, pieces, error)) << error;
    ASSERT_EQ(pieces.pages.size(), 2u);
    EXPECT_EQ(pieces.pages[0].width, 48);
    const InkSpan ink = ColumnsOfInk(pieces.pages[0]);
    EXPECT_LT(ink.start, 2);
    EXPECT_GT(ink.end, 44);
}

}  // namespace
