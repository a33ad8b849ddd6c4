// Fuzz target for gtbmake's options: runs gtbmake's main on options taken
// from the fuzz input (see fuzz_input.h), with the rest of the input as the
// picture "pic" in the current folder. The count byte's bit 3 leaves the
// picture off the command line, for runs of -text, -show or -fonts.
#include <fstream>
#include <iterator>

#include "fuzz_input.h"

int GtbmakeMain(int argc, char* argv[]);

int main(int argc, char* argv[]) {
    if (argc < 2)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const FuzzInput input = DecodeFuzzInput(bytes);
    std::ofstream("pic", std::ios::binary) << input.picture;

    std::vector<std::string> args = {"gtbmake"};
    args.insert(args.end(), input.options.begin(), input.options.end());
    if (!GtbmakeLeavesThePictureOff(bytes))
        args.push_back("pic");
    std::vector<char*> argvPointers;
    for (std::string& arg : args)
        argvPointers.push_back(&arg[0]);
    argvPointers.push_back(nullptr);
    return GtbmakeMain(static_cast<int>(args.size()), argvPointers.data());
}
