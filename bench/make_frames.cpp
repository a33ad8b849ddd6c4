// Writes an animation of noise, for the benchmarks: WIDTH x HEIGHT, FRAMES
// frames of 40 ms, as the GIF or WebP that OUT's extension names.
// Usage: make_frames WIDTH HEIGHT FRAMES OUT
#include <cstdlib>
#include <vector>

#include <vips/vips8>

int main(int argc, char* argv[]) {
    if (argc != 5 || VIPS_INIT(argv[0]) != 0)
        return 1;
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), frames = std::atoi(argv[3]);
    vips::VImage strip = vips::VImage::gaussnoise(width, height * frames,
                                                  vips::VImage::option()->set("mean", 128.0)->set("sigma", 60.0))
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
    strip.set("page-height", height);
    strip.set("delay", std::vector<int>(static_cast<std::size_t>(frames), 40));
    strip.write_to_file(argv[4]);
    return 0;
}
