#include "picture_load/picture_load.h"

#include <cstdlib>
#include <cstring>

#include <vips/vips8>

#include "file_io/file_io.h"
#include "picture_format/picture_format.h"
#include "picture_load/picture_fit.h"
#include "picture_load/picture_source.h"

using vips::VImage;

namespace {

// The loaders of the formats libvips decodes here; every other one is
// blocked, so that nothing but these ever decodes a file.
const char* const kAllowedLoaders[] = {
    "VipsForeignLoadPng", "VipsForeignLoadJpeg", "VipsForeignLoadNsgif", "VipsForeignLoadTiff",
    "VipsForeignLoadPpm", "VipsForeignLoadSvg",
};

// libvips explains itself in warnings meant for developers; the user gets
// one line from this program instead.
void Silence(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The format, from the first bytes; where they declare the size, it is
// checked before any decoder sees the file.
bool FormatOf(const std::string& path, PictureFormat& format, std::string& error) {
    std::string firstBytes;
    if (!ReadRegularFile(path, firstBytes, error, kSignatureBytes))
        return false;
    format = SniffFormat(firstBytes);
    std::uint64_t width = 0, height = 0;
    return !DeclaredSize(format, firstBytes, width, height) || CheckSize(path, width, height, 1, error);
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

bool Decode(PictureSource& picture, const Crop& crop, const GeometryOptions& options,
            std::vector<GreyFrame>& frames, std::string& error, Progress& progress) {
    vips_error_clear();
    int across = crop.width > 0 ? crop.width : picture.width;
    int down = crop.width > 0 ? crop.height : picture.height;
    const int orientation = picture.frames == 1 ? picture.orientation : 1;
    if (orientation >= 5)
        std::swap(across, down);
    const Placement placement = PlaceOnDisplay(across, down, options.fit, options.gravity);
    for (int index = 0; index < picture.frames; ++index) {
        std::uint64_t delay = 0;
        VImage frame;
        if (!picture.Frame(index, frame, delay, error))
            return false;
        frames.push_back(FitFrame(frame, crop, placement, orientation, options.sample));
        frames.back().delay = delay;
        progress.Step("decoding frame", static_cast<std::size_t>(index) + 1, static_cast<std::size_t>(picture.frames));
    }
    ThrowIfADecoderFailed();
    return true;
}

// Why a file that begins as a known format could not be decoded: a lack
// of room, which is no fault of the file; for an SVG, the XML reader's
// own words ("Detected an entity reference loop"); otherwise it is damaged,
// whichever step found it.
std::string DecodeFailure(const std::string& path, PictureFormat format, const std::string& message) {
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

bool Load(const std::string& path, PictureFormat format, const GeometryOptions& options, LoadedPicture& loaded,
          std::string& error, Progress& progress) {
    Crop crop;
    if (options.trim) {
        // Each read goes through the file once, top to bottom: one for the
        // corner, one to find the box, and the last to fit what is in it.
        std::unique_ptr<PictureSource> first, all;
        VImage corner;
        std::uint64_t delay = 0;
        if (!OpenPicture(path, format, options, true, first, error) || !first->Frame(0, corner, delay, error) ||
            !OpenPicture(path, format, options, true, all, error))
            return false;
        const Corner colour = CornerOf(corner);
        if (!TrimBox(*all, colour, crop, error))
            return false;
        loaded.trimmedTransparency = crop.width > 0 && colour.transparent;
    }
    std::unique_ptr<PictureSource> picture;
    if (!OpenPicture(path, format, options, options.trim, picture, error) ||
        !Decode(*picture, crop, options, loaded.frames, error, progress))
        return false;
    loaded.animated = picture->frames > 1;
    loaded.oneBit = picture->oneBit;
    return true;
}

bool Placed(const std::string& path, PictureFormat format, const GeometryOptions& options, int scale,
            std::string& png, std::string& error) {
    Crop crop;
    std::unique_ptr<PictureSource> picture;
    if (options.trim) {
        std::unique_ptr<PictureSource> first, all;
        VImage corner;
        std::uint64_t delay = 0;
        if (!OpenPicture(path, format, options, true, first, error) || !first->Frame(0, corner, delay, error) ||
            !OpenPicture(path, format, options, true, all, error) || !TrimBox(*all, CornerOf(corner), crop, error))
            return false;
    }
    VImage frame;
    std::uint64_t delay = 0;
    if (!OpenPicture(path, format, options, true, picture, error) || !picture->Frame(0, frame, delay, error))
        return false;
    if (crop.width > 0)
        frame = frame.extract_area(crop.left, crop.top, crop.width, crop.height);
    if (picture->frames == 1 && picture->orientation != 1) {
        frame.set("orientation", picture->orientation);
        frame = frame.autorot();
    }
    const Placement placement = PlaceOnDisplay(frame.width(), frame.height(), options.fit, options.gravity);
    frame = frame.colourspace(VIPS_INTERPRETATION_sRGB);
    if (!frame.has_alpha())
        frame = frame.bandjoin(255);
    frame = frame.resize(static_cast<double>(placement.width * scale) / frame.width(),
                         VImage::option()
                             ->set("vscale", static_cast<double>(placement.height * scale) / frame.height())
                             ->set("kernel", options.sample ? VIPS_KERNEL_NEAREST : VIPS_KERNEL_LANCZOS3));
    // Padding is the board's dark; transparency shows as a darker grey.
    frame = frame.flatten(VImage::option()->set("background", std::vector<double>{43, 38, 34}));
    frame = frame.embed(placement.left * scale, placement.top * scale, kDisplayWidth * scale, kDisplayHeight * scale,
                        VImage::option()->set("extend", VIPS_EXTEND_BACKGROUND)->set(
                            "background", std::vector<double>{20, 17, 15}));
    void* bytes = nullptr;
    std::size_t size = 0;
    frame.write_to_buffer(".png", &bytes, &size);
    png.assign(static_cast<const char*>(bytes), size);
    g_free(bytes);
    return true;
}

}  // namespace

bool PlacedPreview(const std::string& path, const GeometryOptions& options, int scale, std::string& png,
                   std::string& error) {
    PictureFormat format = PictureFormat::kUnknown;
    if (!FormatOf(path, format, error))
        return false;
    try {
        if (Placed(path, format, options, scale, png, error))
            return true;
    } catch (const vips::VError& trouble) {
        error = DecodeFailure(path, format, trouble.what());
    }
    vips_error_clear();
    return false;
}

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
                 std::string& error, Progress& progress) {
    picture = LoadedPicture();
    PictureFormat format = PictureFormat::kUnknown;
    if (!FormatOf(path, format, error))
        return false;
    // libvips tells a decoder's failure by an exception, which ends here.
    try {
        if (Load(path, format, options, picture, error, progress))
            return true;
    } catch (const vips::VError& trouble) {
        error = DecodeFailure(path, format, trouble.what());
    }
    vips_error_clear();
    return false;
}
