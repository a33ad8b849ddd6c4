// The command lines of the tools beside the converter: one-dash options
// (-delay 500, -o out.gtb) in any order among the file names, read with
// Boost.Program_options, and a one-line message for a mistake.
#ifndef XBM2GTB_COMMAND_LINE_H
#define XBM2GTB_COMMAND_LINE_H

#include <optional>
#include <string>
#include <vector>

#include <boost/program_options.hpp>

struct CommandLine {
    boost::program_options::variables_map options;
    std::vector<std::string> operands;  // the words that are not options, in order
    bool help = false;                  // -h, which every tool takes
};

// Reads the arguments after argv[0] against `options` and -h. On a mistake
// returns false with "<mistake> (PROGRAM -h shows the usage)".
bool ReadCommandLine(int argc, char* argv[], const std::string& program,
                     const boost::program_options::options_description& options,
                     CommandLine& line, std::string& error);

// The start of a tool's main: reads the command line, and either ends the
// run (the status to exit with: 1 after saying the mistake, 0 after
// showing the usage for -h) or leaves it to go on (no status).
std::optional<int> ReadCommandLineOrStop(int argc, char* argv[], const std::string& program,
                                         const boost::program_options::options_description& options,
                                         void (*usage)(), CommandLine& line);

// Writes "PROGRAM: message" and a line end to standard error. Returns
// false, so that a failing step can end with `return Complain(...)`.
bool Complain(const std::string& program, const std::string& message);

#endif
