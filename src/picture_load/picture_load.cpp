#include "picture_load/picture_load.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <vips/vips8>

#include "file_io/file_io.h"
#include "picture_format/picture_format.h"
#include "xbm_mend/xbm_picture.h"

using vips::VImage;

namespace {

// The loaders of the formats read here; every other one is blocked, so
// that nothing but these ever decodes a file.
const char* const kAllowedLoaders[] = {
    "VipsForeignLoadPng",  "VipsForeignLoadJpeg", "VipsForeignLoadNsgif",
    "VipsForeignLoadWebp", "VipsForeignLoadTiff", "VipsForeignLoadPpm",
    "VipsForeignLoadSvg",
};

class LoadFailure {
public:
    explicit LoadFailure(std::string message) : message(std::move(message)) {}
    std::string message;
};

// libvips explains itself in warnings meant for developers; the user gets
// one line from this program instead.
void Silence(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

std::string ReadBytes(const std::string& path, std::size_t limit) {
    std::string bytes, error;
    if (!ReadRegularFile(path, bytes, error, limit))
        throw LoadFailure(error);
    return bytes;
}

void Check(bool ok, const std::string& error) {
    if (!ok)
        throw LoadFailure(error);
}

// Every load reads the file once, top to bottom, and fails at a cut: no
// decoder keeps a whole animation in memory or on disk.
vips::VOption* LoadOptions() {
    return VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED)->set("access", VIPS_ACCESS_SEQUENTIAL);
}

// A part of each frame, in the pixels the file stores.
struct Crop {
    int left = 0;
    int top = 0;
    int width = 0;  // 0: the whole frame
    int height = 0;
};

struct Source {
    VImage image;     // all frames one above the other, as stored
    Crop crop;        // the part of each frame that is shown
    int width = 0;    // of that part, turned upright, before any shrinking on load
    int height = 0;
    int pages = 1;
    int orientation = 1;  // EXIF: 1 is upright, 5 to 8 turn it a quarter
    PictureFormat format = PictureFormat::kUnknown;
    bool oneBit = false;
};

int PageHeight(const VImage& image) {
    return vips_image_get_page_height(image.get_image());
}

void Describe(Source& source) {
    source.pages = source.image.height() / PageHeight(source.image);
    source.orientation = source.image.get_typeof("orientation") != 0 ? source.image.get_int("orientation") : 1;
    source.width = source.crop.width > 0 ? source.crop.width : source.image.width();
    source.height = source.crop.height > 0 ? source.crop.height : PageHeight(source.image);
    if (source.orientation >= 5)
        std::swap(source.width, source.height);
}

void CheckDecodedSize(const std::string& path, const Source& source) {
    std::string error;
    Check(CheckSize(path, static_cast<std::uint64_t>(source.image.width()),
                    static_cast<std::uint64_t>(PageHeight(source.image)),
                    static_cast<std::uint64_t>(source.pages), error),
          error);
}

// JPEG decoders shrink by 2, 4 or 8 while decoding, far faster than
// decoding whole. The shrink stops while at least 8 x 8 decoded pixels
// remain for every display pixel, so the area average in linear light
// still does the real work.
int JpegShrink(const Source& source, const Placement& placement) {
    for (int shrink : {8, 4, 2}) {
        if (source.width / shrink >= 8 * placement.width && source.height / shrink >= 8 * placement.height)
            return shrink;
    }
    return 1;
}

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

// BMP goes through GdkPixbuf's decoder, fed from the file in pieces. The
// header is checked first, and no more of the file is read than its
// pixels can take: a huge sparse file behind a small picture is never read.
VImage OpenBmp(const std::string& path) {
    BmpHeader header;
    std::string error;
    Check(ReadBmpHeader(path, ReadBytes(path, kBmpHeaderBytes), header, error), error);
    GError* trouble = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", &trouble);
    if (loader == nullptr) {
        g_clear_error(&trouble);
        throw LoadFailure("can't read BMP pictures: GdkPixbuf's BMP loader is missing");
    }
    bool fed = true;
    const auto feed = [&](const char* bytes, std::size_t size) {
        fed = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes), size, &trouble);
        return fed;
    };
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(header.dataEnd, kNoLimit));
    if (!ReadRegularFileInPieces(path, end, feed, error)) {
        gdk_pixbuf_loader_close(loader, nullptr);
        g_object_unref(loader);
        throw LoadFailure(error);
    }
    const bool whole = fed && gdk_pixbuf_loader_close(loader, &trouble);
    GdkPixbuf* pixbuf = whole ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (!whole || pixbuf == nullptr) {
        if (!fed)
            gdk_pixbuf_loader_close(loader, nullptr);
        g_clear_error(&trouble);
        g_object_unref(loader);
        throw LoadFailure(Damaged(path));
    }
    // Its rows are padded to 4 bytes; libvips takes them packed.
    const std::size_t width = static_cast<std::size_t>(gdk_pixbuf_get_width(pixbuf));
    const std::size_t height = static_cast<std::size_t>(gdk_pixbuf_get_height(pixbuf));
    const int bands = gdk_pixbuf_get_n_channels(pixbuf);
    const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const std::size_t rowBytes = width * static_cast<std::size_t>(bands);
    auto* packed = static_cast<unsigned char*>(g_malloc(rowBytes * height));
    const guchar* rows = gdk_pixbuf_read_pixels(pixbuf);
    for (std::size_t row = 0; row < height; ++row)
        std::memcpy(packed + rowBytes * row, rows + stride * row, rowBytes);
    g_object_unref(loader);
    return VImage::new_from_memory_steal(packed, rowBytes * height, static_cast<int>(width),
                                        static_cast<int>(height), bands, VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

VImage OpenPnm(const std::string& path, const std::string& firstBytes, bool& oneBit) {
    PnmHeader header;
    std::string error;
    Check(ReadPnmHeader(path, firstBytes, header, error), error);
    oneBit = header.kind == '1' || header.kind == '4';
    if (header.kind != '1')
        return VImage::ppmload(path.c_str(), LoadOptions());
    // At most a few bytes a pixel for the largest picture taken.
    const std::string text = ReadBytes(path, 4 * kMaxFramePixels);
    std::string spaced;
    Check(SpacePlainPbm(path, text, header, spaced, error), error);
    return VImage::ppmload_source(vips::VSource::new_from_memory(spaced.data(), spaced.size()),
                                  VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED))
        .copy_memory();  // while the spaced text is still there
}

