// Replays the fuzzing corpora against the built binary: whatever the input,
// the run ends in time with status 0 or 1, no sanitizer speaks up, and
// success always comes with a complete display file.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "fuzz_input.h"
#include "program_test.h"

namespace {

// XBM2GTB_FUZZ_DIR must be a string literal, since it is joined to the suffix as adjacent
// literals.
const std::filesystem::path kCorpusDir = XBM2GTB_FUZZ_DIR "/corpus";
const std::filesystem::path kArgvCorpusDir = XBM2GTB_FUZZ_DIR "/argv_corpus";
const std::filesystem::path kGtbmakeCorpusDir = XBM2GTB_FUZZ_DIR "/gtbmake_argv_corpus";
// The longest each run may take, passed to RunProgram.
const unsigned kTimeoutSeconds = 20;

// directory_iterator gives no order, so the paths are sorted to replay them, and name them in
// traces, the same way every run.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Each run gets a fresh scratch directory holding pic.xbm, and the converter is given that name
// and then the options.
void ExpectSoundRun(const std::string& picture, const std::vector<std::string>& options) {
    const ScratchDir dir;
    WriteFile(dir / "pic.xbm", picture);
    std::vector<std::string> args = {kConverter, "pic.xbm"};
    args.insert(args.end(), options.begin(), options.end());
    RunOptions runOptions;
    runOptions.workDir = dir.path();
    runOptions.timeoutSeconds = kTimeoutSeconds;
    const RunResult result = RunProgram(args, runOptions);

    EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 1)
        << "status " << result.exitStatus << "\n" << result.err;
    // Any sanitizer report, or an undefined-behaviour "runtime error", fails the run even when the
    // status is fine.
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err;
    // 104 bytes is the size of a complete display file. A failed run must leave no pic.gtb at all.
    if (result.exitStatus == 0)
        EXPECT_EQ(ReadFile(dir / "pic.gtb").size(), 104u);
    else
        EXPECT_FALSE(FileExists(dir / "pic.gtb"));
}

TEST(CorpusReplayTest, EveryPictureEndsSoundly) {
    const auto files = FilesIn(kCorpusDir);
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        ExpectSoundRun(ReadFile(file), {});
    }
}

// xbm-tidy on the same hostile pictures: it ends with 0 or 1, and what it
// writes the converter always takes.
TEST(CorpusReplayTest, TidyEndsSoundlyOnEveryPicture) {
    const auto files = FilesIn(kCorpusDir);
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const ScratchDir dir;
        RunOptions options;
        options.workDir = dir.path();
        options.timeoutSeconds = kTimeoutSeconds;
        // The picture is given to xbm-tidy on standard input. Its output is then written as
        // pic.xbm and given to the converter with the same run options.
        options.input = ReadFile(file);
        const RunResult tidy = RunProgram({XBM_TIDY_BINARY}, options);
        ASSERT_TRUE(tidy.exitStatus == 0 || tidy.exitStatus == 1) << tidy.err;
        EXPECT_EQ(tidy.err.find("Sanitizer"), std::string::npos) << tidy.err;
        EXPECT_EQ(tidy.err.find("runtime error"), std::string::npos) << tidy.err;
        // A picture that xbm-tidy refuses leaves nothing more to check.
        if (tidy.exitStatus != 0)
            continue;
        WriteFile(dir / "pic.xbm", tidy.out);
        EXPECT_EQ(RunProgram({kConverter, "pic.xbm"}, options).exitStatus, 0) << tidy.out;
    }
}

TEST(CorpusReplayTest, EveryCommandLineEndsSoundly) {
    const auto files = FilesIn(kArgvCorpusDir);
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        // Each file decodes into a picture and the options to pass after its name.
        const FuzzInput input = DecodeFuzzInput(ReadFile(file));
        ExpectSoundRun(input.picture, input.options);
    }
}

// gtbmake on any options: it ends in time with 0 or 1, and a refusal is
// one line, never an exception's last words.
TEST(CorpusReplayTest, EveryGtbmakeCommandLineEndsSoundly) {
    const auto files = FilesIn(kGtbmakeCorpusDir);
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const std::string bytes = ReadFile(file);
        const FuzzInput input = DecodeFuzzInput(bytes);
        const ScratchDir dir;
        WriteFile(dir / "pic", input.picture);
        std::vector<std::string> args = {GTBMAKE_BINARY};
        args.insert(args.end(), input.options.begin(), input.options.end());
        // GtbmakeLeavesThePictureOff decides from the raw bytes whether the picture's name is
        // added as an operand.
        if (!GtbmakeLeavesThePictureOff(bytes))
            args.push_back("pic");
        RunOptions options;
        options.workDir = dir.path();
        options.timeoutSeconds = kTimeoutSeconds;
        const RunResult result = RunProgram(args, options);
        ASSERT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << "status " << result.exitStatus << "\n"
                                                                       << result.err;
        EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err;
        // "terminate" on standard error would mean an exception was never caught.
        EXPECT_EQ(result.err.find("terminate"), std::string::npos) << result.err;
        // A refusal must start with "gtbmake: " and hold exactly one newline, so it is a single
        // line.
        if (result.exitStatus == 1) {
            EXPECT_EQ(result.err.rfind("gtbmake: ", 0), 0u) << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
}

}  // namespace
