#include "picture_load/picture_load.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <vips/vips8>

#include "file_io/file_io.h"
#include "picture_format/picture_format.h"
#include "picture_load/picture_fit.h"
#include "picture_load/picture_source.h"
#include "picture_load/video_source.h"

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

// Whether the fitting shows the picture as the default fit does, whole:
// then the frames fitted are also what the ink is decided from.
bool FitsWhole(const GeometryOptions& options, const Crop& crop) {
    return options.fit == FitMode::kContain && !options.inset && !options.sample && crop.width == 0;
}

// The part of a clip and its rate are a video's to take.
bool TakesClipOptions(const std::string& path, PictureFormat format, const GeometryOptions& options,
                      std::string& error) {
    if (IsVideo(format) || !options.clip.Given())
        return true;
    error = "-fps, -start and -duration take part of a video, and " + path + " is a picture";
    return false;
}

// Said of a video of which no frame shows: none decoded, or none in the
// part asked for.
std::string NoFrame(const std::string& path) {
    return path + ": no frame of the video shows";
}

// The first frame, which a picture always has and a video may not.
bool FirstFrame(const std::string& path, PictureSource& picture, VImage& frame, std::string& error) {
    std::uint64_t delay = 0;
    if (!NextFrame(picture, 0, frame, delay, error))
        return false;
    if (frame.is_null())
        error = NoFrame(path);
    return !frame.is_null();
}

// The turn a picture's frames take: a still's EXIF orientation, or a
// video's rotation; an animation's frames stay as stored.
int OrientationOf(const PictureSource& picture) {
    return picture.frames == 1 || picture.turnsEveryFrame ? picture.orientation : 1;
}

// The picture whole, as the default fit shows it, for the choice of ink:
// opened once more, for a decoder reads each frame once (of a video, the
// same part of it).
bool DecodeWhole(const std::string& path, PictureFormat format, const GeometryOptions& options,
                 LoadedPicture& loaded, std::string& error) {
    GeometryOptions defaults;
    defaults.clip = options.clip;
    std::unique_ptr<PictureSource> picture;
    if (!OpenPicture(path, format, defaults, false, picture, error))
        return false;
    const int orientation = OrientationOf(*picture);
    const bool turned = orientation >= 5;
    const Fitting whole = FitOnDisplay(turned ? picture->height : picture->width,
                                       turned ? picture->width : picture->height, defaults);
    for (int index = 0; loaded.whole.size() < kInkFrames; ++index) {
        std::uint64_t delay = 0;
        VImage frame;
        if (!NextFrame(*picture, index, frame, delay, error))
            return false;
        if (frame.is_null())
            break;
        loaded.whole.push_back(FitFrame(frame, Crop(), whole.placement, orientation, whole.nearest));
    }
    ThrowIfADecoderFailed();
    return true;
}

