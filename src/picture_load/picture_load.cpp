#include "picture_load/picture_load.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <numeric>

#include <gmodule.h>

#include <vips/vips8>

#include "file_io/file_io.h"

using vips::VImage;

namespace {

const char kFormats[] = "PNG, JPEG, GIF, WebP, TIFF, PNM, SVG or BMP";

// The loaders of the formats read here: fuzzed ones, and netpbm's and
// SVG's, which libvips counts as untrusted but which take plain formats.
// BMP goes through ImageMagick, only for files that begin as BMPs do.
const char* const kAllowedLoaders[] = {
    "VipsForeignLoadPng",  "VipsForeignLoadJpeg", "VipsForeignLoadNsgif",
    "VipsForeignLoadWebp", "VipsForeignLoadTiff", "VipsForeignLoadPpm",
    "VipsForeignLoadSvg",
};
const char kBmpLoader[] = "VipsForeignLoadMagick";

enum class Format { kGif, kWebp, kJpeg, kSvg, kBmp, kPlainPbm, kOther };

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

Format FormatOf(const std::string& loader) {
    if (StartsWith(loader, "VipsForeignLoadNsgif"))
        return Format::kGif;
    if (StartsWith(loader, "VipsForeignLoadWebp"))
        return Format::kWebp;
    if (StartsWith(loader, "VipsForeignLoadJpeg"))
        return Format::kJpeg;
    if (StartsWith(loader, "VipsForeignLoadSvg"))
        return Format::kSvg;
    return Format::kOther;
}

// libvips explains itself in warnings meant for developers; the user gets
// one line from this program instead.
void Silence(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

class LoadFailure {
public:
    explicit LoadFailure(std::string message) : message(std::move(message)) {}
    std::string message;
};

// Reads the file's first bytes, which also tells a file that cannot be
// opened or read in the system's own words.
std::string Signature(const std::string& path) {
    std::string bytes, error;
    if (!ReadRegularFile(path, bytes, error, 2))
        throw LoadFailure(error);
    return bytes;
}

// Which loader would take the file, if it is one of ours.
Format ChooseFormat(const std::string& path) {
    const std::string signature = Signature(path);
    if (signature == "BM")
        return Format::kBmp;
    if (signature == "P1")
        return Format::kPlainPbm;
    const char* loader = vips_foreign_find_load(path.c_str());
    vips_error_clear();
    const std::string name = loader != nullptr ? loader : "";
    for (const char* allowed : kAllowedLoaders) {
        if (StartsWith(name, allowed))
            return FormatOf(name);
    }
    throw LoadFailure(path + " is not a picture gtbmake reads (" + kFormats + ")");
}

vips::VOption* BaseOptions() {
    return VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
}

// The size a frame has once turned the way its EXIF orientation says.
void OrientedSize(const VImage& image, int& width, int& height) {
    width = image.width();
    height = vips_image_get_page_height(image.get_image());
    if (image.get_typeof("orientation") != 0 && image.get_int("orientation") >= 5)
        std::swap(width, height);
}

// JPEG decoders shrink by 2, 4 or 8 while decoding, far faster than
// decoding whole. The shrink stops while at least 8 x 8 decoded pixels
// remain for every display pixel, so the area average in linear light
// still does the real work.
int JpegShrink(int width, int height, const Placement& placement) {
    for (int shrink : {8, 4, 2}) {
        if (width / shrink >= 8 * placement.width && height / shrink >= 8 * placement.height)
            return shrink;
    }
    return 1;
}

void CheckSize(const std::string& path, std::uint64_t width, std::uint64_t height,
               std::uint64_t pages) {
    if (width * height > kMaxFramePixels)
        throw LoadFailure(path + ": the picture is " + std::to_string(width) + " x " +
                          std::to_string(height) +
                          " pixels, over the limit of 100 million pixels a frame");
    if (width * height * pages > kMaxAnimationPixels)
        throw LoadFailure(path + ": the animation's " + std::to_string(pages) +
                          " frames hold over 400 million pixels, the limit");
}

void LoadBmpModule() {
    static GModule* const module = g_module_open(XBM2GTB_VIPS_MODULE_DIR "/vips-magick.so",
                                                 G_MODULE_BIND_LAZY);
    if (module == nullptr)
        throw LoadFailure("can't read BMP pictures: libvips's ImageMagick module is missing");
    vips_operation_block_set(kBmpLoader, FALSE);
}

// A BMP's size stands in its header, as two 32-bit numbers at offset 18;
// ImageMagick would allocate for it before looking further.
void CheckBmpSize(const std::string& path, const std::string& bytes) {
    if (bytes.size() < 26)
        throw LoadFailure(path + ": the picture is damaged or cut short");
    auto number = [&](std::size_t at) {
        std::int64_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value * 256 + static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return value >= 0x80000000 ? 0x100000000 - value : value;  // height may be negative
    };
    CheckSize(path, static_cast<std::uint64_t>(number(18)), static_cast<std::uint64_t>(number(22)), 1);
}

// libvips reads the bits of a plain PBM only when whitespace stands
// between them, which netpbm does not ask for: "0110" is four pixels. So
// the bits are given spaces before libvips reads them.
std::string SpacedPlainPbm(const std::string& text) {
    std::string spaced;
    spaced.reserve(2 * text.size());
    std::size_t at = 0;
    auto skipComment = [&] {
        while (at < text.size() && text[at] != '\n')
            ++at;
    };
    for (int field = 0; field < 3; ++field) {  // "P1", the width, the height
        for (; at < text.size() && (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '#'); ++at)
            if (text[at] == '#')
                skipComment();
        for (; at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])); ++at)
            spaced += text[at];
        spaced += field < 2 ? ' ' : '\n';
    }
    for (; at < text.size(); ++at) {
        if (text[at] == '#')
            skipComment();
        else if (!std::isspace(static_cast<unsigned char>(text[at])))
            spaced += {text[at], ' '};
    }
    return spaced;
}

