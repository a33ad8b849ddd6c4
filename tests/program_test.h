// A scratch folder to run the built programs in, for the end-to-end tests:
// the one fixture that runs the converter, and the others beside it.
#ifndef XBM2GTB_TESTS_PROGRAM_TEST_H
#define XBM2GTB_TESTS_PROGRAM_TEST_H

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "run_program.h"
#include "xbm_text.h"

// The converter under test: the memcheck run and the static build point
// XBM2GTB_TEST_BINARY at builds of their own.
inline std::string ConverterUnderTest() {
    const char* override = std::getenv("XBM2GTB_TEST_BINARY");
    return override != nullptr ? override : XBM2GTB_BINARY;
}

const std::string kConverter = ConverterUnderTest();

// Under the sanitizers a program reserves terabytes of address space, so a
// limit on it cannot show anything there.
#ifdef XBM2GTB_SANITIZED
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif
const std::filesystem::path kSourceDir = XBM2GTB_SOURCE_DIR;

class ProgramTest : public testing::Test {
protected:
    ScratchDir dir;

    RunResult Run(const std::vector<std::string>& args, RunOptions options = RunOptions()) {
        options.workDir = dir.path();
        return RunProgram(args, options);
    }

    // The converter with `args` after its name.
    RunResult RunConverter(std::vector<std::string> args, RunOptions options = RunOptions()) {
        args.insert(args.begin(), kConverter);
        return Run(args, options);
    }

    // Runs `script` with /bin/sh in the scratch folder; the script sees
    // `program` as $0, to say "exec "$0" ..." after setting things up.
    RunResult Shell(const std::string& script, const std::string& program) {
        return Run({"/bin/sh", "-c", script, program});
    }

    // Converts `name` in the scratch folder and returns the display file.
    std::string Convert(const std::string& name, const std::string& delay = "1000") {
        const RunResult result = RunConverter({name, "-delay", delay});
        EXPECT_EQ(result.exitStatus, 0) << name << ": " << result.err;
        return ReadFile(dir / (name.substr(0, name.rfind('.')) + ".gtb"));
    }

    void WriteDisplayFile(const std::string& name, const Bytes& xbm, std::uint64_t delay) {
        WriteFile(dir / name, ExpectedDisplayFile(xbm, delay));
    }
};

#endif
