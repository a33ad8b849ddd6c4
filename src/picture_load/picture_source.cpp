#include "picture_load/picture_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webp/demux.h>

#include "file_io/file_io.h"
#include "picture_load/video_source.h"
#include "xbm_mend/xbm_picture.h"

using vips::VImage;

namespace {

bool CheckFrameSize(const std::string& path, int width, int height, int frames, std::string& error) {
    return CheckSize(path, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                     static_cast<std::uint64_t>(frames), error);
}

// Every load reads the file once, top to bottom, and fails at a cut.
vips::VOption* LoadOptions() {
    return VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED)->set("access", VIPS_ACCESS_SEQUENTIAL);
}

// ---- Formats libvips decodes: all frames one above the other ----

class VipsPicture : public PictureSource {
public:
    bool Frame(int index, VImage& frame, std::uint64_t& delay, std::string&) override {
        delay = delays[static_cast<std::size_t>(index)];
        const int pageHeight = image.height() / frames;
        frame = frames == 1 ? image : image.extract_area(0, index * pageHeight, image.width(), pageHeight);
        return true;
    }

    bool Stacked(VImage& all) override {
        all = image;
        return true;
    }

    // Takes in a new decode of the picture (at another size, say).
    void Take(const VImage& decoded, PictureFormat format) {
        image = decoded;
        frames = image.height() / vips_image_get_page_height(image.get_image());
        orientation = image.get_typeof("orientation") != 0 ? image.get_int("orientation") : 1;
        std::vector<int> given(static_cast<std::size_t>(frames), 0);
        if (frames > 1 && image.get_typeof("delay") != 0)
            given = image.get_array_int("delay");
        given.resize(static_cast<std::size_t>(frames), 0);
        delays.clear();
        for (int delay : given) {
            // As web browsers play them: a GIF delay of 0 or 10 ms is 100 ms.
            if (format == PictureFormat::kGif && delay <= 10)
                delay = 100;
            delays.push_back(static_cast<std::uint64_t>(std::max(delay, 0)));
        }
    }

    VImage image;
    std::vector<std::uint64_t> delays;
};

// BMP goes through GdkPixbuf's decoder, fed from the file in pieces. The
// header is checked first, and no more of the file is read than its
// pixels can take: a huge sparse file behind a small picture is never read.
bool DecodeBmp(const std::string& path, VImage& image, std::string& error) {
    BmpHeader header;
    std::string first;
    if (!ReadRegularFile(path, first, error, kBmpHeaderBytes) || !ReadBmpHeader(path, first, header, error))
        return false;
    GError* trouble = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", &trouble);
    if (loader == nullptr) {
        g_clear_error(&trouble);
        error = "can't read BMP pictures: GdkPixbuf's BMP loader is missing";
        return false;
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
        return false;
    }
    const bool whole = fed && gdk_pixbuf_loader_close(loader, &trouble);
    GdkPixbuf* pixbuf = whole ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (!whole || pixbuf == nullptr) {
        if (!fed)
            gdk_pixbuf_loader_close(loader, nullptr);
        g_clear_error(&trouble);
        g_object_unref(loader);
        error = Damaged(path);
        return false;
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
    image = VImage::new_from_memory_steal(packed, rowBytes * height, static_cast<int>(width),
                                          static_cast<int>(height), bands, VIPS_FORMAT_UCHAR)
                .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    return true;
}

// libvips reads a plain PBM's bits only with white space between them,
// which netpbm does not ask for ("0110" is four pixels): they are spaced
// first. The header is checked for every netpbm kind.
bool DecodePnm(const std::string& path, bool& oneBit, VImage& image, std::string& error) {
    PnmHeader header;
    std::string first;
    if (!ReadRegularFile(path, first, error, kSignatureBytes) || !ReadPnmHeader(path, first, header, error))
        return false;
    oneBit = header.kind == '1' || header.kind == '4';
    if (header.kind != '1') {
        image = VImage::ppmload(path.c_str(), LoadOptions());
        return true;
    }
    // At most a few bytes a pixel for the largest picture taken.
    std::string text, spaced;
    if (!ReadRegularFile(path, text, error, 4 * kMaxFramePixels) || !SpacePlainPbm(path, text, header, spaced, error))
        return false;
    image = VImage::ppmload_source(vips::VSource::new_from_memory(spaced.data(), spaced.size()),
                                   VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED))
                .copy_memory();  // while the spaced text is still there
    return true;
}

