/*
 * Checks the display-file unit on a 48 x 16 display, indexing pixels as row * 48 + column
 * throughout. It covers four jobs: packing pixels into column bytes, naming the output file,
 * printing the byte listing, and writing the file with its delay. EncodeColumns is checked against
 * hand-worked bytes and against the helper ExpectedColumns, which also builds the writer tests'
 * input.
 */
#include "display_file/display_file.h"

#include <gtest/gtest.h>

#include "run_program.h"
#include "xbm_text.h"

namespace {

// Appends each byte's eight bits, lowest bit first, so 96 XBM bytes (six to a 48-pixel row) fill
// the display in row order.
PixelBits PixelsFrom(const Bytes& xbm) {
    PixelBits pixels;
    for (unsigned char byte : xbm)
        pixels.append(byte);
    return pixels;
}

struct PixelCase {
    const char* name;
    int row;
    int column;
    std::size_t byteIndex;
    unsigned char value;
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

// These cases fix the layout: column c owns byte 2c for rows 0-7 and byte 2c+1 for rows 8-15, and
// row r sets bit 1 << (r % 8). For example, row 9, column 20 lands in byte 41 as 0x02.
const PixelCase kPixelCases[] = {
    {"TopLeft", 0, 0, 0, 0x01},       {"Row1Column0", 1, 0, 0, 0x02},
    {"Row0Column8", 0, 8, 16, 0x01},  {"Row0Column47", 0, 47, 94, 0x01},
    {"Row15Column0", 15, 0, 1, 0x80}, {"Row8Column47", 8, 47, 95, 0x01},
    {"Row7Column3", 7, 3, 6, 0x80},   {"Row9Column20", 9, 20, 41, 0x02},
};

class EncodeTest : public testing::TestWithParam<PixelCase> {};

TEST_P(EncodeTest, PutsOnePixelInItsColumnByte) {
    const PixelCase& c = GetParam();
    PixelBits pixels(kDisplayPixels);
    pixels.set(static_cast<std::size_t>(c.row * 48 + c.column));
    ColumnBytes expected(kColumnBytesSize, 0);
    expected[c.byteIndex] = c.value;
    EXPECT_EQ(EncodeColumns(pixels), expected);
}

INSTANTIATE_TEST_SUITE_P(Pixels, EncodeTest, testing::ValuesIn(kPixelCases),
                         [](const testing::TestParamInfo<PixelCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(EncodeTest, AllSetGivesAllOnes) {
    PixelBits pixels(kDisplayPixels);
    pixels.set();
    EXPECT_EQ(EncodeColumns(pixels), ColumnBytes(kColumnBytesSize, 0xff));
}

TEST(EncodeTest, MatchesColumnsWorkedOutFromXbmBytes) {
    Bytes xbm;
    // Multiplying by 37 and adding 11, truncated to a byte, spreads irregular bit patterns over
    // all 96 bytes.
    for (int i = 0; i < 96; ++i)
        xbm.push_back(static_cast<unsigned char>(i * 37 + 11));
    EXPECT_EQ(EncodeColumns(PixelsFrom(xbm)), ExpectedColumns(xbm));
}

struct NameCase {
    std::string input;
    std::string output;
};

// Only the last path part counts: its first ".xbm", in any case, and everything after it are
// dropped before ".gtb" is added. Without one, ".gtb" is simply appended, and a trailing slash
// leaves an empty name.
TEST(DisplayFilePathTest, CutsTheFileNameAtItsFirstXbm) {
    const NameCase cases[] = {
        {"pic.xbm", "pic.gtb"},
        {"PIC.XBM", "PIC.gtb"},
        {"Pic.Xbm", "Pic.gtb"},
        {"pic.xbm.bak", "pic.gtb"},
        {"a.XBM.xbm", "a.gtb"},
        {"pic", "pic.gtb"},
        {"pic.png", "pic.png.gtb"},
        {"img/pic.xbm", "img/pic.gtb"},
        {".xbm", ".gtb"},
        {"picxbm", "picxbm.gtb"},
        {"caf\xc3\xa9.XBM", "caf\xc3\xa9.gtb"},
        // Folder names never decide where the file goes.
        {"old.xbm/pic.xbm", "old.xbm/pic.gtb"},
        {"dir.xbm/pic", "dir.xbm/pic.gtb"},
        {"a.xbm/b.XBM/c", "a.xbm/b.XBM/c.gtb"},
        {"/abs/x.xbm/", "/abs/x.xbm/.gtb"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(DisplayFilePath(c.input), c.output) << "input " << c.input;
}

TEST(PrintListingTest, PrintsEightEntriesALine) {
    ColumnBytes columns(kColumnBytesSize, 0);
    columns[0] = 0x01;
    columns[95] = 0xab;
    testing::internal::CaptureStdout();
    PrintListing(columns);
    const std::string out = testing::internal::GetCapturedStdout();
    // Eight entries of six characters ("0x01, ") make 48, so a full line keeps its trailing space
    // before the newline.
    EXPECT_EQ(out.substr(0, 49), "0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, \n");
    EXPECT_EQ(out, ExpectedListing(columns));
    // The final entry has no separator after it.
    EXPECT_EQ(out.substr(out.size() - 11), "0x00, 0xab\n");
}

TEST(PrintListingTest, EndsShortListsWithoutSeparator) {
    testing::internal::CaptureStdout();
    PrintListing({0x0f, 0xf0});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0x0f, 0xf0\n");
}

class WriteDisplayFileTest : public testing::Test {
protected:
    ScratchDir dir;
    const std::string path = dir / "out.gtb";
    const ColumnBytes columns = ExpectedColumns(PictureWith({{0, 0x01}, {95, 0x80}}));
};

TEST_F(WriteDisplayFileTest, WritesColumnsThenLittleEndianDelay) {
    // The delay follows the column bytes as eight little-endian bytes: 1000 is 0x3e8, written e8
    // 03 and six zeros.
    const std::pair<std::uint64_t, std::string> delays[] = {
        {1000, std::string("\xe8\x03\0\0\0\0\0\0", 8)},
        {0, std::string(8, '\0')},
        {18446744073709551615u, std::string(8, '\xff')},
        {0x0102030405060708u, "\x08\x07\x06\x05\x04\x03\x02\x01"},
    };
    for (const auto& delay : delays) {
        ASSERT_TRUE(WriteDisplayFile(path, columns, delay.first));
        EXPECT_EQ(ReadFile(path), std::string(columns.begin(), columns.end()) + delay.second);
    }
}

TEST_F(WriteDisplayFileTest, ReplacesALongerFile) {
    // The longer old file must be truncated, so only the column bytes and the delay remain.
    WriteFile(path, std::string(5000, 'x'));
    ASSERT_TRUE(WriteDisplayFile(path, columns, 1));
    EXPECT_EQ(ReadFile(path).size(), kDisplayFileSize);
}

TEST_F(WriteDisplayFileTest, ReportsAPathItCannotCreate) {
    // Failure returns false and prints the path with the system's error text on stderr.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteDisplayFile(dir / "missing/out.gtb", columns, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error, can't create file: " + (dir / "missing/out.gtb") +
                  ": No such file or directory\n");
}

}  // namespace
