#include "picture_load/picture_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webp/demux.h>

#include "file_io/file_io.h"
#include "xbm_mend/xbm_picture.h"

using vips::VImage;

namespace {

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

void CheckFrameSize(const std::string& path, int width, int height, int frames) {
    std::string error;
    Check(CheckSize(path, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                    static_cast<std::uint64_t>(frames), error),
          error);
}

// Every load reads the file once, top to bottom, and fails at a cut.
vips::VOption* LoadOptions() {
    return VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED)->set("access", VIPS_ACCESS_SEQUENTIAL);
}

// ---- Formats libvips decodes: all frames one above the other ----

class VipsPicture : public PictureSource {
public:
    VImage Frame(int index, std::uint64_t& delay) override {
        delay = delays[static_cast<std::size_t>(index)];
        if (frames == 1)
            return image;
        const int pageHeight = image.height() / frames;
        return image.extract_area(0, index * pageHeight, image.width(), pageHeight);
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
VImage DecodeBmp(const std::string& path) {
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

// libvips reads a plain PBM's bits only with white space between them,
// which netpbm does not ask for ("0110" is four pixels): they are spaced
// first. The header is checked for every netpbm kind.
VImage DecodePnm(const std::string& path, bool& oneBit) {
    PnmHeader header;
    std::string error;
    Check(ReadPnmHeader(path, ReadBytes(path, kSignatureBytes), header, error), error);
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
VImage DecodeXbm(const std::string& path) {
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
vips::VOption* SvgScale(vips::VOption* options, int width, int height, const Placement& placement) {
    const double kSmallestScale = 0.001;
    const double kNaturalDpi = 72;
    const double scale = std::max(static_cast<double>(placement.width) / width,
                                  static_cast<double>(placement.height) / height);
    if (scale >= kSmallestScale)
        return options->set("scale", scale);
    return options->set("scale", kSmallestScale)
        ->set("dpi", std::max(kSmallestScale, kNaturalDpi * scale / kSmallestScale));
}

VImage DecodeWithVips(const std::string& path, PictureFormat format, bool& oneBit) {
    switch (format) {
        case PictureFormat::kPng: return VImage::pngload(path.c_str(), LoadOptions());
        case PictureFormat::kJpeg: return VImage::jpegload(path.c_str(), LoadOptions());
        case PictureFormat::kTiff: return VImage::tiffload(path.c_str(), LoadOptions());
        case PictureFormat::kSvg: return VImage::svgload(path.c_str(), LoadOptions());
        case PictureFormat::kGif: return VImage::gifload(path.c_str(), LoadOptions()->set("n", -1));
        case PictureFormat::kPnm: return DecodePnm(path, oneBit);
        case PictureFormat::kBmp: return DecodeBmp(path);
        case PictureFormat::kXbm:
            oneBit = true;
            return DecodeXbm(path);
        default:
            throw LoadFailure(path + " is not a picture gtbmake reads (" + kPictureFormatNames + ")");
    }
}

std::unique_ptr<PictureSource> OpenWithVips(const std::string& path, PictureFormat format,
                                            const GeometryOptions& options, bool atNaturalSize) {
    const GifLayout gif = format == PictureFormat::kGif ? CheckGif(path) : GifLayout();
    std::unique_ptr<VipsPicture> picture(new VipsPicture);
    picture->Take(DecodeWithVips(path, format, picture->oneBit), format);
    picture->width = picture->image.width();
    picture->height = picture->image.height() / picture->frames;
    if (format == PictureFormat::kGif && static_cast<std::uint64_t>(picture->frames) < gif.frames)
        throw LoadFailure(Damaged(path));
    if (format != PictureFormat::kSvg)
        CheckFrameSize(path, picture->width, picture->height, picture->frames);

    // Reopen JPEGs and SVGs at about the size they will have on the display.
    const bool quarterTurn = picture->orientation >= 5;
    const int across = quarterTurn ? picture->height : picture->width;
    const int down = quarterTurn ? picture->width : picture->height;
    const Placement placement = PlaceOnDisplay(across, down, options.fit, options.gravity);
    if (!atNaturalSize && format == PictureFormat::kJpeg && !options.sample) {
        const int shrink = JpegShrink(across, down, placement);
        if (shrink > 1)
            picture->Take(VImage::jpegload(path.c_str(), LoadOptions()->set("shrink", shrink)), format);
    } else if (!atNaturalSize && format == PictureFormat::kSvg) {
        picture->Take(VImage::svgload(path.c_str(), SvgScale(LoadOptions(), across, down, placement)), format);
    }
    // Whatever the loader made of the options, nothing larger than the
    // limit is decoded; an SVG has a limit of its own, since it is drawn
    // whole in memory, four bytes a pixel.
    CheckFrameSize(path, picture->image.width(), picture->image.height() / picture->frames, picture->frames);
    if (format == PictureFormat::kSvg &&
        static_cast<std::uint64_t>(picture->image.width()) * static_cast<std::uint64_t>(picture->image.height()) >
            kMaxSvgPixels)
        throw LoadFailure(path + ": the drawing is " + std::to_string(picture->image.width()) + " x " +
                          std::to_string(picture->image.height()) +
                          " pixels, over the limit of 50 million pixels for an SVG");
    return picture;
}

// ---- WebP: libwebp's own animation decoder, one frame at a time ----

class WebpPicture : public PictureSource {
public:
    WebpPicture(const std::string& path, std::string bytes) : path_(path), bytes_(std::move(bytes)) {
        WebPAnimDecoderOptions options;
        WebPAnimDecoderOptionsInit(&options);
        options.color_mode = MODE_RGBA;
        const WebPData data = {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
        decoder_ = WebPAnimDecoderNew(&data, &options);
        WebPAnimInfo info;
        if (decoder_ == nullptr || !WebPAnimDecoderGetInfo(decoder_, &info))
            throw LoadFailure(Damaged(path));
        width = static_cast<int>(info.canvas_width);
        height = static_cast<int>(info.canvas_height);
        frames = static_cast<int>(info.frame_count);
        if (frames == 0)
            throw LoadFailure(path + ": the picture has no frames");
    }
    ~WebpPicture() override { WebPAnimDecoderDelete(decoder_); }
    WebpPicture(const WebpPicture&) = delete;
    WebpPicture& operator=(const WebpPicture&) = delete;

    // Each frame is the whole canvas, composed as the format says.
    VImage Frame(int, std::uint64_t& delay) override {
        std::uint8_t* canvas = nullptr;
        int timestamp = 0;  // when the frame ends
        if (!WebPAnimDecoderGetNext(decoder_, &canvas, &timestamp))
            throw LoadFailure(Damaged(path_));
        delay = static_cast<std::uint64_t>(std::max(timestamp - shown_, 0));
        shown_ = timestamp;
        const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        return VImage::new_from_memory(canvas, size, width, height, 4, VIPS_FORMAT_UCHAR)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    }

private:
    std::string path_;
    std::string bytes_;
    WebPAnimDecoder* decoder_ = nullptr;
    int shown_ = 0;
};

std::unique_ptr<PictureSource> OpenWebp(const std::string& path) {
    std::unique_ptr<PictureSource> picture(new WebpPicture(path, ReadBytes(path, kNoLimit)));
    CheckFrameSize(path, picture->width, picture->height, picture->frames);
    return picture;
}

}  // namespace

std::unique_ptr<PictureSource> OpenPicture(const std::string& path, PictureFormat format,
                                           const GeometryOptions& options, bool atNaturalSize) {
    if (format == PictureFormat::kWebp)
        return OpenWebp(path);
    return OpenWithVips(path, format, options, atNaturalSize);
}
