// Fuzz target for the command line: runs the converter's main on options
// taken from the fuzz input (see fuzz_input.h), with the rest of the input
// as the picture. The picture is always "pic.xbm" in the current folder, so
// the display file stays there too.
#include <fstream>
#include <iterator>

#include "fuzz_input.h"

int XbmToGtbMain(int argc, char* argv[]);

int main(int argc, char* argv[]) {
    if (argc < 2)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const FuzzInput input = DecodeFuzzInput(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    std::ofstream("pic.xbm", std::ios::binary) << input.picture;

    std::vector<std::string> args = {"xbm2gtb", "pic.xbm"};
    args.insert(args.end(), input.options.begin(), input.options.end());
    std::vector<char*> argvPointers;
    for (std::string& arg : args)
        argvPointers.push_back(&arg[0]);
    argvPointers.push_back(nullptr);
    return XbmToGtbMain(static_cast<int>(args.size()), argvPointers.data());
}