// An XBM's set bits are its foreground, drawn black on white.
VImage OpenXbm(const std::string& path) {
    // Six characters a number of eight pixels, with room to spare.
    const std::string text = ReadBytes(path, kMaxFramePixels + kSignatureBytes);
    XbmPicture picture;
    std::string error;
    Check(ReadXbmPicture(text, path, kMaxFramePixels, picture, error), error);
    for (unsigned char& pixel : picture.pixels)
        pixel = pixel != 0 ? 0 : 255;
    return VImage::new_from_memory(picture.pixels.data(), picture.pixels.size(), static_cast<int>(picture.width),
                                   static_cast<int>(picture.height), 1, VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W))
        .copy_memory();
}

// A GIF's frames are counted from its blocks first: too many are refused
// before any is decoded, and a file cut before its end is damaged, though
// the decoder would show the frames it has.
GifLayout CheckGif(const std::string& path) {
    // libvips's GIF decoder stops at this many frames, with only a warning.
    const std::uint64_t kMostGifFrames = 4097;
    GifLayout layout;
    std::string error;
    Check(ReadGifLayout(path, ReadBytes(path, kNoLimit), layout, error), error);
    if (layout.frames == 0)
        throw LoadFailure(path + ": the picture has no frames");
    if (layout.frames > kMostGifFrames)
        throw LoadFailure(path + ": the GIF has " + std::to_string(layout.frames) +
                          " frames; its decoder reads at most " + std::to_string(kMostGifFrames));
    return layout;
}

