#include "command_line/command_line.h"

#include <iostream>

#include "terminal_escape/terminal_escape.h"
#include "version.h"

namespace po = boost::program_options;

namespace {

// The library names options with two dashes; these programs spell them with one.
std::string OneDash(std::string name) {
    name.erase(0, name.find_first_not_of('-'));
    return "-" + name;
}

// The word an unknown option was typed as, dashes and all.
std::string AsTyped(const std::string& name, int argc, char* argv[]) {
    std::string bare = name.substr(name.find_first_not_of('-'));
    bare = bare.substr(0, bare.find('='));
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const std::size_t start = word.find_first_not_of('-');
        if (start != 0 && start != std::string::npos && word.substr(start, word.find('=') - start) == bare)
            return word.substr(0, word.find('='));
    }
    return OneDash(bare);
}

std::string Mistake(const po::error& error, int argc, char* argv[]) {
    if (const auto* unknown = dynamic_cast<const po::unknown_option*>(&error))
        return "unknown option " + AsTyped(unknown->get_option_name(), argc, argv);
    if (const auto* syntax = dynamic_cast<const po::invalid_command_line_syntax*>(&error)) {
        if (syntax->kind() == po::invalid_command_line_syntax::missing_parameter)
            return OneDash(syntax->get_option_name()) + " needs a value";
    }
    if (const auto* repeated = dynamic_cast<const po::multiple_occurrences*>(&error))
        return OneDash(repeated->get_option_name()) + " is given more than once";
    return error.what();
}

}  // namespace

bool ReadCommandLine(int argc, char* argv[], const std::string& program,
                     const po::options_description& options, CommandLine& line, std::string& error) {
    po::options_description all;
    bool help = false;
    all.add(options).add_options()("operand", po::value<std::vector<std::string>>(&line.operands))(
        "h", po::bool_switch(&line.help))("help", po::bool_switch(&help))("version", po::bool_switch(&line.version));
    po::positional_options_description operands;
    operands.add("operand", -1);
    namespace style = po::command_line_style;
    // Short-option parsing is on only so that an unknown "-x" is an error
    // rather than a file name; every option is a long one written with one dash.
    const int oneDashStyle = style::allow_long | style::long_allow_next |
                             style::long_allow_adjacent | style::allow_long_disguise |
                             style::allow_short | style::allow_dash_for_short |
                             style::short_allow_next;
    try {
        po::store(po::command_line_parser(argc, argv)
                      .options(all)
                      .positional(operands)
                      .style(oneDashStyle)
                      .run(),
                  line.options);
        po::notify(line.options);
    } catch (const po::error& mistake) {
        error = Mistake(mistake, argc, argv) + " (" + program + " -h shows the usage)";
        return false;
    }
    line.help = line.help || help;
    return true;
}

std::string VersionLine(const std::string& program) {
    return program + " " + XBM2GTB_VERSION + "\n";
}

CommandLineOutcome ReadCommandLineOrStop(int argc, char* argv[], const std::string& program,
                                         const po::options_description& options, void (*usage)(),
                                         CommandLine& line) {
    std::string error;
    if (!ReadCommandLine(argc, argv, program, options, line, error))
        return Complain(program, error), CommandLineOutcome::kRefused;
    if (line.help)
        return usage(), CommandLineOutcome::kShown;
    if (line.version)
        return std::cout << VersionLine(program) << std::flush, CommandLineOutcome::kShown;
    return CommandLineOutcome::kRun;
}

bool Complain(const std::string& program, const std::string& message) {
    // A message may quote a file's name or a show's values, which on a
    // terminal must not move the cursor or clear the screen.
    const std::size_t kLongest = 4096;
    std::cerr << program << ": " << (StandardErrorIsATerminal() ? EscapedForTerminal(message, kLongest, false) : message)
              << "\n";
    return false;
}
