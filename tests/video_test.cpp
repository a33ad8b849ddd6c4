// End-to-end tests of gtbmake on video clips that FFmpeg's encoders make
// here: frames and their times as the clip gives them, motion, the part
// of a clip taken and its rate, shows, and refusals that write nothing.
#include "maker_test.h"

namespace {

// A white clip of 96 x 32 with a black 16 x 16 box, 8 pixels down, at
// `x` (an FFmpeg expression of the time t): fitted, one display pixel for
// each 2 x 2 of its own.
std::string BoxClip(const std::string& rate, const std::string& seconds, const std::string& x) {
    return "color=white:s=96x32:r=" + rate + ":d=" + seconds + "[ground];color=black:s=16x16:r=" + rate +
           ":d=" + seconds + "[box];[ground][box]overlay=x=" + x + ":y=8";
}

// The display with the box at display column `left`: 8 x 8 pixels, rows 4 to 11.
std::string BoxAt(int left, std::uint64_t delay) {
    return DisplayOf([left](int row, int column) { return row >= 4 && row < 12 && column >= left && column < left + 8; },
                     delay);
}

class VideoTest : public MakerTest {
protected:
    // Encodes the filter graph `graph` into `name` with `codec`'s arguments.
    void Encode(const std::string& name, const std::string& graph, std::vector<std::string> codec) {
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph};
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back(name);
        const RunResult result = Run(args);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
    }

    // The files a run wrote under `stem`, in order.
    std::vector<std::string> Written(const std::string& stem) {
        std::vector<std::string> files;
        for (const std::string& name : FilesIn(dir.path()))
            if (name.rfind(stem + "-", 0) == 0 || name == stem + ".gtb")
                files.push_back(ReadFile(dir / name));
        return files;
    }
};

const std::vector<std::string> kLosslessH264 = {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"};

// Each container and codec the clip may come in gives the same frames:
// the box where each frame has it, each for the frame's own time.
TEST_F(VideoTest, ReadsEachContainerFrameByFrameAtItsOwnTimes) {
    const std::string graph = BoxClip("10", "1", "round(t*80)");
    const std::pair<std::string, std::vector<std::string>> kClips[] = {
        {"box.mp4", kLosslessH264},
        {"box.webm", {"-c:v", "libvpx-vp9", "-lossless", "1"}},
        {"box.mkv", {"-c:v", "ffv1"}},
        {"box.avi", {"-c:v", "ffv1"}},
        {"box.mov", kLosslessH264},
    };
    std::vector<std::string> expected;
    for (int k = 0; k < 10; ++k)
        expected.push_back(BoxAt(4 * k, 100));
    for (const auto& [name, codec] : kClips) {
        SCOPED_TRACE(name);
        Encode(name, graph, codec);
        const std::string stem = name.substr(0, name.find('.')) + "-" + name.substr(name.find('.') + 1);
        const RunResult result = Make({name, "-o", stem});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, stem + "-001.gtb to " + stem + "-010.gtb: 10 files, 1.0 s in all\n");
        EXPECT_EQ(Written(stem), expected);
    }
    // MPEG-4 Part 2 is lossy: the frames and their times all the same.
    Encode("lossy.avi", graph, {"-c:v", "mpeg4", "-q:v", "2"});
    MakeQuietly({"lossy.avi", "-o", "lossy"});
    EXPECT_EQ(Written("lossy").size(), 10u);
}

// Timestamps as the clip has them, however uneven: each frame shows until
// the next one's, the last until the clip's end.
TEST_F(VideoTest, TimesFramesByTheirTimestamps) {
    Encode("uneven.mkv",
           BoxClip("10", "0.4", "round(t*160)") +  // at 0, 0.1, 0.5 and 0.7 s, in tenths
               ",setpts='if(eq(N\\,0)\\,0\\,if(eq(N\\,1)\\,1\\,if(eq(N\\,2)\\,5\\,7)))'",
           {"-fps_mode", "passthrough", "-c:v", "ffv1"});
    MakeQuietly({"uneven.mkv", "-o", "u"});
    EXPECT_EQ(Written("u"), (std::vector<std::string>{BoxAt(0, 100), BoxAt(8, 400), BoxAt(16, 200), BoxAt(24, 100)}));
}

// A part of the clip from -start for -duration, cut mid-frame where they
// fall; a cap on the rate keeps the frame showing at each tick of it;
// above 25 frames a second, 25 unless -fps says.
TEST_F(VideoTest, TakesAPartOfTheClipAtTheRateAsked) {
    // White for a second, then black: a cut at 1 s.
    Encode("cut.mp4", "color=white:s=48x16:r=25:d=1[a];color=black:s=48x16:r=25:d=1[b];[a][b]concat=n=2:v=1",
           kLosslessH264);
    const auto all = [](int, int) { return true; };
    MakeQuietly({"cut.mp4", "-ink", "dark", "-o", "whole"});
    EXPECT_EQ(Written("whole"), (std::vector<std::string>{DisplayOf(Nothing, 1000), DisplayOf(all, 1000)}));
    MakeQuietly({"cut.mp4", "-ink", "dark", "-start", "0.5", "-duration", "0.75", "-o", "part"});
    EXPECT_EQ(Written("part"), (std::vector<std::string>{DisplayOf(Nothing, 500), DisplayOf(all, 250)}));
    MakeQuietly({"cut.mp4", "-ink", "dark", "-start", "1.23", "-o", "late"});
    EXPECT_EQ(Written("late"), (std::vector<std::string>{DisplayOf(all, 770)}));

    // 30 frames a second, the box a display pixel further each frame.
    Encode("fast.mp4", BoxClip("30", "1", "round(t*60)"), kLosslessH264);
    MakeQuietly({"fast.mp4", "-fps", "10", "-o", "ten"});
    std::vector<std::string> ticks;
    for (int tick = 0; tick < 10; ++tick)
        ticks.push_back(BoxAt(3 * tick, 100));
    EXPECT_EQ(Written("ten"), ticks);
    MakeQuietly({"fast.mp4", "-o", "own"});
    const std::vector<std::string> own = Written("own");
    ASSERT_EQ(own.size(), 25u);  // a tick each 40 ms
    EXPECT_EQ(own[1], BoxAt(1, 40));  // at 40 ms, the frame from 33 ms on
    EXPECT_EQ(own[2], BoxAt(2, 40));  // at 80 ms, the one from 67 ms
    EXPECT_EQ(own[3], BoxAt(3, 40));
    EXPECT_EQ(own[4], BoxAt(4, 40));  // at 160 ms, the one from 133 ms; the one from 167 ms dropped
    EXPECT_EQ(own[5], BoxAt(6, 40));
}