Source Open(const std::string& path, PictureFormat format, const GeometryOptions& options) {
    Source source;
    source.format = format;
    GifLayout gif;
    switch (format) {
        case PictureFormat::kPng: source.image = VImage::pngload(path.c_str(), LoadOptions()); break;
        case PictureFormat::kJpeg: source.image = VImage::jpegload(path.c_str(), LoadOptions()); break;
        case PictureFormat::kTiff: source.image = VImage::tiffload(path.c_str(), LoadOptions()); break;
        case PictureFormat::kSvg: source.image = VImage::svgload(path.c_str(), LoadOptions()); break;
        case PictureFormat::kGif:
            gif = CheckGif(path);
            source.image = VImage::gifload(path.c_str(), LoadOptions()->set("n", -1));
            break;
        case PictureFormat::kWebp:
            source.image = VImage::webpload(path.c_str(), LoadOptions()->set("n", -1));
            break;
        case PictureFormat::kPnm:
            source.image = OpenPnm(path, ReadBytes(path, kSignatureBytes), source.oneBit);
            break;
        case PictureFormat::kBmp: source.image = OpenBmp(path); break;
        case PictureFormat::kXbm:
            source.image = OpenXbm(path);
            source.oneBit = true;
            break;
        default:
            throw LoadFailure(path + " is not a picture gtbmake reads (" + kPictureFormatNames + ")");
    }
    Describe(source);
    if (format == PictureFormat::kGif && static_cast<std::uint64_t>(source.pages) < gif.frames)
        throw LoadFailure(Damaged(path));
    if (format != PictureFormat::kSvg)
        CheckDecodedSize(path, source);

    // Reopen JPEGs and SVGs at about the size they will have on the display
    // (not when trimming, which finds its box in the file's own pixels).
    const Placement placement = PlaceOnDisplay(source.width, source.height, options.fit, options.gravity);
    if (format == PictureFormat::kJpeg && !options.sample && !options.trim) {
        const int shrink = JpegShrink(source, placement);
        if (shrink > 1)
            source.image = VImage::jpegload(path.c_str(), LoadOptions()->set("shrink", shrink));
    } else if (format == PictureFormat::kSvg && !options.trim) {
        source.image = VImage::svgload(path.c_str(), SvgScale(LoadOptions(), source, placement));
    }
    // Whatever the loader made of the options, nothing larger than the
    // limit is decoded.
    CheckDecodedSize(path, source);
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

// How much light each pixel gives, in linear light, times how much of it
// the picture covers (its alpha); and, for a picture with transparency,
// that coverage as a second band. Averaged over an area, the two still
// give its light and coverage.
VImage LightAndCover(VImage image) {
    VImage cover;
    const bool hasAlpha = image.has_alpha();
    if (hasAlpha) {
        cover = image[image.bands() - 1].cast(VIPS_FORMAT_FLOAT) / OpaqueAlpha(image.interpretation());
        image = image.extract_band(0, VImage::option()->set("n", image.bands() - 1));
    }
    const VImage linear = image.colourspace(VIPS_INTERPRETATION_scRGB);
    VImage light = linear.recomb(VImage::new_matrixv(3, 1, 0.2126, 0.7152, 0.0722));
    light = (light < 0.0).ifthenelse(std::vector<double>{0.0}, light);
    light = (light > 1.0).ifthenelse(std::vector<double>{1.0}, light);
    return hasAlpha ? (light * cover).bandjoin(cover) : light;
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

// One frame, as stored, scaled to its place and only then turned upright:
// the turn then moves a few hundred values, and the decoder reads the file
// once, in its own order.
GreyFrame FitFrame(const VImage& frame, const Placement& placement, int orientation, bool sample) {
    const bool quarterTurn = orientation >= 5;
    VImage fitted = ScaleAxis(frame, quarterTurn ? placement.height : placement.width, true, sample);
    fitted = ScaleAxis(fitted, quarterTurn ? placement.width : placement.height, false, sample);
    fitted = fitted.cast(VIPS_FORMAT_FLOAT).copy_memory();
    if (orientation != 1)
        fitted = fitted.autorot();
    fitted = fitted.embed(placement.left, placement.top, kDisplayWidth, kDisplayHeight);
    std::size_t size = 0;
    float* values = static_cast<float*>(fitted.write_to_memory(&size));
    const bool hasCover = fitted.bands() == 2;
    GreyFrame grey;
    grey.light.resize(kDisplayPixels);
    grey.cover.assign(kDisplayPixels, 1.0f);
    grey.picture.resize(kDisplayPixels);
    for (int row = 0; row < kDisplayHeight; ++row) {
        for (int column = 0; column < kDisplayWidth; ++column) {
            const std::size_t at = PixelIndex(row, column);
            grey.picture[at] = placement.Shows(row, column);
            grey.light[at] = values[at * (hasCover ? 2 : 1)];
            grey.cover[at] = grey.picture[at] ? (hasCover ? values[at * 2 + 1] : 1.0f) : 0.0f;
        }
    }
    g_free(values);
    return grey;
}

std::vector<std::uint64_t> Delays(const Source& source) {
    std::vector<int> delays(static_cast<std::size_t>(source.pages), 0);
    if (source.pages > 1 && source.image.get_typeof("delay") != 0)
        delays = source.image.get_array_int("delay");
    delays.resize(static_cast<std::size_t>(source.pages), 0);
    std::vector<std::uint64_t> milliseconds;
    for (int delay : delays) {
        if (source.format == PictureFormat::kGif && delay <= 10)
            delay = 100;
        milliseconds.push_back(static_cast<std::uint64_t>(std::max(delay, 0)));
    }
    return milliseconds;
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

// The colour of the picture's top-left corner, which -trim takes for its
// border; transparent when its alpha is under half.
struct Corner {
    std::vector<double> colour;
    bool transparent = false;
};

Corner CornerOf(const VImage& image) {
    Corner corner;
    corner.colour = image.getpoint(0, 0);
    corner.transparent = image.has_alpha() && corner.colour.back() < 0.5 * OpaqueAlpha(image.interpretation());
    return corner;
}

// The first and last places where a projection (a sum along one axis) is
// not zero; false when it is zero everywhere.
bool Extent(const VImage& projection, int& first, int& last) {
    std::size_t size = 0;
    auto* sums = static_cast<double*>(projection.cast(VIPS_FORMAT_DOUBLE).write_to_memory(&size));
    const int count = static_cast<int>(size / sizeof(double));
    first = -1;
    for (int i = 0; i < count; ++i) {
        if (sums[i] > 0) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    g_free(sums);
    return first >= 0;
}

// The box that holds every frame's content: what is not transparent when
// the corner is, otherwise what differs from the corner's colour. Each
// frame is read once, top to bottom, as the decoder gives it; a picture
// that is all border keeps its whole frame.
Crop TrimBox(const Source& source, const Corner& corner) {
    const int pageHeight = PageHeight(source.image);
    const double threshold = 10 * OpaqueAlpha(source.image.interpretation()) / 255;
    int left = source.image.width(), top = pageHeight, right = -1, bottom = -1;
    for (int page = 0; page < source.pages; ++page) {
        const VImage frame = source.image.extract_area(0, page * pageHeight, source.image.width(), pageHeight);
        const VImage content = corner.transparent ? frame[frame.bands() - 1] > threshold
                                                  : ((frame - corner.colour).abs() > threshold).bandor();
        VImage rows;
        const VImage columns = content.project(&rows);
        int firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
        if (!Extent(columns, firstColumn, lastColumn) || !Extent(rows, firstRow, lastRow))
            continue;
        left = std::min(left, firstColumn);
        right = std::max(right, lastColumn);
        top = std::min(top, firstRow);
        bottom = std::max(bottom, lastRow);
    }
    if (right < left || bottom < top)
        return Crop();
    return Crop{left, top, right - left + 1, bottom - top + 1};
}

std::vector<GreyFrame> Decode(const Source& source, const GeometryOptions& options) {
    vips_error_clear();
    const Placement placement = PlaceOnDisplay(source.width, source.height, options.fit, options.gravity);
    const VImage light = LightAndCover(source.image);
    const int pageHeight = PageHeight(source.image);
    const Crop crop = source.crop.width > 0 ? source.crop : Crop{0, 0, light.width(), pageHeight};
    const std::vector<std::uint64_t> delays = Delays(source);
    std::vector<GreyFrame> frames;
    for (int page = 0; page < source.pages; ++page) {
        const bool whole = source.pages == 1 && source.crop.width == 0;
        const VImage frame =
            whole ? light : light.extract_area(crop.left, page * pageHeight + crop.top, crop.width, crop.height);
        frames.push_back(FitFrame(frame, placement, source.pages == 1 ? source.orientation : 1, options.sample));
        frames.back().delay = delays[static_cast<std::size_t>(page)];
    }
    ThrowIfADecoderFailed();
    return frames;
}

// Why a file that begins as a known format could not be decoded: a lack
// of room, which is no fault of the file; for an SVG, the XML reader's
// own words ("Detected an entity reference loop"); otherwise it is damaged,
// whichever step found it.
std::string Trouble(const std::string& path, PictureFormat format, const std::string& message) {
    for (const char* cause : {"No space left on device", "Disk quota exceeded", "File too large",
                              "Cannot allocate memory", "out of memory"}) {
        if (message.find(cause) != std::string::npos)
            return path + ": no room to decode the picture: " + cause;
    }
    const std::size_t data = message.rfind("of data: ");
    if (format != PictureFormat::kSvg || data == std::string::npos)
        return Damaged(path);
    const std::size_t start = data + std::strlen("of data: ");
    std::string reason = message.substr(start, message.find('\n', start) - start);
    const std::size_t line = message.rfind("on line ", data);
    if (line != std::string::npos && reason.find(" line ") == std::string::npos)
        reason += " (" + message.substr(line + 3, message.find(' ', line + 8) - line - 3) + ")";
    return path + ": the SVG can't be read: " + reason;
}

// The format, from the first bytes; where they declare the size, it is
// checked before any decoder sees the file.
PictureFormat FormatOf(const std::string& path) {
    const std::string firstBytes = ReadBytes(path, kSignatureBytes);
    const PictureFormat format = SniffFormat(firstBytes);
    std::uint64_t width = 0, height = 0;
    std::string error;
    if (DeclaredSize(format, firstBytes, width, height))
        Check(CheckSize(path, width, height, 1, error), error);
    return format;
}

}  // namespace

bool StartPictureLoading(const char* programPath) {
    // libvips loads every plugin module it finds under its prefix at start,
    // PDF, OpenSlide and HEIF among them, which takes longer than a whole
    // small conversion. A prefix that cannot hold modules keeps them out.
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

void StopPictureLoading() {
    vips_shutdown();
}

bool LoadPicture(const std::string& path, const GeometryOptions& options, LoadedPicture& picture,
                 std::string& error) {
    try {
        const PictureFormat format = FormatOf(path);
        try {
            Source source = Open(path, format, options);
            if (options.trim) {
                // Each read goes through the file once, top to bottom: one
                // for the corner, one to find the box, one to fit it.
                const Corner corner = CornerOf(source.image);
                const Crop box = TrimBox(Open(path, format, options), corner);
                picture.trimmedTransparency = box.width > 0 && corner.transparent;
                source = Open(path, format, options);
                source.crop = box;
                Describe(source);
            }
            picture.frames = Decode(source, options);
            picture.animated = source.pages > 1;
            picture.oneBit = source.oneBit;
            return true;
        } catch (const vips::VError& trouble) {
            error = Trouble(path, format, trouble.what());
        }
    } catch (const LoadFailure& failure) {
        error = failure.message;
    }
    vips_error_clear();
    return false;
}
