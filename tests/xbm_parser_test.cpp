/*
 * Tests XBMParse, which reads an XBM text into PixelBits and reports on standard error, and
 * ParseXbm, which sends the same reports to an XbmReporter. Each table case fixes whether the text
 * is accepted, the bytes appended before the parse ended (even when it failed), and the exact
 * standard error, captured around the call. Width and height defines are tested apart, because a
 * wrong size ends the process with status 1, which only a death test can observe. A recording
 * reporter shows that, with another reporter, the parse goes on past a wrong size and nothing
 * reaches standard error.
 */
#include "xbm_parser/xbm_parser.h"

#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "xbm_text.h"

namespace {

struct ParseCase {
    const char* name;
    std::string text;
    bool accepted;
    Bytes bytes;      // appended before the parse ended, even when it failed
    std::string err;  // all of standard error
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// The parser prints the text from where it stopped to the end, or up to a NUL, as
// FailureMessageEndsAtNul shows.
std::string FailsAt(const std::string& rest) {
    return "Parsing failed at " + rest + "\n";
}

// The text an ignored define is reported with, which may include the whitespace and lines before
// it.
std::string Ignored(const std::string& line) {
    return "Ignoring unknown: " + line + "\n";
}

// Resumes the search after the inserted text, so a `to` that contains `from` is not replaced
// again. For example, "\n" to "\r\n" moves past the new "\r\n" instead of finding its "\n".
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Turns the bits back into the blocks they were appended as, so the tables can list bytes.
Bytes AsBytes(const PixelBits& bits) {
    Bytes bytes;
    boost::to_block_range(bits, std::back_inserter(bytes));
    return bytes;
}

// One array of one byte, the smallest text that appends anything.
const std::string kArray = "static unsigned char a_bits[] = {1};\n";
const std::string kDefine = "#define a_width 48\n";

// As the cases show, "static" is accepted only at the start of the text, after a comment or right
// after the previous ';'. "unsigned" is accepted only after a define followed by a blank line or
// an indent. Numbers keep only their low byte, so 300 gives 44 and 0xFFFFFFFF gives 255, but any
// number above 32 bits stops the parse.
const ParseCase kCases[] = {
    {"EmptyText", "", true, {}, ""},
    {"OnlyWhitespaceAndComments", " \n/* a */ // b\n\t/**/\n// c", true, {}, ""},
    {"UsualFile", XbmText(Pattern(5, 0)), true, Pattern(5, 0), ""},
    {"CrLfLines", Replace(XbmText(Pattern(5, 0)), "\n", "\r\n"), true, Pattern(5, 0), ""},
    {"CrLines", Replace(XbmText(Pattern(5, 0)), "\n", "\r"), true, Pattern(5, 0), ""},
    {"StaticAsFirstStatement", kArray, true, {1}, ""},
    {"StaticAfterComment", "/* c */\n" + kArray, true, {1}, ""},
    {"StaticAfterEmptyLine", kDefine + "\n" + kArray, false, {}, FailsAt(kArray)},
    {"StaticIndented", kDefine + "  " + kArray, false, {}, FailsAt(kArray)},
    {"UnsignedRightAfterDefine", kDefine + "unsigned char a[] = {1};\n", false, {},
     FailsAt("unsigned char a[] = {1};\n")},
    {"UnsignedAfterEmptyLine", kDefine + "\nunsigned char a[] = {1};\n", true, {1}, ""},
    {"UnsignedAfterIndent", kDefine + "\tunsigned char a[] = {1};\n", true, {1}, ""},
    {"UnsignedFirst", "  unsigned char a[] = {1};\n", false, {},
     FailsAt("unsigned char a[] = {1};\n")},
    {"UnsignedAfterComment", "/* c */ unsigned char a[] = {1};\n", false, {},
     FailsAt("unsigned char a[] = {1};\n")},
    {"SecondStaticRightAfterSemicolon",
     "static unsigned char a[]={1};static unsigned char b[]={2};", true, {1, 2}, ""},
    {"SecondUnsignedOnNextLine",
     "static unsigned char a[]={1};\nunsigned char b[]={2};", true, {1, 2}, ""},
    {"SecondStaticAfterComment",
     "static unsigned char a[]={1};/* x */static unsigned char b[]={2};", true, {1, 2}, ""},
    {"SecondStaticOnNextLine",
     "static unsigned char a[]={1};\nstatic unsigned char b[]={2};\n", false, {1},
     FailsAt("static unsigned char b[]={2};\n")},
    {"DefineBetweenArrays",
     "static unsigned char a[]={1};\n#define a_height 16\nstatic unsigned char b[]={2};",
     true, {1, 2}, ""},
    {"SpaceBeforeComma", "static unsigned char a[] = {1 ,2};\n", false, {1},
     FailsAt("static unsigned char a[] = {1 ,2};\n")},
    {"CommaBeforeClosingBrace", "static unsigned char a[] = {1,2,};", false, {1, 2},
     FailsAt("static unsigned char a[] = {1,2,};")},
    {"EmptyArray", "static unsigned char a[] = { };", false, {},
     FailsAt("static unsigned char a[] = { };")},
    {"CapitalXReadsOnlyTheZero", "static unsigned char a[] = {0X10};", false, {0},
     FailsAt("static unsigned char a[] = {0X10};")},
    {"HexPrefixWithoutDigits", "static unsigned char a[] = {0x};", false, {0},
     FailsAt("static unsigned char a[] = {0x};")},
    {"NumbersKeepTheirLowByte",
     "static unsigned char a[] = {4294967295,0xFFFFFFFF,0x0000000001FF,300,0x1fF,0,007};",
     true, {255, 255, 255, 44, 255, 0, 7}, ""},
    {"EveryWhitespaceBeforeANumber", "static unsigned char a[] = {0,\t1,\n2,\v3,\f4,\r5, 6};",
     true, {0, 1, 2, 3, 4, 5, 6}, ""},
    {"HexDigitsEndAtF", "static unsigned char a[] = {1,0xfg};", false, {1, 15},
     FailsAt("static unsigned char a[] = {1,0xfg};")},
    {"NoBreakSpaceIsNotWhitespace", "static unsigned char a[] = {1,\xa0" "2};", false, {1},
     FailsAt("static unsigned char a[] = {1,\xa0" "2};")},
    {"DecimalAbove32Bits", "static unsigned char a[] = {1,4294967296};", false, {1},
     FailsAt("static unsigned char a[] = {1,4294967296};")},
    {"HexAbove32Bits", "static unsigned char a[] = {0x100000000};", false, {0},
     FailsAt("static unsigned char a[] = {0x100000000};")},
    {"StaticCharWithoutUnsigned", "static char a[] = {1};", false, {},
     FailsAt("static char a[] = {1};")},
    {"ArraySizeInBrackets", "static unsigned char a[96] = {1};", false, {},
     FailsAt("static unsigned char a[96] = {1};")},
    {"CommentBeforeOpeningBrace", "static unsigned char a[] = /* c */ {1};", false, {},
     FailsAt("static unsigned char a[] = /* c */ {1};")},
    {"SpaceBeforeBracket", "static unsigned char a [] = {1};", false, {},
     FailsAt("static unsigned char a [] = {1};")},
    {"CommentBetweenNumbers", "static unsigned char a[] = {1, /* c */ 2};", false, {1},
     FailsAt("static unsigned char a[] = {1, /* c */ 2};")},
    {"CommentBeforeClosingBrace", "static unsigned char a[] = {1 /* c */};", false, {1},
     FailsAt("static unsigned char a[] = {1 /* c */};")},
    {"CommentsAfterOpeningBrace", "static unsigned char a[] = { /* a */ // b\n 1};",
     true, {1}, ""},
    {"WhitespaceWhereAllowed",
     "static\tunsigned\nchar\ra_?@$:`_bits[ \n]\n=\n{\n1,\n2\n}\n;", true, {1, 2}, ""},
    {"DefineEndingInComment", "#define a_width 12 // c\n", false, {},
     FailsAt("#define a_width 12 // c\n")},
    {"DefineValueNegative", "#define a_x_hot -1\n", false, {},
     FailsAt("#define a_x_hot -1\n")},
    {"DefineValueParenthesised", "#define a_width (48)\n", false, {},
     FailsAt("#define a_width (48)\n")},
    {"DefineValuesShapedLikeIdentifiers", "#define a 0x30\n#define b 48 \t\n#define c WIDTH\n",
     true, {},
     Ignored("#define a 0x30\n") + Ignored("#define b 48 \t\n") + Ignored("#define c WIDTH\n")},
    {"DefineNameStartingWithDigit", "#define 9a 1\n", true, {}, Ignored("#define 9a 1\n")},
    {"DefineNameStartingWithQuestionMark", "#define ?a 1\n", false, {},
     FailsAt("#define ?a 1\n")},
    {"DefineWithoutValueBeforeDefine", "#define a\n#define b 1\n", false, {},
     FailsAt("#define a\n#define b 1\n")},
    {"DefineTakesValueFromLaterLine", "#define a\n\n 7 \n", true, {},
     Ignored("#define a\n\n 7 \n")},
    {"DefineWithoutLineEnd", "#define a 1", false, {}, FailsAt("#define a 1")},
    {"IgnoredDefineShowsWhitespaceAfterArray",
     "static unsigned char a[]={1};  \n#define img_x_hot 1\n", true, {1},
     Ignored("  \n#define img_x_hot 1\n")},
    {"IgnoredDefineShowsLinesBeforeIt", kDefine + "\n  #define x 1\r\n", true, {},
     Ignored("\n  #define x 1\r\n")},
    {"IgnoredDefinesStayPrintedAfterFailure", "#define x 1\n#define a_width 48 // c\n",
     false, {}, Ignored("#define x 1\n") + FailsAt("#define a_width 48 // c\n")},
    {"SlashRightAfterCommentOpening", "/*/ still a comment */\n" + kArray, true, {1}, ""},
    {"UnclosedBlockComment", kArray + "/* open\n", false, {1}, FailsAt("/* open\n")},
    {"LineCommentEndsAtCarriageReturn", "// c\r" + kArray, true, {1}, ""},
    {"TextAfterNulIgnored", kArray + std::string("\0garbage", 8), true, {1}, ""},
    {"FailureMessageEndsAtNul", std::string("garbage\0more", 12), false, {},
     FailsAt("garbage")},
};

class ParseTest : public testing::TestWithParam<ParseCase> {};

// Standard error is captured only for the call itself, so each case compares all of what it
// printed.
TEST_P(ParseTest, AcceptsOrStopsWhereExpected) {
    const ParseCase& c = GetParam();
    PixelBits bits;
    testing::internal::CaptureStderr();
    const bool accepted = XBMParse(c.text, bits);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(accepted, c.accepted);
    // Bytes appended before a failure stay in `bits`; for example, SpaceBeforeComma leaves {1}.
    EXPECT_EQ(AsBytes(bits), c.bytes);
    EXPECT_EQ(err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                             return std::string(info.param.name);
                         });

// 0x01 sets bit 0 of the first byte and 0x80 bit 7 of the second. Appended low bit first, they
// become bits 0 and 15 of 16, and every other bit is clear.
TEST(ParseTest, AppendsBitZeroFirst) {
    PixelBits bits;
    ASSERT_TRUE(XBMParse("static unsigned char a[] = {0x01, 0x80};", bits));
    ASSERT_EQ(bits.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(bits[i], i == 0 || i == 15) << "bit " << i;
}

// Each case is a single define or a short text around one, parsed for its width or height.
struct DimensionCase {
    const char* name;
    std::string define;
    std::string err;  // empty when the define is accepted silently
};

void PrintTo(const DimensionCase& c, std::ostream* os) { *os << c.name; }

// The two-line message a wrong width prints before the process ends.
std::string WidthError(const std::string& value) {
    return "Width of " + value + " is not supported!\nGlowtab requires a width of 48 pixels!\n";
}

std::string HeightError(const std::string& value) {
    return "Height of " + value +
           " is not supported!\nGlowtab requires a height of 16 pixels!\n";
}

// As the cases show, the value is read as decimal or as "0x" hex up to the first character that is
// neither. So "048" is 48, "48px" is 48, "0X30" and "WIDTH" are 0, and a value past 64 bits
// saturates to 18446744073709551615. A name that merely contains "width" counts as a width, even
// "img_height_width".
const DimensionCase kDimensionCases[] = {
    {"Width48", "#define img_width 48\n", ""},
    {"Height16", "#define img_height 16\n", ""},
    {"WidthHex", "#define img_width 0x30\n", ""},
    {"WidthLeadingZeroIsNotOctal", "#define img_width 048\n", ""},
    {"HeightHex", "#define img_height 0x10\n", ""},
    {"WidthWithUnit", "#define img_width 48px\n", ""},
    {"WidthHexWithTrailingLetters", "#define img_width 0x30zz\n", ""},
    {"WidthDoubleHexPrefix", "#define img_width 0x0x30\n", ""},
    {"WidthCapitalXIsDecimalZero", "#define img_width 0X30\n", WidthError("0")},
    {"WidthName", "#define img_width WIDTH\n", WidthError("0")},
    {"WidthBarePrefix", "#define img_width 0x\n", WidthError("0")},
    {"WidthAbove64Bits", "#define img_width 99999999999999999999999\n",
     WidthError("18446744073709551615")},
    {"Height160", "#define img_height 160\n", HeightError("160")},
    {"Width16", "#define img_width 16\n", WidthError("16")},
    {"WidthAnywhereInName", "#define a_widthb 47\n", WidthError("47")},
    {"WidthBeforeHeight", "#define img_height_width 16\n", WidthError("16")},
    {"SecondWrongWidth", "#define img_width 48\n#define img_width 47\n", WidthError("47")},
    {"WrongWidthAfterArray", "static unsigned char a[]={1};\n#define a_width 8\n",
     WidthError("8")},
    {"WrongWidthBeforeUnparsableText", "#define a_width 8\n}}}\n", WidthError("8")},
    {"IgnoredDefinesStayPrinted", "#define width 8\n#define IMG_WIDTH 8\n#define a_height 8\n",
     Ignored("#define width 8\n") + Ignored("#define IMG_WIDTH 8\n") + HeightError("8")},
};

class DimensionTest : public testing::TestWithParam<DimensionCase> {};

// An accepted define must not print anything. A wrong one must end the process, with status 1 and
// exactly the expected standard error.
TEST_P(DimensionTest, EndsTheProcessOnlyForWrongSizes) {
    const DimensionCase& c = GetParam();
    PixelBits bits;
    if (c.err.empty()) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(XBMParse(c.define, bits));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    } else {
        // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program.
        EXPECT_EXIT(XBMParse(c.define, bits), testing::ExitedWithCode(1),
                    testing::Eq(c.err));
    }
}

INSTANTIATE_TEST_SUITE_P(Defines, DimensionTest, testing::ValuesIn(kDimensionCases),
                         [](const testing::TestParamInfo<DimensionCase>& info) {
                             return std::string(info.param.name);
                         });

// Another reader of XBM hears what the converter would print, and the
// parse goes on past a wrong size unless the reporter stops it.
class RecordingReporter : public XbmReporter {
public:
    // The overrides are const, so the record they build is kept in a mutable member.
    void WrongSize(const char* dimension, std::uint64_t value) const override {
        heard += std::string(dimension) + " " + std::to_string(value) + ";";
    }
    void UnknownDefine(const std::string& line) const override { heard += "unknown " + line + ";"; }
    void StoppedAt(const char* rest) const override { heard += "stopped at " + std::string(rest) + ";"; }
    mutable std::string heard;
};

// Width 8 and height 0x20 (heard as 32) are only recorded, so the parse goes on through the hot
// spot and the array and stops only at the stray "}\n". The one array byte stays appended, and
// nothing reaches standard error.
TEST(ReporterTest, HearsEveryMessageAndStaysQuiet) {
    const RecordingReporter reporter;
    PixelBits bits;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ParseXbm("#define a_width 8\n#define a_x_hot 1\n#define a_height 0x20\n" + kArray + "}\n",
                          bits, reporter));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(reporter.heard, "Width 8;unknown #define a_x_hot 1\n;Height 32;stopped at }\n;");
    EXPECT_EQ(AsBytes(bits), Bytes{1});
}

}  // namespace