bool Decode(const std::string& path, PictureSource& picture, const Crop& crop, const GeometryOptions& options,
            LoadedPicture& loaded, std::string& error, Progress& progress) {
    vips_error_clear();
    int across = crop.width > 0 ? crop.width : picture.width;
    int down = crop.width > 0 ? crop.height : picture.height;
    const int orientation = OrientationOf(picture);
    if (orientation >= 5)
        std::swap(across, down);
    const Fitting fitting = FitOnDisplay(across, down, options);
    for (int index = 0;; ++index) {
        std::uint64_t delay = 0;
        VImage frame;
        if (!NextFrame(picture, index, frame, delay, error))
            return false;
        if (frame.is_null())
            break;
        if (loaded.frames.size() == kMostFrames) {
            error = path + ": the video makes more than " + std::to_string(kMostFrames) +
                    " frames, the limit; take a lower -fps or a shorter -duration";
            return false;
        }
        loaded.frames.push_back(FitFrame(frame, crop, fitting.placement, orientation, fitting.nearest));
        loaded.frames.back().delay = delay;
        const auto done = static_cast<std::size_t>(index) + 1;
        if (!progress.Step("decoding frame", done, std::max(done, static_cast<std::size_t>(picture.frames)))) {
            error = kStopped;
            return false;
        }
    }
    ThrowIfADecoderFailed();
    if (loaded.frames.empty())
        error = NoFrame(path);
    return !loaded.frames.empty();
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

// The box to keep of the picture: what -trim keeps, or, unless the margin
// is to be kept, what is not transparent. `opened` is the picture opened at
// its own size, which the box is read from (a further open reads it anew).
bool MarginBox(const std::string& path, PictureFormat format, const GeometryOptions& options, bool atNaturalSize,
               PictureSource& opened, Crop& crop, std::string& error) {
    Corner corner;
    corner.transparent = true;
    if (options.trim) {
        std::unique_ptr<PictureSource> first;
        VImage frame;
        if (!OpenPicture(path, format, options, atNaturalSize, first, error) || !FirstFrame(path, *first, frame, error))
            return false;
        corner = CornerOf(frame);
    } else if (options.keepMargin || !opened.alpha) {
        return true;
    }
    return TrimBox(opened, corner, crop, error);
}

// An SVG is drawn at about the size it will have; the box of what it
// shows, found in that drawing, is then drawn large enough to fill the
// display, within the limit of what is drawn.
double SvgZoom(const PictureSource& drawn, const Crop& crop) {
    if (crop.width == 0)
        return 1;
    const double fill = std::min(static_cast<double>(drawn.width) / crop.width,
                                 static_cast<double>(drawn.height) / crop.height);
    const double room =
        std::sqrt(static_cast<double>(kMaxSvgPixels) / (static_cast<double>(drawn.width) * drawn.height));
    return std::max(1.0, std::min(fill, room));
}

// `crop`, of a picture as `from` holds it, in the same picture as `to` does.
Crop Rescaled(const Crop& crop, const PictureSource& from, const PictureSource& to) {
    if (crop.width == 0)
        return crop;
    const double across = static_cast<double>(to.width) / from.width;
    const double down = static_cast<double>(to.height) / from.height;
    Crop rescaled;
    rescaled.left = std::min(to.width - 1, static_cast<int>(std::floor(crop.left * across)));
    rescaled.top = std::min(to.height - 1, static_cast<int>(std::floor(crop.top * down)));
    rescaled.width = std::max(1, std::min(to.width - rescaled.left, static_cast<int>(std::ceil(crop.width * across))));
    rescaled.height = std::max(1, std::min(to.height - rescaled.top, static_cast<int>(std::ceil(crop.height * down))));
    return rescaled;
}

// Opens the picture for fitting, with the box it is cropped to: the
// margin cut, or nothing. A picture is read at its own size when a margin
// is looked for in it (an SVG at about the display's), a JPEG otherwise
// at about the size it will have.
bool OpenCropped(const std::string& path, PictureFormat format, const GeometryOptions& options,
                 std::unique_ptr<PictureSource>& picture, Crop& crop, std::string& error) {
    const bool svg = format == PictureFormat::kSvg;
    if (!OpenPicture(path, format, options, !svg, picture, error))
        return false;
    if (!options.trim && (options.keepMargin || !picture->alpha))
        return format != PictureFormat::kJpeg || OpenPicture(path, format, options, false, picture, error);
    if (!MarginBox(path, format, options, !svg, *picture, crop, error))
        return false;
    const std::unique_ptr<PictureSource> searched = std::move(picture);
    if (!OpenPicture(path, format, options, !svg, picture, error, svg ? SvgZoom(*searched, crop) : 1))
        return false;
    crop = Rescaled(crop, *searched, *picture);
    return true;
}

bool Load(const std::string& path, PictureFormat format, const GeometryOptions& options, LoadedPicture& loaded,
          std::string& error, Progress& progress) {
    // Each read goes through the file once, top to bottom: the margin's box
    // (and for -trim the corner) first, when it is looked for, then the fit.
    std::unique_ptr<PictureSource> picture;
    Crop crop;
    if (!OpenCropped(path, format, options, picture, crop, error) ||
        !Decode(path, *picture, crop, options, loaded, error, progress) ||
        (!FitsWhole(options, crop) && !DecodeWhole(path, format, options, loaded, error)))
        return false;
    loaded.animated = picture->frames > 1 || picture->streamed;
    loaded.oneBit = picture->oneBit;
    return true;
}

bool Placed(const std::string& path, PictureFormat format, const GeometryOptions& options, int scale,
            std::string& png, std::string& error) {
    Crop crop;
    std::unique_ptr<PictureSource> picture;
    if (!OpenCropped(path, format, options, picture, crop, error))
        return false;
    VImage frame;
    if (!FirstFrame(path, *picture, frame, error))
        return false;
    if (crop.width > 0)
        frame = frame.extract_area(crop.left, crop.top, crop.width, crop.height);
    if (OrientationOf(*picture) != 1) {
        frame.set("orientation", picture->orientation);
        frame = frame.autorot();
    }
    const Fitting fitting = FitOnDisplay(frame.width(), frame.height(), options);
    const Placement& placement = fitting.placement;
    frame = frame.colourspace(VIPS_INTERPRETATION_sRGB);
    if (!frame.has_alpha())
        frame = frame.bandjoin(255);
    frame = frame.resize(static_cast<double>(placement.width * scale) / frame.width(),
                         VImage::option()
                             ->set("vscale", static_cast<double>(placement.height * scale) / frame.height())
                             ->set("kernel", fitting.nearest ? VIPS_KERNEL_NEAREST : VIPS_KERNEL_LANCZOS3));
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
    SilenceVideoLibraries();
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
    if (!FormatOf(path, format, error) || !TakesClipOptions(path, format, options, error))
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