// A show's animation item takes a clip with the same options, from the
// same table, and makes the very files the command line does.
TEST_F(VideoTest, AShowsAnimationItemIsTheCommandLine) {
    Encode("fast.mp4", BoxClip("30", "1", "round(t*60)"), kLosslessH264);
    WriteFile(dir / "s.toml", "[[item]]\nanimation = \"fast.mp4\"\nfps = 12.5\nstart = 0.2\nduration = 0.5\n");
    MakeQuietly({"-show", "s.toml"});
    MakeQuietly({"fast.mp4", "-fps", "12.5", "-start", "0.2", "-duration", "0.5", "-o", "line"});
    std::vector<std::string> shown;
    for (const std::string& name : FilesIn(dir / "s"))
        if (name[0] != '.')
            shown.push_back(ReadFile(std::filesystem::path(dir / "s") / name));
    EXPECT_EQ(shown, Written("line"));
    EXPECT_EQ(shown.size(), 7u);  // ticks at 0.2, 0.28 ... 0.68 s
}

// What can't be read, or would make too many frames, is refused in one
// line before anything is written.
TEST_F(VideoTest, RefusesWhatItCannotTakeWritingNothing) {
    Encode("box.mp4", BoxClip("10", "1", "round(t*80)"), kLosslessH264);
    Encode("fast.mp4", BoxClip("10", "1", "round(t*80)"), {"-c:v", "libx264", "-movflags", "+faststart"});
    Encode("long.mkv", "color=white:s=16x16:r=30:d=500", {"-c:v", "ffv1"});
    Encode("sound.mp4", "sine=d=1", {"-c:a", "aac"});
    const std::string whole = ReadFile(dir / "box.mp4"), front = ReadFile(dir / "fast.mp4");
    WriteFile(dir / "cut.mp4", whole.substr(0, whole.size() / 2));          // its index at the end, lost
    WriteFile(dir / "short.mp4", front.substr(0, front.size() * 2 / 3));    // its index first, frames lost
    Save("still.png", StaircasePicture());
    const auto before = FilesIn(dir.path());
    const std::pair<std::vector<std::string>, std::string> kCases[] = {
        {{"cut.mp4"}, "cut.mp4: the video is damaged or cut short"},
        {{"short.mp4"}, "short.mp4: the video is damaged or cut short"},
        {{"long.mkv"},
         "long.mkv: 500 s at 25 frames a second make 12500 frames, over the limit of 10000; take -fps 20 or "
         "-duration 400"},
        {{"long.mkv", "-fps", "1", "-duration", "400.5"}, ""},
        {{"sound.mp4"}, "sound.mp4 holds no video"},
        {{"box.mp4", "-start", "1.5"}, "box.mp4 is 1 s long; -start 1.5 is past its end"},
        {{"still.png", "-duration", "2"}, "-fps, -start and -duration take part of a video, and still.png is a picture"},
        {{"box.mp4", "-fps", "0"}, "invalid -fps value \"0\" (0.1 to 100 frames a second)"},
    };
    for (const auto& [args, error] : kCases) {
        std::vector<std::string> line = args;
        line.insert(line.end(), {"-o", "out", "-q"});
        const RunResult result = Make(line);
        SCOPED_TRACE(args.front());
        if (error.empty()) {
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            for (const std::string& name : FilesIn(dir.path()))
                if (name.rfind("out", 0) == 0 || name.rfind(".out", 0) == 0)
                    std::filesystem::remove(dir / name);
            continue;
        }
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "gtbmake: " + error + "\n");
        EXPECT_EQ(FilesIn(dir.path()), before);
    }
}

// A phone's clip stored sideways with a rotation is shown upright.
TEST_F(VideoTest, TurnsAClipAsItsRotationSays) {
    // 32 x 96, the box at the top; turned a quarter clockwise it is 96 x 32
    // with the box at the right.
    Encode("stored.mp4", "color=white:s=32x96:r=10:d=0.1[g];color=black:s=16x16:r=10:d=0.1[b];[g][b]overlay=x=8:y=0",
           kLosslessH264);
    const RunResult turned = Run({"ffmpeg", "-v", "error", "-i", "stored.mp4", "-c", "copy", "-metadata:s:v:0",
                                  "rotate=270", "tall.mp4"});  // a quarter turn clockwise to show it
    ASSERT_EQ(turned.exitStatus, 0) << turned.err;
    MakeQuietly({"tall.mp4", "-o", "turned"});
    EXPECT_EQ(Written("turned"), std::vector<std::string>{BoxAt(40, 100)});
}

}  // namespace