VImage LoadPlainPbm(const std::string& path) {
    std::string text, error;
    // At most a few bytes a pixel for the largest picture taken.
    if (!ReadRegularFile(path, text, error, 4 * kMaxFramePixels))
        throw LoadFailure(error);
    const std::string spaced = SpacedPlainPbm(text);
    const VImage image = VImage::new_from_source(
        vips::VSource::new_from_memory(spaced.data(), spaced.size()), "", BaseOptions());
    CheckSize(path, static_cast<std::uint64_t>(image.width()),
              static_cast<std::uint64_t>(image.height()), 1);
    return image.copy_memory();  // while the spaced text is still there
}

struct Source {
    VImage image;      // all frames one above the other, turned upright
    int width = 0;     // of one frame, before any shrinking on load
    int height = 0;
    int pages = 1;
    Format format = Format::kOther;
};

// An SVG is drawn at the size it will have on the display (covering it in
// both directions), not drawn large and shrunk. libvips takes scales down
// to 1/1000; below that the drawing's resolution makes up the rest.
vips::VOption* SvgScale(vips::VOption* options, const Source& source, const Placement& placement) {
    const double kSmallestScale = 0.001;
    const double kNaturalDpi = 72;
    const double scale = std::max(static_cast<double>(placement.width) / source.width,
                                  static_cast<double>(placement.height) / source.height);
    if (scale >= kSmallestScale)
        return options->set("scale", scale);
    return options->set("scale", kSmallestScale)
        ->set("dpi", std::max(kSmallestScale, kNaturalDpi * scale / kSmallestScale));
}

