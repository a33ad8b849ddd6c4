// The process floor: a dynamically linked C++ program that only opens the
// picture and reads it into a string. No converter can start and read
// faster than this without changing how it is linked.
#include <fstream>
#include <sstream>

int main(int argc, char* argv[]) {
    if (argc < 2)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str().empty() ? 1 : 0;
}
