// The help agrees everywhere: for each program, the options its usage text
// names are the ones its manual page's SYNOPSIS and OPTIONS name, and the
// ones the README's command lines name.
#include <regex>
#include <set>
#include <sstream>

#include "program_test.h"

namespace {

using Options = std::set<std::string>;

struct Program {
    std::string name;
    std::string binary;
    std::vector<std::string> helpArgs;  // xbm2gtb shows its usage for no arguments at all
};

const Program kPrograms[] = {
    {"xbm2gtb", XBM2GTB_BINARY, {}},
    {"gtbview", GTBVIEW_BINARY, {"-h"}},
    {"xbm-tidy", XBM_TIDY_BINARY, {"-h"}},
    {"gtbmake", GTBMAKE_BINARY, {"-h"}},
    {"gtbstudio", GTBSTUDIO_BINARY, {"-h"}},
};

void Collect(const std::string& text, const std::regex& pattern, Options& options) {
    for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end; ++match)
        options.insert((*match)[1].str());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The usage lines and the option table of "-h".
Options UsageOptions(const Program& program) {
    std::vector<std::string> args = {program.binary};
    args.insert(args.end(), program.helpArgs.begin(), program.helpArgs.end());
    const RunResult result = RunProgram(args);
    const std::regex option(R"((?:^|[\s\[|])-([a-z][a-z]*))");
    Options options;
    for (const std::string& line : Lines(result.out + result.err)) {
        if (line.compare(0, 5, "Usage") == 0 || line.compare(0, 3, "  -") == 0 ||
            line.find_first_not_of(' ') == line.find(program.name + " "))
            Collect(line.substr(0, line.find("   ", 3)), option, options);
    }
    return options;
}

std::string ManSection(const std::string& page, const std::string& heading) {
    const std::size_t start = page.find(".SH " + heading);
    const std::size_t end = page.find("\n.SH ", start + 1);
    return start == std::string::npos ? "" : page.substr(start, end - start);
}

// "\-word" where an option stands: not inside a name such as xbm\-tidy.
const std::regex kManOption(R"((?:^|[\s\[|"])\\-([a-z][a-z]*))");

Options SynopsisOptions(const std::string& page) {
    Options options;
    Collect(ManSection(page, "SYNOPSIS"), kManOption, options);
    return options;
}

// The first word of each item under OPTIONS.
Options DescribedOptions(const std::string& page) {
    const std::vector<std::string> lines = Lines(ManSection(page, "OPTIONS"));
    const std::regex item(R"(^\.B[IR]? \\-([a-z][a-z]*))");
    Options options;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i - 1] == ".TP" || lines[i - 1] == ".TQ")
            Collect(lines[i], item, options);
    }
    return options;
}

// The command lines in the README's code blocks that start with the name.
Options ReadmeOptions(const std::string& readme, const std::string& name) {
    const std::regex option(R"((?:^|[\s\[|])-([a-z][a-z]*))");
    Options options;
    bool inCode = false, continuing = false;
    for (const std::string& line : Lines(readme)) {
        if (line.compare(0, 3, "```") == 0) {
            inCode = !inCode;
            continuing = false;
            continue;
        }
        const bool command = inCode && line.compare(0, name.size() + 1, name + " ") == 0;
        continuing = command || (continuing && line.compare(0, 4, "    ") == 0);
        if (continuing)
            Collect(line.substr(0, line.find('#')), option, options);
    }
    return options;
}

std::string Show(const Options& options) {
    std::string shown;
    for (const std::string& option : options)
        shown += " -" + option;
    return shown;
}

TEST(DocsTest, UsageManualAndReadmeNameTheSameOptions) {
    const std::string readme = ReadFile(kSourceDir / "README.md");
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const std::string page = ReadFile(kSourceDir / "man" / (program.name + ".1"));
        const Options usage = UsageOptions(program);
        EXPECT_FALSE(usage.empty());
        EXPECT_EQ(Show(SynopsisOptions(page)), Show(usage)) << "SYNOPSIS against the usage text";
        EXPECT_EQ(Show(DescribedOptions(page)), Show(usage)) << "OPTIONS against the usage text";
        EXPECT_EQ(Show(ReadmeOptions(readme, program.name)), Show(usage)) << "README against the usage text";
    }
}

// The words of a transcript's command line: spaces split them, double
// quotes keep them together.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ' ' && !quoted)
            words.emplace_back();
        else
            words.back() += c;
    }
    return words;
}

