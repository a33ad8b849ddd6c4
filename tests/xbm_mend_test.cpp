/*
 * Tests MendXbm, which takes an XBM text and a file name and either fills a Mended result (text,
 * changed flag, notes) or returns false with an error that starts with that name. Each table case
 * pairs one form that some writer produces with the exact mended text and the notes, in order. A
 * second parameterised test feeds every mended text to XBMParse, checks that it gives the
 * Staircase pixels, and mends it again to show nothing more changes. Two further tests list texts
 * that must come back unchanged and texts that must be refused with an exact message.
 */
#include "xbm_mend/xbm_mend.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "xbm_mend/converter_check.h"
#include "xbm_parser/xbm_parser.h"
#include "xbm_text.h"

namespace {

// The numbers of a picture, `perLine` to a line, as writers lay them out.
std::string Numbers(const Bytes& bytes, const std::string& separator = ", ",
                    const std::string& lineEnd = "\n") {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "0x%02x", bytes[i]);
        // Every twelfth number starts a new line indented by three spaces. So 96 bytes give eight
        // lines, and only the numbers within a line are joined by `separator`.
        text += (i % 12 == 0 ? "   " : "") + std::string(number);
        // The last number gets neither a comma nor a line end, so that Declared or a case can add
        // its own ending, such as " };" or a trailing comma.
        if (i + 1 < bytes.size())
            text += i % 12 == 11 ? "," + lineEnd : separator;
    }
    return text;
}

// The picture as X10 writes it: 16-bit numbers, upper-case hex digits.
std::string ShortNumbers(const Bytes& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char number[8];
        // Joins each pair low byte first, so bytes {0x07, 0x80} give 0x8007. It reads bytes[i +
        // 1], so it expects an even count; every call here passes 96 or 94 bytes.
        std::snprintf(number, sizeof number, "0x%04X", bytes[i] | bytes[i + 1] << 8);
        text += (i > 0 ? ", " : "   ") + std::string(number);
    }
    return text;
}

// The same pairs as ShortNumbers, written as two lower-case bytes each with the low byte first,
// all on one line. This is the form the mended X10 text is expected to take.
std::string SplitNumbers(const Bytes& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char pair[16];
        std::snprintf(pair, sizeof pair, "0x%02x,0x%02x", bytes[i], bytes[i + 1]);
        text += (i > 0 ? ", " : "   ") + std::string(pair);
    }
    return text;
}

// 48 x 16 is the only size the refusal messages accept.
const std::string kDefines = "#define a_width 48\n#define a_height 16\n";
// Staircase in the twelve-a-line layout, without the closing brace.
const std::string kPicture = Numbers(Staircase());

// Builds the declaration line, a line end, the numbers, then " };\n" on the numbers' last line.
std::string Declared(const std::string& declaration, const std::string& numbers = kPicture) {
    return declaration + "\n" + numbers + " };\n";
}

// The form the mender leaves alone (see LeavesWhatTheConverterReadsAlone), and the expected output
// of most cases.
const std::string kRight = kDefines + Declared("static unsigned char a_bits[] = {");
const std::string kNowStatic = "declaration is now \"static unsigned char a_bits[] = {\"";
const std::string kMoved = "moved the declaration to where xbm2gtb reads it";

// `notes` lists the messages in the order MendXbm must give them.
struct MendCase {
    const char* name;
    std::string input;
    std::string output;
    std::vector<std::string> notes;
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const MendCase& c, std::ostream* os) { *os << c.name; }

