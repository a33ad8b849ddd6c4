// The least a picture run can cost: start libvips the way gtbmake does,
// decode the picture and write a display file's worth of its bytes.
// Usage: vips_floor PICTURE OUTPUT
#include <cstdio>
#include <cstdlib>

#include <vips/vips8>

int main(int argc, char* argv[]) {
    if (argc != 3)
        return 2;
    setenv("VIPSHOME", "/dev/null", 1);  // no plugin modules, as in gtbmake
    if (VIPS_INIT(argv[0]) != 0)
        return 1;
    const vips::VImage picture = vips::VImage::new_from_file(
        argv[1], vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    std::size_t size = 0;
    void* pixels = picture.write_to_memory(&size);
    std::FILE* output = std::fopen(argv[2], "wb");
    if (output == nullptr)
        return 1;
    std::fwrite(pixels, 1, size < 104 ? size : 104, output);
    std::fclose(output);
    g_free(pixels);
    vips_shutdown();
    return 0;
}
