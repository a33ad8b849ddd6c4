// End-to-end tests of effects through gtbmake: on a picture, a short word
// and a long text, with the marquee, in a show file, and refused as they
// must be. The frames' rules themselves are effects_test's.
#include <cstring>
#include <regex>

#include "picture_files.h"
#include "program_test.h"

namespace {

namespace fs = std::filesystem;

class EffectRunTest : public ProgramTest {
protected:
    RunResult Make(std::vector<std::string> args) {
        args.insert(args.begin(), GTBMAKE_BINARY);
        return Run(args);
    }

    // The files a run wrote for `stem`, in playing order: the one file, or
    // the numbered ones.
    std::vector<std::string> FramesOf(const std::string& stem) {
        if (fs::exists(dir / (stem + ".gtb")))
            return {ReadFile(dir / (stem + ".gtb"))};
        std::vector<std::string> frames;
        for (const std::string& name : FilesIn(dir.path()))
            if (std::regex_match(name, std::regex(stem + "-[0-9]+\\.gtb")))
                frames.push_back(ReadFile(dir / name));
        return frames;
    }

    std::vector<std::string> Made(std::vector<std::string> args, const std::string& stem) {
        args.insert(args.end(), {"-o", stem, "-q"});
        const RunResult result = Make(args);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return FramesOf(stem);
    }
};

// The 10 x 6 block on a white picture comes up from below: a dark frame,
// the block shifted up a row a frame, resting in place, leaving at the top.
TEST_F(EffectRunTest, ScrollsAPictureUp) {
    const auto block = [](int row, int column) { return row >= 3 && row < 9 && column >= 5 && column < 15; };
    SaveWithVips(TwoColour(48, 16, [&](int x, int y) { return block(y, x); }), dir / "block.png");
    const std::vector<std::string> frames = Made({"block.png", "-effect", "scroll-up", "-speed", "50"}, "up");
    ASSERT_EQ(frames.size(), 1u + 21u);  // shifts 12 down to -8
    EXPECT_EQ(frames[0], ExpectedDisplayFile(BytesWhereLit([](int, int) { return false; }), 20));
    for (int shift = 12; shift >= -8; --shift) {
        SCOPED_TRACE(shift);
        const auto shifted = [&](int row, int column) { return block(row - shift, column); };
        EXPECT_EQ(frames[static_cast<std::size_t>(13 - shift)],
                  ExpectedDisplayFile(BytesWhereLit(shifted), shift == 0 ? 1020 : 20));
    }
}

// Each effect on a short word plays for as long as its listing says.
TEST_F(EffectRunTest, EveryEffectOnAWordAddsUpToItsTotal) {
    for (const std::string effect :
         {"scroll-left", "scroll-right", "scroll-up", "scroll-down", "blink", "wipe", "laser", "snow"}) {
        SCOPED_TRACE(effect);
        const RunResult result = Make({"-text", "Hi", "-effect", effect, "-step", "2", "-o", effect});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        std::uint64_t total = 0;
        const std::vector<std::string> frames = FramesOf(effect);
        for (const std::string& frame : frames)
            total += DelayIn(frame);
        char line[64];
        std::snprintf(line, sizeof line, "%zu files, %.1f s in all\n", frames.size(), total / 1000.0);
        EXPECT_TRUE(result.out.size() >= std::strlen(line) &&
                    result.out.compare(result.out.size() - std::strlen(line), std::string::npos, line) == 0)
            << result.out.substr(result.out.size() > 80 ? result.out.size() - 80 : 0);
    }
}

// A text too wide comes up in pages of whole words, each resting where it
// reads exactly as that page's words stand alone.
TEST_F(EffectRunTest, ScrollsALongTextUpInPagesOfWholeWords) {
    const std::vector<std::string> frames =
        Made({"-text", "one two three four five six", "-font", "5x8", "-effect", "scroll-up"}, "pages");
    std::vector<std::string> resting;
    for (const std::string& frame : frames)
        if (DelayIn(frame) == 1040)
            resting.push_back(frame.substr(0, 96));
    // 5 pixels a character: "one two" is 35, "three four" would be 50.
    const std::vector<std::string> pages = {"one two", "three", "four five", "six"};
    ASSERT_EQ(resting.size(), pages.size());
    for (std::size_t k = 0; k < pages.size(); ++k)
        EXPECT_EQ(resting[k], Made({"-text", pages[k], "-font", "5x8"}, "page")[0].substr(0, 96)) << pages[k];
}

// The border runs round the text, which is set for the 14 rows inside it.
TEST_F(EffectRunTest, RunsTheMarqueeRoundATextSetInside) {
    const std::vector<std::string> frames = Made({"-text", "Hi", "-marquee"}, "border");
    const std::string inside = Made({"-text", "Hi", "-font", "terminus-14"}, "plain")[0];
    ASSERT_EQ(frames.size(), 12u);  // a second to the nearest whole turns: 3 of 4 steps, 100 ms each
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(DelayIn(frames[k]), 100u);
        int i = 0;  // the ring, clockwise from the top-left
        const auto ring = [&](int row, int column) {
            EXPECT_EQ(LitIn(frames[k], row, column), (i + 124 * 4 - static_cast<int>(k)) % 4 < 2)
                << k << ": " << row << ", " << column;
            ++i;
        };
        for (int column = 0; column < 48; ++column) ring(0, column);
        for (int row = 1; row < 16; ++row) ring(row, 47);
        for (int column = 46; column >= 0; --column) ring(15, column);
        for (int row = 14; row >= 1; --row) ring(row, 0);
        for (int row = 1; row < 15; ++row)
            for (int column = 1; column < 47; ++column)
                EXPECT_EQ(LitIn(frames[k], row, column), LitIn(inside, row, column)) << row << ", " << column;
    }
}

