// The fixture of gtbmake's end-to-end tests, which run it on pictures the
// tests make, so that the right display files are known exactly.
#ifndef XBM2GTB_TESTS_MAKER_TEST_H
#define XBM2GTB_TESTS_MAKER_TEST_H

#include <functional>

#include "picture_files.h"
#include "program_test.h"

namespace fs = std::filesystem;

const std::string kMaker = GTBMAKE_BINARY;


// Which display pixels are lit: (row, column).
using Lit = std::function<bool(int, int)>;

inline std::string DisplayOf(const Lit& lit, std::uint64_t delay) {
    return ExpectedDisplayFile(BytesWhereLit(lit), delay);
}

inline TestPicture StaircasePicture() {
    return TwoColour(48, 16, [](int x, int y) { return StaircaseLit(y, x); });
}

// Black and white pixels in turn: any 2 x 2 block averages to half lit.
inline TestPicture Checkerboard(int width, int height) {
    return TwoColour(width, height, [](int x, int y) { return (x + y) % 2 == 0; });
}

inline bool Nothing(int, int) { return false; }

class MakerTest : public ProgramTest {
protected:
    RunResult Make(const std::vector<std::string>& args, RunOptions options = RunOptions()) {
        std::vector<std::string> command = {kMaker};
        command.insert(command.end(), args.begin(), args.end());
        return Run(command, options);
    }

    // A quiet run that must succeed.
    void MakeQuietly(const std::vector<std::string>& args) {
        std::vector<std::string> quiet = args;
        quiet.push_back("-q");
        const RunResult result = Make(quiet);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }

    void Save(const std::string& name, const TestPicture& picture, int orientation = 0) {
        SaveWithVips(picture, dir / name, orientation);
    }
};

class MakerFailureTest : public MakerTest {
protected:
    void SetUp() override {
        Save("good.png", StaircasePicture());
        WriteFile(dir / "good.gtb", "the old display file");
        WriteFile(dir / "good-002.gtb", "an old frame");
    }

    // Nothing written, nothing removed, one line naming the file.
    void ExpectNothingChanged(const RunResult& result, const std::string& err) {
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(ReadFile(dir / "good.gtb"), "the old display file");
        EXPECT_EQ(ReadFile(dir / "good-002.gtb"), "an old frame");
        EXPECT_EQ(FilesIn(dir.path()), before);
    }

    std::vector<std::string> before;
};

#endif