// An XBM's set bits are its foreground, drawn black on white.
bool DecodeXbm(const std::string& path, VImage& image, std::string& error) {
    // Six characters a number of eight pixels, with room to spare.
    std::string text;
    XbmPicture picture;
    if (!ReadRegularFile(path, text, error, kMaxFramePixels + kSignatureBytes) ||
        !ReadXbmPicture(text, path, kMaxFramePixels, picture, error))
        return false;
    for (unsigned char& pixel : picture.pixels)
        pixel = pixel != 0 ? 0 : 255;
    image = VImage::new_from_memory(picture.pixels.data(), picture.pixels.size(), static_cast<int>(picture.width),
                                    static_cast<int>(picture.height), 1, VIPS_FORMAT_UCHAR)
                .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W))
                .copy_memory();
    return true;
}

// A GIF's frames are counted from its blocks first: too many are refused
// before any is decoded, and a file cut before its end is damaged, though
// the decoder would show the frames it has.
bool CheckGif(const std::string& path, GifLayout& layout, std::string& error) {
    // libvips's GIF decoder stops at this many frames, with only a warning.
    const std::uint64_t kMostGifFrames = 4097;
    std::string bytes;
    if (!ReadRegularFile(path, bytes, error, kNoLimit) || !ReadGifLayout(path, bytes, layout, error))
        return false;
    if (layout.frames == 0)
        error = path + ": the picture has no frames";
    else if (layout.frames > kMostGifFrames)
        error = path + ": the GIF has " + std::to_string(layout.frames) + " frames; its decoder reads at most " +
                std::to_string(kMostGifFrames);
    return layout.frames > 0 && layout.frames <= kMostGifFrames;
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

// An SVG is drawn at the size it will have on the display (covering it in
// both directions), not drawn large and shrunk. libvips takes scales down
// to 1/1000; below that the drawing's resolution makes up the rest.
vips::VOption* SvgScale(vips::VOption* options, int width, int height, const Placement& placement, double zoom) {
    const double kSmallestScale = 0.001;
    const double kNaturalDpi = 72;
    const double scale = zoom * std::max(static_cast<double>(placement.width) / width,
                                         static_cast<double>(placement.height) / height);
    if (scale >= kSmallestScale)
        return options->set("scale", scale);
    return options->set("scale", kSmallestScale)
        ->set("dpi", std::max(kSmallestScale, kNaturalDpi * scale / kSmallestScale));
}

bool DecodeWithVips(const std::string& path, PictureFormat format, bool& oneBit, VImage& image, std::string& error) {
    switch (format) {
        case PictureFormat::kPng: image = VImage::pngload(path.c_str(), LoadOptions()); return true;
        case PictureFormat::kJpeg: image = VImage::jpegload(path.c_str(), LoadOptions()); return true;
        case PictureFormat::kTiff: image = VImage::tiffload(path.c_str(), LoadOptions()); return true;
        case PictureFormat::kSvg: image = VImage::svgload(path.c_str(), LoadOptions()); return true;
        case PictureFormat::kGif: image = VImage::gifload(path.c_str(), LoadOptions()->set("n", -1)); return true;
        case PictureFormat::kPnm: return DecodePnm(path, oneBit, image, error);
        case PictureFormat::kBmp: return DecodeBmp(path, image, error);
        case PictureFormat::kXbm: oneBit = true; return DecodeXbm(path, image, error);
        default: break;
    }
    error = path + " is not a picture or video gtbmake reads (" + kPictureFormatNames + "; " + kVideoFormatNames +
            ")";
    return false;
}

// An SVG is drawn whole in memory, four bytes a pixel: it has a limit of its own.
bool CheckDrawnSize(const std::string& path, const VImage& image, std::string& error) {
    if (static_cast<std::uint64_t>(image.width()) * static_cast<std::uint64_t>(image.height()) <= kMaxSvgPixels)
        return true;
    error = path + ": the drawing is " + std::to_string(image.width()) + " x " + std::to_string(image.height()) +
            " pixels, over the limit of 50 million pixels for an SVG";
    return false;
}

bool OpenWithVips(const std::string& path, PictureFormat format, const GeometryOptions& options, bool atNaturalSize,
                  double svgZoom, std::unique_ptr<PictureSource>& opened, std::string& error) {
    GifLayout gif;
    if (format == PictureFormat::kGif && !CheckGif(path, gif, error))
        return false;
    std::unique_ptr<VipsPicture> picture(new VipsPicture);
    VImage decoded;
    if (!DecodeWithVips(path, format, picture->oneBit, decoded, error))
        return false;
    picture->Take(decoded, format);
    picture->alpha = picture->image.has_alpha();
    picture->width = picture->image.width();
    picture->height = picture->image.height() / picture->frames;
    if (format == PictureFormat::kGif && static_cast<std::uint64_t>(picture->frames) < gif.frames) {
        error = Damaged(path);
        return false;
    }
    if (format != PictureFormat::kSvg && !CheckFrameSize(path, picture->width, picture->height, picture->frames, error))
        return false;

    // Reopen JPEGs and SVGs at about the size they will have on the display.
    const bool quarterTurn = picture->orientation >= 5;
    const int across = quarterTurn ? picture->height : picture->width;
    const int down = quarterTurn ? picture->width : picture->height;
    const Placement placement = FitOnDisplay(across, down, options).placement;
    if (!atNaturalSize && format == PictureFormat::kJpeg && !options.sample) {
        const int shrink = JpegShrink(across, down, placement);
        if (shrink > 1)
            picture->Take(VImage::jpegload(path.c_str(), LoadOptions()->set("shrink", shrink)), format);
    } else if (!atNaturalSize && format == PictureFormat::kSvg) {
        picture->Take(VImage::svgload(path.c_str(), SvgScale(LoadOptions(), across, down, placement, svgZoom)), format);
    }
    picture->width = picture->image.width();
    picture->height = picture->image.height() / picture->frames;
    // Whatever the loader made of the options, nothing larger than the
    // limit is decoded.
    if (!CheckFrameSize(path, picture->image.width(), picture->image.height() / picture->frames, picture->frames,
                        error) ||
        (format == PictureFormat::kSvg && !CheckDrawnSize(path, picture->image, error)))
        return false;
    opened = std::move(picture);
    return true;
}

// ---- WebP: libwebp's own animation decoder, one frame at a time ----

class WebpPicture : public PictureSource {
public:
    WebpPicture(const std::string& path, std::string bytes) : path_(path), bytes_(std::move(bytes)) {}
    ~WebpPicture() override { WebPAnimDecoderDelete(decoder_); }
    WebpPicture(const WebpPicture&) = delete;
    WebpPicture& operator=(const WebpPicture&) = delete;

    bool Open(std::string& error) {
        WebPAnimDecoderOptions options;
        WebPAnimDecoderOptionsInit(&options);
        options.color_mode = MODE_RGBA;
        const WebPData data = {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
        decoder_ = WebPAnimDecoderNew(&data, &options);
        WebPAnimInfo info;
        if (decoder_ == nullptr || !WebPAnimDecoderGetInfo(decoder_, &info)) {
            error = Damaged(path_);
            return false;
        }
        width = static_cast<int>(info.canvas_width);
        height = static_cast<int>(info.canvas_height);
        frames = static_cast<int>(info.frame_count);
        alpha = (WebPDemuxGetI(WebPAnimDecoderGetDemuxer(decoder_), WEBP_FF_FORMAT_FLAGS) & ALPHA_FLAG) != 0;
        if (frames == 0)
            error = path_ + ": the picture has no frames";
        return frames > 0 && CheckFrameSize(path_, width, height, frames, error);
    }

    // Each frame is the whole canvas, composed as the format says.
    bool Frame(int, VImage& frame, std::uint64_t& delay, std::string& error) override {
        std::uint8_t* canvas = nullptr;
        int timestamp = 0;  // when the frame ends
        if (!WebPAnimDecoderGetNext(decoder_, &canvas, &timestamp)) {
            error = Damaged(path_);
            return false;
        }
        delay = static_cast<std::uint64_t>(std::max(timestamp - shown_, 0));
        shown_ = timestamp;
        const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        frame = VImage::new_from_memory(canvas, size, width, height, 4, VIPS_FORMAT_UCHAR)
                    .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        return true;
    }

private:
    std::string path_;
    std::string bytes_;
    WebPAnimDecoder* decoder_ = nullptr;
    int shown_ = 0;
};

}  // namespace

bool NextFrame(PictureSource& picture, int index, VImage& frame, std::uint64_t& delay, std::string& error) {
    if (!picture.streamed && index >= picture.frames) {
        frame = VImage();
        return true;
    }
    return picture.Frame(index, frame, delay, error);
}

bool OpenPicture(const std::string& path, PictureFormat format, const GeometryOptions& options, bool atNaturalSize,
                 std::unique_ptr<PictureSource>& picture, std::string& error, double svgZoom) {
    if (IsVideo(format))
        return OpenVideo(path, format, options, picture, error);
    if (format != PictureFormat::kWebp)
        return OpenWithVips(path, format, options, atNaturalSize, svgZoom, picture, error);
    std::string bytes;
    if (!ReadRegularFile(path, bytes, error, kNoLimit))
        return false;
    auto webp = std::make_unique<WebpPicture>(path, std::move(bytes));
    if (!webp->Open(error))
        return false;
    picture = std::move(webp);
    return true;
}
