// Huge and hostile inputs, generated here rather than stored: each must end
// with its proper message and status, and never with a crash or a hang.
#include <cstring>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "program_test.h"

namespace {

// A decimal megabyte, so 50 * kMegabyte / 8 copies of the eight-character whitespace piece come to
// exactly 50,000,000 bytes.
const std::size_t kMegabyte = 1000 * 1000;

// Reserves the full length first, so tens of megabytes are built without repeated reallocation; a
// count of zero gives an empty string.
std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

class PathologicalTest : public ProgramTest {
protected:
    RunResult ConvertText(const std::string& text) {
        // Removes any output left by an earlier call in the same test, so the FileExists and
        // ReadFile checks see only this run's result.
        std::filesystem::remove(dir / "img.gtb");
        WriteFile(dir / "img.xbm", text);
        RunOptions options;
        // Sets an upper bound on each run, since every input here is large enough that a slow or
        // looping parse would otherwise stall the suite.
        options.timeoutSeconds = 120;
        return RunConverter({"img.xbm"}, options);
    }

    void ExpectFailure(const RunResult& result, const std::string& err) {
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        // Compared with EXPECT_TRUE instead of EXPECT_EQ so a mismatch prints only the first 200
        // bytes, not a message megabytes long.
        EXPECT_TRUE(result.err == err) << "standard error differs; its first 200 bytes:\n"
                                       << result.err.substr(0, 200);
        EXPECT_FALSE(FileExists(dir / "img.gtb"));
    }

    void ExpectPattern(const RunResult& result, const std::string& err = "") {
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_TRUE(result.err == err) << result.err.substr(0, 200);
        EXPECT_EQ(ReadFile(dir / "img.gtb"), ExpectedDisplayFile(Pattern(7, 1), 1000));
    }
};

TEST_F(PathologicalTest, FiftyMegabytesOfWhitespace) {
    ExpectFailure(ConvertText(Repeat(" \t\r\n\f\v  ", 50 * kMegabyte / 8)),
                  "Error: 0 bytes read.  Expected 768 bytes!\n");
}

TEST_F(PathologicalTest, UnclosedCommentBeforeFiftyMegabytes) {
    const std::string rest = "/* never closed" + std::string(50 * kMegabyte, '*') + "\n";
    ExpectFailure(ConvertText(XbmText(Pattern(7, 1)) + rest),
                  "Parsing failed at " + rest + "\n\n" + kParseFailed);
}

TEST_F(PathologicalTest, TenMillionNumbers) {
    // Keeps the XBM text up to and including its opening brace, so the declarations stay and only
    // the array body is replaced.
    const std::string header = XbmText(Bytes(96, 0)).substr(0, XbmText(Bytes(96, 0)).find('{') + 1);
    // 9,999,999 repeats plus the final 7 make ten million numbers against an array that should
    // hold 96.
    const std::string text = header + Repeat("0xa5, ", 9999999) + "7};";
    ExpectFailure(ConvertText(text), "Error: 80000000 bytes read.  Expected 768 bytes!\n");
}

TEST_F(PathologicalTest, TenMegabyteLines) {
    ExpectPattern(ConvertText("// " + std::string(10 * kMegabyte, 'x') + "\n" + XbmText(Pattern(7, 1))));

    const std::string define = "#define " + std::string(10 * kMegabyte, 'n') + " 1\n";
    ExpectPattern(ConvertText(define + XbmText(Pattern(7, 1))), "Ignoring unknown: " + define + "\n");

    const std::string letters = std::string(10 * kMegabyte, 'q') + "\n";
    ExpectFailure(ConvertText(letters), "Parsing failed at " + letters + "\n\n" + kParseFailed);
}

TEST_F(PathologicalTest, NulBytes) {
    // The length argument keeps the embedded NUL bytes, which a plain C string would cut at the
    // first one; this trailing junk follows a complete XBM, so the pattern must still come out.
    ExpectPattern(ConvertText(XbmText(Pattern(7, 1)) + std::string("\0\0garbage\0", 10)));

    std::string text = XbmText(Pattern(7, 1));
    const std::size_t array = text.find("static");
    // Puts a NUL before the first hex number at least 200 characters into the array statement; the
    // expected message quotes that statement only up to the NUL.
    text.insert(text.find("0x", array + 200), 1, '\0');
    ExpectFailure(ConvertText(text), "Parsing failed at " + text.substr(array, text.find('\0') - array) +
                                     "\n" + kParseFailed);
}

TEST_F(PathologicalTest, RandomBytes) {
    // A fixed seed makes every run feed the same five megabytes.
    std::mt19937 random(20261215);
    for (int round = 0; round < 5; ++round) {
        std::string bytes(kMegabyte, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        const RunResult result = ConvertText(bytes);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_FALSE(FileExists(dir / "img.gtb"));
        // Only the tail of standard error is checked, because the text before it depends on where
        // parsing stopped in the random bytes.
        EXPECT_EQ(result.err.substr(result.err.size() - std::strlen(kParseFailed)), kParseFailed);
    }
}

TEST_F(PathologicalTest, NumbersOfThousandsOfDigits) {
    const std::string zeros(5000, '0');
    const std::string nines(5000, '9');
    std::string text = XbmText(Pattern(7, 1));
    // 5000 leading zeros in front of the width must still read as 48.
    ExpectPattern(ConvertText(text.replace(text.find("48"), 2, zeros + "48")));

    // Five thousand nines exceed 64 bits, and the message shows the width held at the largest
    // unsigned 64-bit value.
    ExpectFailure(ConvertText("#define img_width " + nines + "\n"),
                  "Width of 18446744073709551615 is not supported!\n"
                  "Glowtab requires a width of 48 pixels!\n");

    std::string padded = XbmText(Pattern(7, 1));
    ExpectPattern(ConvertText(padded.replace(padded.find("0x01"), 4, "0x" + zeros + "01")));

    std::string huge = XbmText(Pattern(7, 1));
    // A decimal run of nines in place of a byte is not accepted, so the message quotes everything
    // from "static" to the end.
    huge.replace(huge.find("0x01"), 4, nines);
    const std::string statement = huge.substr(huge.find("static"));
    ExpectFailure(ConvertText(huge), "Parsing failed at " + statement + "\n\n" + kParseFailed);
}

}  // namespace
