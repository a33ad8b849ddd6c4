// The command-line fuzz targets' input: one byte giving the number of
// options (mod 8), that many options each ending in a NUL byte, then the
// picture (XBM text for the converter, any picture for gtbmake).
#ifndef XBM2GTB_FUZZ_FUZZ_INPUT_H
#define XBM2GTB_FUZZ_FUZZ_INPUT_H

#include <string>
#include <vector>

struct FuzzInput {
    std::vector<std::string> options;
    std::string picture;
};

inline FuzzInput DecodeFuzzInput(const std::string& input) {
    FuzzInput decoded;
    if (input.empty())
        return decoded;
    const unsigned count = static_cast<unsigned char>(input[0]) % 8;
    std::size_t at = 1;
    for (unsigned i = 0; i < count && at < input.size(); ++i) {
        const std::size_t end = input.find('\0', at);
        decoded.options.push_back(input.substr(at, end - at));
        at = end == std::string::npos ? input.size() : end + 1;
    }
    decoded.picture = input.substr(at);
    return decoded;
}

// For gtbmake's target: whether the picture is left off the command line.
inline bool GtbmakeLeavesThePictureOff(const std::string& input) {
    return !input.empty() && (static_cast<unsigned char>(input[0]) & 8) != 0;
}

#endif
