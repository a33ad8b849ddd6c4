// The tools' command lines: one-dash options anywhere among the file
// names, the conventions people type (--help, --version), and one line
// for each mistake, naming what was typed.
#include "command_line/command_line.h"

#include <gtest/gtest.h>

namespace {

namespace po = boost::program_options;

// The outcome of one ReadCommandLine call: whether it succeeded, the line it read, and the error
// text.
struct Read {
    bool ok = false;
    CommandLine line;
    std::string error;
};

// A program name goes in as argv[0]. argv points into words' own buffers, which live until this
// function returns. "o" takes a string and "q" is a switch.
Read ReadWords(std::vector<std::string> words) {
    words.insert(words.begin(), "tool");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    po::options_description options;
    options.add_options()("o", po::value<std::string>())("q", po::bool_switch());
    Read read;
    // "tool" is the name put into messages, as in "(tool -h shows the usage)".
    read.ok = ReadCommandLine(static_cast<int>(argv.size()), argv.data(), "tool", options, read.line, read.error);
    return read;
}

TEST(CommandLineTest, TakesOneDashOptionsAmongTheFileNames) {
    const Read read = ReadWords({"a.png", "-o", "out", "b.png", "-q"});
    ASSERT_TRUE(read.ok) << read.error;
    // The operands keep their order, with the options taken out wherever they stood.
    EXPECT_EQ(read.line.operands, (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(read.line.options["o"].as<std::string>(), "out");
    EXPECT_TRUE(read.line.options["q"].as<bool>());
    EXPECT_FALSE(read.line.help);
}

TEST(CommandLineTest, TakesHelpAndVersionAsPeopleTypeThem) {
    for (const std::string word : {"-h", "--help", "-help"}) {
        const Read read = ReadWords({word});
        EXPECT_TRUE(read.ok && read.line.help) << word;
    }
    const Read version = ReadWords({"--version"});
    EXPECT_TRUE(version.ok && version.line.version && !version.line.help);
    // The version line is the name, a space, XBM2GTB_VERSION and a newline.
    EXPECT_EQ(VersionLine("tool"), std::string("tool ") + XBM2GTB_VERSION + "\n");
}

TEST(CommandLineTest, SaysEachMistakeInOneLineAsItWasTyped) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--frob"}, "unknown option --frob"},
        {{"-frob"}, "unknown option -frob"},
        {{"a.png", "--frob=3"}, "unknown option --frob"},
        {{"a.png", "-o"}, "-o needs a value"},
        {{"-o", "x", "-o", "y"}, "-o is given more than once"},
    };
    for (const auto& [words, mistake] : cases) {
        const Read read = ReadWords(words);
        EXPECT_FALSE(read.ok) << words[0];
        EXPECT_EQ(read.error, mistake + " (tool -h shows the usage)");
    }
}

}  // namespace