Source Open(const std::string& path, FitMode fit, bool sample) {
    Source source;
    source.format = ChooseFormat(path);
    if (source.format == Format::kBmp) {
        LoadBmpModule();
        std::string bytes, error;
        if (!ReadRegularFile(path, bytes, error))
            throw LoadFailure(error);
        CheckBmpSize(path, bytes);
        source.image = VImage::new_from_buffer(bytes, "", BaseOptions()).copy_memory();
    } else if (source.format == Format::kPlainPbm) {
        source.image = LoadPlainPbm(path);
    } else {
        vips::VOption* options = BaseOptions();
        if (source.format == Format::kGif || source.format == Format::kWebp)
            options->set("n", -1);
        source.image = VImage::new_from_file(path.c_str(), options);
    }
    source.pages = source.image.height() / vips_image_get_page_height(source.image.get_image());
    OrientedSize(source.image, source.width, source.height);
    if (source.format != Format::kSvg)
        CheckSize(path, static_cast<std::uint64_t>(source.width),
                  static_cast<std::uint64_t>(source.height), static_cast<std::uint64_t>(source.pages));

    // Reopen JPEGs and SVGs at about the size they will have on the display.
    const Placement placement = PlaceOnDisplay(source.width, source.height, fit);
    if (source.format == Format::kJpeg && !sample) {
        const int shrink = JpegShrink(source.width, source.height, placement);
        if (shrink > 1)
            source.image = VImage::new_from_file(path.c_str(), BaseOptions()->set("shrink", shrink));
    } else if (source.format == Format::kSvg) {
        source.image = VImage::new_from_file(path.c_str(), SvgScale(BaseOptions(), source, placement));
    }
    // Whatever the loader made of the options, nothing larger than the
    // limit is decoded.
    CheckSize(path, static_cast<std::uint64_t>(source.image.width()),
              static_cast<std::uint64_t>(source.image.height() / source.pages),
              static_cast<std::uint64_t>(source.pages));
    if (source.pages == 1)
        source.image = source.image.autorot();
    return source;
}

// The alpha value of a fully opaque pixel, as libvips scales alpha.
double OpaqueAlpha(VipsInterpretation interpretation) {
    switch (interpretation) {
        case VIPS_INTERPRETATION_GREY16:
        case VIPS_INTERPRETATION_RGB16: return 65535.0;
        case VIPS_INTERPRETATION_scRGB: return 1.0;
        default: return 255.0;
    }
}

// How lit each pixel should be: dark is lit (light with `inverse`), in
// linear light, and a transparent pixel is never lit.
VImage InkOf(VImage image, bool inverse) {
    VImage coverage;
    const bool hasAlpha = image.has_alpha();
    if (hasAlpha) {
        const double opaque = OpaqueAlpha(image.interpretation());
        coverage = image[image.bands() - 1].cast(VIPS_FORMAT_FLOAT) / opaque;
        image = image.extract_band(0, VImage::option()->set("n", image.bands() - 1));
    }
    const VImage linear = image.colourspace(VIPS_INTERPRETATION_scRGB);
    VImage luminance = linear.recomb(VImage::new_matrixv(3, 1, 0.2126, 0.7152, 0.0722));
    luminance = (luminance < 0.0).ifthenelse(std::vector<double>{0.0}, luminance);
    luminance = (luminance > 1.0).ifthenelse(std::vector<double>{1.0}, luminance);
    VImage ink = inverse ? luminance : 1.0 - luminance;
    return hasAlpha ? ink * coverage : ink;
}

// Scales one axis to `size`. The area average is exact for any ratio:
// each pixel is repeated `up` times, then runs of `down` are averaged.
// A large shrink first averages whole blocks, leaving 8 to 16 source
// pixels for each one that is made.
VImage ScaleAxis(VImage image, int size, bool across, bool sample) {
    const int from = across ? image.width() : image.height();
    if (from == size)
        return image;
    if (sample) {
        const double scale = static_cast<double>(size) / from;
        return image.resize(across ? scale : 1.0, VImage::option()
                                                       ->set("vscale", across ? 1.0 : scale)
                                                       ->set("kernel", VIPS_KERNEL_NEAREST));
    }
    if (from > 16 * size) {
        const int block = from / (8 * size);
        image = across ? image.shrinkh(block) : image.shrinkv(block);
    }
    const int current = across ? image.width() : image.height();
    const int common = std::gcd(current, size);
    const int up = size / common;
    const int down = current / common;
    if (up > 1)
        image = image.zoom(across ? up : 1, across ? 1 : up);
    if (down > 1)
        image = across ? image.shrinkh(down) : image.shrinkv(down);
    return image;
}