// What the README shows gtbmake printing is what it prints, run as shown
// beside a copy of the examples.
TEST(DocsTest, ReadmeTranscriptsOfGtbmakeAreWhatItPrints) {
    const std::string readme = ReadFile(kSourceDir / "README.md");
    ScratchDir dir;
    std::filesystem::copy(kSourceDir / "examples", dir / "examples");
    std::size_t checked = 0;
    for (std::size_t at = readme.find("\n$ gtbmake "); at != std::string::npos;
         at = readme.find("\n$ gtbmake ", at + 1)) {
        const std::size_t lineEnd = readme.find('\n', at + 1);
        const std::vector<std::string> words = Words(readme.substr(at + 3, lineEnd - at - 3));
        std::size_t end = std::min(readme.find("\n$ ", lineEnd), readme.find("\n```", lineEnd));
        const std::string shown = readme.substr(lineEnd + 1, end - lineEnd);
        std::vector<std::string> args = {GTBMAKE_BINARY};
        args.insert(args.end(), words.begin() + 1, words.end());
        RunOptions options;
        options.workDir = dir.path();
        EXPECT_EQ(RunProgram(args, options).out, shown) << readme.substr(at + 1, lineEnd - at - 1);
        ++checked;
    }
    EXPECT_GE(checked, 2u);
}

// The README's animation of the bundled show is what gtbview -gif makes of
// it (make it again with the command in the test's message).
TEST(DocsTest, ReadmeAnimationIsWhatGtbviewMakes) {
    const std::string readme = ReadFile(kSourceDir / "README.md");
    EXPECT_NE(readme.find("](docs/window.gif)"), std::string::npos);
    ScratchDir dir;
    std::filesystem::copy(kSourceDir / "examples", dir / "examples");
    RunOptions options;
    options.workDir = dir.path();
    ASSERT_EQ(RunProgram({GTBVIEW_BINARY, "-gif", "window.gif", "examples/window.toml"}, options).exitStatus, 0);
    EXPECT_TRUE(ReadFile(dir / "window.gif") == ReadFile(kSourceDir / "docs/window.gif"))
        << "gtbview -gif docs/window.gif examples/window.toml, from the source folder, makes it anew";
}

TEST(DocsTest, EveryProgramButTheConverterShowsItsVersion) {
    for (const Program& program : kPrograms) {
        if (program.name == "xbm2gtb")
            continue;
        const RunResult result = RunProgram({program.binary, "-h"});
        EXPECT_EQ(result.exitStatus, 0) << program.name;
        EXPECT_NE(result.out.find("\n" + program.name + " " + XBM2GTB_VERSION "\n"), std::string::npos)
            << program.name;
    }
}

// The Debian packages of the fonts gtbmake knows, as its -fonts list names
// them, are the ones the package recommends and the set-up installs.
// The README's layout names every unit under src/, so that a newcomer
// finds each of them there.
TEST(DocsTest, ReadmeLayoutNamesEveryFolderUnderSrc) {
    const std::string readme = ReadFile(kSourceDir / "README.md");
    const std::string layout = readme.substr(readme.find("## Layout"));
    std::size_t folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kSourceDir / "src")) {
        if (!entry.is_directory())
            continue;
        ++folders;
        const std::string name = entry.path().filename().string();
        EXPECT_NE(layout.find("`src/" + name + "`"), std::string::npos) << name;
    }
    EXPECT_GT(folders, 30u);
}

TEST(DocsTest, FontPackagesAgreeEverywhere) {
    Options listed;
    for (const std::string& line : Lines(RunProgram({GTBMAKE_BINARY, "-fonts"}).out)) {
        std::istringstream words(line);
        std::string name, size, package;
        if (words >> name >> size >> package && name != "NAME")
            listed.insert(package);
    }
    ASSERT_FALSE(listed.empty());

    const std::string cmake = ReadFile(kSourceDir / "CMakeLists.txt");
    std::smatch recommends;
    ASSERT_TRUE(std::regex_search(cmake, recommends, std::regex(R"re(CPACK_DEBIAN_PACKAGE_RECOMMENDS "([^"]*)")re")));
    Options recommended;
    Collect(recommends[1].str(), std::regex("([a-z0-9-]+)"), recommended);
    EXPECT_EQ(Show(recommended), Show(listed)) << "the package's Recommends";

    const std::string installDeps = ReadFile(kSourceDir / "scripts/install-deps");
    for (const std::string& package : listed)
        EXPECT_TRUE(std::regex_search(installDeps, std::regex("[ (]" + package + "[ )\n]")))
            << package << " is not installed by scripts/install-deps";
}

}  // namespace
