// The progress line of long runs: nothing in the first second, then one
// line rewritten at most ten times a second, cleared at the end.
#include "progress/progress.h"

#include <gtest/gtest.h>

namespace {

TEST(LineProgressTest, SpeaksOnlyForALongRunAndClearsAfter) {
    double now = 100;
    std::string written;
    {
        LineProgress progress([&](const std::string& text) { written += text; }, [&] { return now; });
        progress.Step("decoding frame", 1, 300);
        now += 0.99;
        progress.Step("decoding frame", 2, 300);
        EXPECT_EQ(written, "") << "nothing in the first second";
        now += 0.02;
        progress.Step("decoding frame", 3, 300);
        EXPECT_EQ(written, "\r\x1b[Kdecoding frame 3 of 300");
        now += 0.05;
        progress.Step("decoding frame", 4, 300);  // too soon to rewrite
        now += 0.06;
        progress.Step("writing file", 1, 300);
        EXPECT_EQ(written, "\r\x1b[Kdecoding frame 3 of 300\r\x1b[Kwriting file 1 of 300");
        now += 0.01;
        progress.Step("writing file", 300, 300);  // the last step always shows
        written.clear();
    }
    EXPECT_EQ(written, "\r\x1b[K");
}

TEST(LineProgressTest, ClearsNothingItNeverShowed) {
    std::string written;
    {
        LineProgress progress([&](const std::string& text) { written += text; }, [] { return 5.0; });
        progress.Step("writing file", 1, 2);
    }
    EXPECT_EQ(written, "");
}

}  // namespace