// A show names effects as the command line does, and gets the same files.
// A scroll under the border keeps its own pixel steps and their time, the
// border stepping on its own clock: the text moves one pixel at a time,
// never jumping with the border.
TEST_F(EffectRunTest, AScrollUnderTheBorderKeepsItsOwnSteps) {
    const std::vector<std::string> bordered =
        Made({"-text", "Scrolling on", "-font", "6x10", "-speed", "25", "-marquee"}, "border");
    // A pixel every 40 ms: no frame is longer, and the whole is a number of
    // pixels' time, as without the border; the border's steps at each
    // 100 ms cut some of those frames in two.
    std::uint64_t total = 0;
    std::size_t cut = 0;
    for (const std::string& frame : bordered) {
        EXPECT_LE(DelayIn(frame), 40u);
        total += DelayIn(frame);
        cut += DelayIn(frame) < 40 ? 1 : 0;
    }
    EXPECT_EQ(total % 40, 0u);
    EXPECT_GT(cut, 0u);
}

TEST_F(EffectRunTest, TakesEffectsFromAShowFile) {
    WriteFile(dir / "w.toml", "[[item]]\ntext = \"Hi\"\neffect = \"laser\"\nstep = 4\nmarquee = true\n"
                              "marquee-delay = 50\n");
    ASSERT_EQ(Make({"-show", "w.toml", "-q"}).exitStatus, 0);
    std::vector<std::string> built;
    for (const std::string& name : FilesIn(dir / "w"))
        if (name[0] != '.')
            built.push_back(ReadFile(dir / ("w/" + name)));
    EXPECT_EQ(built, Made({"-text", "Hi", "-effect", "laser", "-step", "4", "-marquee", "-marquee-delay", "50"}, "cli"));
}

TEST_F(EffectRunTest, RefusesWhatAnEffectCannotShow) {
    SaveAnimation({TestPicture(48, 16, kWhite), TestPicture(48, 16, kBlack)}, {100, 100}, dir / "two.gif");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-text", "Hi", "-effect", "fade"},
         "gtbmake: invalid -effect value \"fade\" (none, scroll-left, scroll-right, scroll-up, scroll-down, blink, "
         "wipe, laser or snow)\n"},
        {{"two.gif", "-effect", "blink"}, "gtbmake: -effect blink needs a still, and two.gif has 2 frames\n"},
        {{"-text", "Hi", "-effect", "blink", "-blink", "500"},
         "gtbmake: invalid -blink value \"500\" (two whole numbers of milliseconds above 0, as 500,500)\n"},
        {{"-text", "Supercalifragilistic", "-font", "9x15", "-effect", "wipe"},
         "gtbmake: -effect wipe: a word is 180 pixels wide, wider than the display (scroll-left or scroll-up show "
         "it)\n"},
        {{"-text", "Hi", "-delay", "60000000", "-marquee"},
         "gtbmake: -marquee would make 600000 frames (one each 100 ms), over the limit of 10000; take a longer "
         "-marquee-delay\n"},
    };
    for (const auto& [args, err] : cases) {
        const RunResult result = Make(args);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, err);
    }
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"two.gif"});
}

}  // namespace