GreyFrame FitFrame(const VImage& ink, const Placement& placement, bool sample) {
    VImage fitted = ScaleAxis(ink, placement.width, true, sample);
    fitted = ScaleAxis(fitted, placement.height, false, sample);
    fitted = fitted.embed(placement.left, placement.top, kDisplayWidth, kDisplayHeight)
                 .cast(VIPS_FORMAT_FLOAT);
    GreyFrame frame;
    std::size_t size = 0;
    float* values = static_cast<float*>(fitted.write_to_memory(&size));
    frame.ink.assign(values, values + kDisplayPixels);
    g_free(values);
    frame.picture.resize(kDisplayPixels);
    for (int row = 0; row < kDisplayHeight; ++row)
        for (int column = 0; column < kDisplayWidth; ++column)
            frame.picture[PixelIndex(row, column)] = placement.Shows(row, column);
    return frame;
}

std::vector<int> Delays(const Source& source) {
    std::vector<int> delays(static_cast<std::size_t>(source.pages), 0);
    if (source.pages > 1 && source.image.get_typeof("delay") != 0)
        delays = source.image.get_array_int("delay");
    delays.resize(static_cast<std::size_t>(source.pages), 0);
    for (int& delay : delays) {
        if (source.format == Format::kGif && delay <= 10)
            delay = 100;
        delay = std::max(delay, 0);
    }
    return delays;
}

// libvips decodes on worker threads, and a sequential decoder sits behind
// a cache of lines that several threads may wait on. When the thread that
// decodes a line meets the end of a cut file, one waiting on the same line
// only warns, and the result can come back as if whole, with the missing
// pixels dark. The decoder's error is always in libvips's error buffer,
// though, so that is what says whether the picture was whole.
void ThrowIfADecoderFailed() {
    if (vips_error_buffer()[0] != '\0')
        throw vips::VError(vips_error_buffer());
}

// A GIF without frames often also ends early, and the strict reading
// reports only that; a lenient one tells the real cause.
bool HasNoFrames(const std::string& path) {
    vips_error_clear();
    try {
        VImage::new_from_file(path.c_str(), VImage::option()->set("n", -1));
    } catch (const vips::VError& error) {
        return std::strstr(error.what(), "no frames") != nullptr;
    }
    return false;
}

}  // namespace

bool StartPictureLoading(const char* programPath) {
    // libvips loads every plugin module it finds under its prefix at start,
    // PDF, OpenSlide and HEIF among them, which takes longer than a whole
    // small conversion. A prefix that cannot hold modules keeps them out;
    // the one needed for BMP is loaded when a BMP comes.
    setenv("VIPSHOME", "/dev/null", 1);
    if (VIPS_INIT(programPath) != 0)
        return false;
    g_log_set_default_handler(Silence, nullptr);
    g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                      Silence, nullptr);
    vips_cache_set_max(0);  // one picture per run: nothing to reuse
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const char* loader : kAllowedLoaders)
        vips_operation_block_set(loader, FALSE);
    return true;
}

bool LoadPicture(const std::string& path, const LoadOptions& options, LoadedPicture& picture,
                 std::string& error) {
    const char* stage = "can't be read";
    try {
        const Source source = Open(path, options.fit, options.sample);
        stage = "is damaged or cut short";
        vips_error_clear();
        const Placement placement = PlaceOnDisplay(source.width, source.height, options.fit);
        const VImage ink = InkOf(source.image, options.inverse);
        const int pageHeight = ink.height() / source.pages;
        const std::vector<int> delays = Delays(source);
        picture.frames.clear();
        for (int page = 0; page < source.pages; ++page) {
            const VImage frame =
                source.pages == 1 ? ink : ink.extract_area(0, page * pageHeight, ink.width(), pageHeight);
            picture.frames.push_back(FitFrame(frame, placement, options.sample));
            picture.frames.back().delay = static_cast<std::uint64_t>(delays[static_cast<std::size_t>(page)]);
        }
        ThrowIfADecoderFailed();
        picture.animated = source.pages > 1;
        return true;
    } catch (const LoadFailure& failure) {
        error = failure.message;
    } catch (const vips::VError&) {
        error = path + (HasNoFrames(path) ? ": the picture has no frames"
                                          : std::string(": the picture ") + stage);
    }
    vips_error_clear();
    return false;
}
