// The command lines of the tools beside the converter: one-dash options
// (-delay 500, -o out.gtb) in any order among the file names, read with
// Boost.Program_options, and a one-line message for a mistake.
#ifndef XBM2GTB_COMMAND_LINE_H
#define XBM2GTB_COMMAND_LINE_H

#include <string>
#include <vector>

#include <boost/program_options.hpp>

struct CommandLine {
    boost::program_options::variables_map options;
    std::vector<std::string> operands;  // the words that are not options, in order
    bool help = false;                  // -h or --help, which every tool takes
    bool version = false;               // --version
};

// Reads the arguments after argv[0] against `options`, -h, --help and
// --version. On a mistake returns false with "<mistake> (PROGRAM -h shows
// the usage)", an unknown option named as it was typed.
bool ReadCommandLine(int argc, char* argv[], const std::string& program,
                     const boost::program_options::options_description& options,
                     CommandLine& line, std::string& error);

// "gtbmake 1.0": what --version prints.
std::string VersionLine(const std::string& program);

// How the start of a tool's main went: go on with the run; stopped after
// the usage or the version (exit 0); or refused, the mistake said (exit 1).
enum class CommandLineOutcome { kRun, kShown, kRefused };

// Reads the command line; shows the usage (`usage`) for -h and --help,
// the version for --version, or says the mistake.
CommandLineOutcome ReadCommandLineOrStop(int argc, char* argv[], const std::string& program,
                                         const boost::program_options::options_description& options,
                                         void (*usage)(), CommandLine& line);

// The exit status a stopped start ends with.
inline int ExitStatusOf(CommandLineOutcome outcome) {
    return outcome == CommandLineOutcome::kRefused ? 1 : 0;
}

// Writes "PROGRAM: message" and a line end to standard error. Returns
// false, so that a failing step can end with `return Complain(...)`.
bool Complain(const std::string& program, const std::string& message);

#endif