// Each output differs from its input only where a note says so. In
// UnsignedAfterABlankLineAndDroppedHotSpot the "unsigned char" declaration stays, because after
// the blank line the parser already accepts it; only the hot spot is dropped.
const MendCase kMendCases[] = {
    {"StaticChar", kDefines + Declared("static char a_bits[] = {"), kRight, {kNowStatic}},
    {"ArraySizeAndShortKeywords", kDefines + Declared("static unsigned char a_bits[96] = {"),
     kRight, {kNowStatic}},
    {"TrailingComma", kDefines + "static unsigned char a_bits[] = {\n" + kPicture + ",\n};\n",
     kDefines + "static unsigned char a_bits[] = {\n" + kPicture + "\n};\n",
     {"removed the comma after the last number"}},
    {"SpacesBeforeCommas", kDefines + Declared("static unsigned char a_bits[] = {",
                                               Numbers(Staircase(), " , ")),
     kRight, {"removed the spaces before commas"}},
    {"EmptyLineBeforeStatic", kDefines + "\n  " + Declared("static unsigned char a_bits[] = {"),
     kRight, {kMoved}},
    {"UnsignedRightAfterADefine", kDefines + Declared("unsigned char a_bits[] = {"), kRight,
     {kMoved}},
    {"UnsignedAfterDroppedHotSpots",
     kDefines + "#define a_x_hot -1\n#define a_y_hot -1\n" + Declared("unsigned char a_bits[] = {"),
     kRight,
     {"dropped \"#define a_x_hot -1\"", "dropped \"#define a_y_hot -1\"", kMoved}},
    {"KeepsAHotSpotThatIsThere",
     kDefines + "#define a_x_hot 3\n#define a_y_hot -1\n" + Declared("static char a_bits[] = {"),
     kDefines + "#define a_x_hot 3\n" + Declared("static unsigned char a_bits[] = {"),
     {"dropped \"#define a_y_hot -1\"", kNowStatic}},
    {"UnsignedAfterABlankLineAndDroppedHotSpot",
     kDefines + "\n  #define a_x_hot -1\n" + Declared("unsigned char a_bits[] = {"),
     kDefines + "\n" + Declared("unsigned char a_bits[] = {"),
     {"dropped \"#define a_x_hot -1\""}},
    {"RenamedDefines",
     "#define pic.xbm_width 48\n#define my-icon_height 16\n" +
         Declared("static char pic.xbm_bits[] = {"),
     "#define pic_xbm_width 48\n#define my_icon_height 16\n" +
         Declared("static unsigned char pic_xbm_bits[] = {"),
     {"renamed pic.xbm_width to pic_xbm_width", "renamed my-icon_height to my_icon_height",
      "declaration is now \"static unsigned char pic_xbm_bits[] = {\""}},
    {"NamesWithTheCharactersXbm2gtbAllows",
     "#define a?@$:`b_width 48\n" + Declared("static char a?@$:`b_bits[] = {"),
     "#define a?@$:`b_width 48\n" + Declared("static unsigned char a?@$:`b_bits[] = {"),
     {"declaration is now \"static unsigned char a?@$:`b_bits[] = {\""}},
    {"ByteOrderMark", "\xef\xbb\xbf" + kRight, kRight, {"removed the byte-order mark"}},
    {"DeclarationInACommentBeforeTheRealOne",
     "/* static unsigned char old[] = { 1 }; */\n" + kDefines + Declared("static char a_bits[] = {"),
     "/* static unsigned char old[] = { 1 }; */\n" + kRight, {kNowStatic}},
    {"BraceOnTheLineAfterTheEqualsSign", kDefines + Declared("static char a_bits[] =\n{"), kRight,
     {kNowStatic}},
    {"CarriageReturnsOnly",
     "#define a_width 48\r#define a_height 16\rstatic char a_bits[] = {\r" +
         Numbers(Staircase(), ", ", "\r") + ",\r};\r",
     "#define a_width 48\r#define a_height 16\rstatic unsigned char a_bits[] = {\r" +
         Numbers(Staircase(), ", ", "\r") + "\r};\r",
     {kNowStatic, "removed the comma after the last number"}},
    {"CarriageReturnLineFeeds",
     "#define a_width 48\r\n#define a_height 16\r\n\r\nstatic char a_bits[] = {\r\n" +
         Numbers(Staircase(), ", ", "\r\n") + ",\r\n};\r\n",
     "#define a_width 48\r\n#define a_height 16\r\nstatic unsigned char a_bits[] = {\r\n" +
         Numbers(Staircase(), ", ", "\r\n") + "\r\n};\r\n",
     {kNowStatic, "removed the comma after the last number"}},
    {"X10ShortsWithCapitalHexDigits",
     kDefines + Declared("static unsigned short a_bits[] = {", ShortNumbers(Staircase())),
     kDefines + Declared("static unsigned char a_bits[] = {", SplitNumbers(Staircase())),
     {kNowStatic, "split the 16-bit numbers into bytes, low byte first"}},
};

class MendTest : public testing::TestWithParam<MendCase> {};

// Checks the exact text and notes, and that MendXbm leaves its input string unchanged.
TEST_P(MendTest, ChangesOnlyWhatMustChange) {
    const MendCase& c = GetParam();
    std::string input = c.input;
    Mended result;
    std::string error;
    // ASSERT stops the case here, since a refused text has no result to compare; the error is
    // printed with the failure.
    ASSERT_TRUE(MendXbm(input, "pic.xbm", result, error)) << error;
    ASSERT_TRUE(result.changed);
    EXPECT_EQ(result.text, c.output);
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(input, c.input);
}

// Runs on the same cases but judges by the parser, not by text comparison. Each mended text must
// read as the Staircase picture and must be a fixed point of MendXbm.
TEST_P(MendTest, GivesThePicturesPixelsAndNeedsNoSecondRun) {
    std::string input = GetParam().input;
    Mended result;
    std::string error;
    ASSERT_TRUE(MendXbm(input, "pic.xbm", result, error)) << error;
    PixelBits pixels;
    ASSERT_TRUE(XBMParse(result.text + "\n", pixels));
    PixelBits expected;
    // XBMParse appends one byte at a time, so the expected bits are built the same way from the
    // Staircase bytes.
    for (unsigned char byte : Staircase())
        expected.append(byte);
    EXPECT_EQ(pixels, expected);
    Mended again;
    // A second run on the mended text must succeed with changed false; otherwise repeated runs
    // would keep rewriting files.
    EXPECT_TRUE(MendXbm(result.text, "pic.xbm", again, error));
    EXPECT_FALSE(again.changed);
}

// The test names come from each case's name, so those names must be unique and valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Writers, MendTest, testing::ValuesIn(kMendCases),
                         [](const testing::TestParamInfo<MendCase>& info) {
                             return std::string(info.param.name);
                         });

// The texts here each hit a rule the parser already accepts. They are CR-only lines ending "};"
// with no line end, a brace on the next line, "unsigned char" after a blank line, a real hot spot,
// and a NUL after which text is not read, so "static char junk" is not a second array.
TEST(MendXbmTest, LeavesWhatTheConverterReadsAlone) {
    const std::string cases[] = {
        kRight,
        "#define a_width 48\r#define a_height 16\rstatic unsigned char a_bits[] = {\r" +
            Numbers(Staircase(), ", ", "\r") + "};",
        kDefines + Declared("static unsigned char a_bits[] =\n{"),
        kDefines + "\n" + Declared("unsigned char a_bits[] = {"),
        kRight + std::string("\0static char junk", 17),
        kDefines + "#define a_x_hot 3\n" + Declared("static unsigned char a_bits[] = {"),
    };
    for (const std::string& text : cases) {
        std::string input = text;
        Mended result;
        std::string error;
        EXPECT_TRUE(MendXbm(input, "pic.xbm", result, error)) << text;
        EXPECT_FALSE(result.changed) << text;
        // Nothing changed means no notes either.
        EXPECT_EQ(result.notes.size(), 0u);
    }
}

TEST(MendXbmTest, RefusesWhatItCannotMend) {
    // In the 16-bit case, substr(3) drops ShortNumbers' indent so the list continues after
    // "0x1ffff, ". That makes 48 shorts, which is 96 bytes, so only the oversized number is wrong.
    // Bytes(95, 1) is one byte short of 96.
    const std::pair<std::string, std::string> cases[] = {
        {kDefines, "no array declaration found, nothing changed"},
        {"", "no array declaration found, nothing changed"},
        {kDefines + "static char a_bits[] = {\n" + kPicture, "no closing brace found"},
        {kDefines + "static unsigned short a_bits[] = {\n   0x1ffff, " +
             ShortNumbers(Bytes(94, 0)).substr(3) + " };\n",
         "line 4: the number 0x1ffff does not fit in 16 bits"},
        {"#define a_width 32\n" + Declared("static char a_bits[] = {"),
         "line 1: the width is 32, xbm2gtb needs 48 x 16 pixels"},
        {"#define a_height 0x20\n" + Declared("static char a_bits[] = {"),
         "line 1: the height is 0x20, xbm2gtb needs 48 x 16 pixels"},
        {kDefines + Declared("static char a_bits[] = {", Numbers(Bytes(95, 1))),
         "line 3: the array holds 95 bytes, xbm2gtb needs 96 (48 x 16 pixels)"},
        {kDefines + Declared("static char a_bits[] = {", "0x00, /* c */ 0x01"),
         "line 4: a comment between the numbers"},
        {kDefines + Declared("static char a_bits[] = {", "0x00, 0x1z"),
         "line 4: can't read the number \"0x1z\""},
        {kDefines + Declared("static char a_bits[] = {", "0X01"),
         "line 4: can't read the number 0X01 (0X)"},
        {kDefines + Declared("static char a_bits[] = {", "0x100000000"),
         "line 4: the number 0x100000000 is too large"},
        {"#define a_width 48 /* w */\n" + Declared("static char a_bits[] = {"),
         "line 1: can't read \"#define a_width 48 /* w */\""},
        {"#define a_width (48)\n" + Declared("static char a_bits[] = {"),
         "line 1: can't mend \"#define a_width (48)\""},
        {"hello\n" + kRight, "line 1: can't read \"hello\""},
        {"\n\n/* open" + kRight, "line 3: a comment that is never closed"},
        {kDefines + Declared("static int a_bits[] = {"),
         "line 3: can't read \"static int a_bits[] = {\""},
        {kDefines + Declared("static char /* c */ a_bits[] = {"),
         "line 3: a comment inside the array declaration"},
        {kDefines + "static char a_bits[] = {\n" + kPicture + " }\n",
         "line 11: no ; after the closing brace"},
        {kRight + "static char b_bits[] = { 1 };\n",
         "line 12: a second array; xbm2gtb needs one array of 96 bytes"},
    };
    for (const auto& c : cases) {
        std::string input = c.first;
        Mended result;
        std::string error;
        EXPECT_FALSE(MendXbm(input, "pic.xbm", result, error)) << c.first;
        // Every error starts with the file name given to MendXbm and ": ".
        EXPECT_EQ(error, "pic.xbm: " + c.second) << c.first;
    }
}

}  // namespace
