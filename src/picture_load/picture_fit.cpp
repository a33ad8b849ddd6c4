#include "picture_load/picture_fit.h"

#include <algorithm>
#include <climits>
#include <numeric>

using vips::VImage;

namespace {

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

// Pixels of one or two float bands in memory, row by row.
struct FloatImage {
    int width = 0;
    int height = 0;
    int bands = 0;
    std::vector<float> values;

    std::size_t Index(int x, int y, int band) const {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                   static_cast<std::size_t>(bands) +
               static_cast<std::size_t>(band);
    }
};

FloatImage InMemory(const VImage& image) {
    FloatImage pixels;
    pixels.width = image.width();
    pixels.height = image.height();
    pixels.bands = image.bands();
    std::size_t size = 0;
    auto* values = static_cast<float*>(image.cast(VIPS_FORMAT_FLOAT).write_to_memory(&size));
    pixels.values.assign(values, values + size / sizeof(float));
    g_free(values);
    return pixels;
}

// A large shrink first averages whole blocks, streaming as the decoder
// reads, and leaves 8 to 16 source pixels for each one that is made.
VImage ShrinkBlocks(VImage image, int size, bool across) {
    const int from = across ? image.width() : image.height();
    if (from <= 16 * size)
        return image;
    const int block = from / (8 * size);
    return across ? image.shrinkh(block) : image.shrinkv(block);
}

// One source pixel's share in a made pixel, in 1/`up` parts of a pixel.
struct Share {
    int source;
    int parts;
};

// An exact area average along one axis, for any ratio: each source pixel
// is cut into `up` parts, and each made pixel is the mean of the next
// `down` parts, so a source pixel counts by how much of it lies under it.
FloatImage AverageAxis(const FloatImage& image, int size, bool across) {
    const int from = across ? image.width : image.height;
    if (from == size)
        return image;
    const int common = std::gcd(from, size);
    const int up = size / common, down = from / common;
    std::vector<std::vector<Share>> shares(static_cast<std::size_t>(size));
    for (int made = 0; made < size; ++made) {
        const long start = static_cast<long>(made) * down, end = start + down;
        for (long source = start / up; source * up < end; ++source) {
            const long parts = std::min(end, (source + 1) * up) - std::max(start, source * up);
            shares[static_cast<std::size_t>(made)].push_back({static_cast<int>(source), static_cast<int>(parts)});
        }
    }
    FloatImage scaled = image;
    (across ? scaled.width : scaled.height) = size;
    scaled.values.assign(static_cast<std::size_t>(scaled.width) * static_cast<std::size_t>(scaled.height) *
                             static_cast<std::size_t>(scaled.bands),
                         0.0f);
    const int lines = across ? image.height : image.width;
    for (int line = 0; line < lines; ++line) {
        for (int made = 0; made < size; ++made) {
            for (int band = 0; band < image.bands; ++band) {
                double sum = 0;
                for (const Share& share : shares[static_cast<std::size_t>(made)]) {
                    sum += share.parts * static_cast<double>(image.values[across ? image.Index(share.source, line, band)
                                                                             : image.Index(line, share.source, band)]);
                }
                scaled.values[across ? scaled.Index(made, line, band) : scaled.Index(line, made, band)] =
                    static_cast<float>(sum / down);
            }
        }
    }
    return scaled;
}

// The picture at `width` x `height`: by area averages, or for pixel art
// (`sample`) by the nearest pixel.
FloatImage Scaled(const VImage& image, int width, int height, bool sample) {
    if (sample) {
        const double across = static_cast<double>(width) / image.width();
        const double down = static_cast<double>(height) / image.height();
        return InMemory(across == 1.0 && down == 1.0
                            ? image
                            : image.resize(across, VImage::option()->set("vscale", down)->set("kernel", VIPS_KERNEL_NEAREST)));
    }
    const FloatImage blocks = InMemory(ShrinkBlocks(ShrinkBlocks(image, width, true), height, false));
    return AverageAxis(AverageAxis(blocks, width, true), height, false);
}

// A projection's sums (along one axis), as numbers.
std::vector<double> Sums(const VImage& projection) {
    std::size_t size = 0;
    auto* sums = static_cast<double*>(projection.cast(VIPS_FORMAT_DOUBLE).write_to_memory(&size));
    std::vector<double> values(sums, sums + size / sizeof(double));
    g_free(sums);
    return values;
}

// The box around what is content, in a frame's coordinates.
struct Box {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
};

// Widens `box` to hold the content of `frames`, one or more frames of
// `frameHeight` one above the other: the projections of what is content
// across and down give its columns, and its rows within each frame.
void AddContent(const VImage& frames, const Corner& corner, int frameHeight, Box& box) {
    const double threshold = 10 * OpaqueAlpha(frames.interpretation()) / 255;
    const VImage content = corner.transparent ? frames[frames.bands() - 1] > threshold
                                              : ((frames - corner.colour).abs() > threshold).bandor();
    VImage rows;
    const std::vector<double> columnSums = Sums(content.project(&rows));
    const std::vector<double> rowSums = Sums(rows);
    for (std::size_t column = 0; column < columnSums.size(); ++column) {
        if (columnSums[column] > 0) {
            box.left = std::min(box.left, static_cast<int>(column));
            box.right = std::max(box.right, static_cast<int>(column));
        }
    }
    for (std::size_t row = 0; row < rowSums.size(); ++row) {
        if (rowSums[row] > 0) {
            box.top = std::min(box.top, static_cast<int>(row) % frameHeight);
            box.bottom = std::max(box.bottom, static_cast<int>(row) % frameHeight);
        }
    }
}

// The part of one axis that lands on the display, when the axis is not
// scaled: from `first`, `count` pixels.
bool VisibleSpan(int size, int placed, int start, int display, int& first, int& count) {
    const int from = std::max(0, -start);
    const int visible = std::min(size, display - start) - from;
    if (placed != size || visible <= 0 || visible == size)
        return false;
    first = from;
    count = visible;
    return true;
}

// Where an axis is not scaled, only what lands on the display is read: a
// picture shown at its own size (-fit none) may be far larger than the
// display, and the rest of it would only be cut away after all.
VImage OnlyWhatShows(const VImage& image, Placement& placement) {
    int left = 0, width = image.width(), top = 0, height = image.height();
    const Area& area = placement.area;
    const bool across =
        VisibleSpan(image.width(), placement.width, placement.left - area.left, area.width, left, width);
    const bool down =
        VisibleSpan(image.height(), placement.height, placement.top - area.top, area.height, top, height);
    if (!across && !down)
        return image;
    placement.left += left;
    placement.width = width;
    placement.top += top;
    placement.height = height;
    return image.extract_area(left, top, width, height);
}

}  // namespace

// Scaled to its place and only then turned upright: the turn then moves a
// few hundred values, and the decoder reads the file once, in its order.
GreyFrame FitFrame(const VImage& frame, const Crop& crop, const Placement& fullPlacement, int orientation,
                   bool sample) {
    VImage shown = crop.width > 0 ? frame.extract_area(crop.left, crop.top, crop.width, crop.height) : frame;
    Placement placement = fullPlacement;
    if (orientation == 1)
        shown = OnlyWhatShows(shown, placement);
    const bool quarterTurn = orientation >= 5;
    FloatImage scaled = Scaled(LightAndCover(shown), quarterTurn ? placement.height : placement.width,
                               quarterTurn ? placement.width : placement.height, sample);
    VImage fitted = VImage::new_from_memory(scaled.values.data(), scaled.values.size() * sizeof(float), scaled.width,
                                            scaled.height, scaled.bands, VIPS_FORMAT_FLOAT);
    if (orientation != 1) {
        fitted.set("orientation", orientation);
        fitted = fitted.autorot();
    }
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

Corner CornerOf(const VImage& frame) {
    Corner corner;
    corner.colour = frame.getpoint(0, 0);
    corner.transparent = frame.has_alpha() && corner.colour.back() < 0.5 * OpaqueAlpha(frame.interpretation());
    // From the colour read, not from the frame again: a decoder reads its
    // file once, in order.
    const VImage light = LightAndCover(frame.new_from_image(corner.colour).extract_area(0, 0, 1, 1));
    const std::vector<double> values = light.getpoint(0, 0);
    corner.tone = values.size() > 1 && values[1] > 0 ? values[0] / values[1] : values[0];
    return corner;
}

// Each frame is read once, top to bottom, as the decoder gives it: the
// projections of what is content across and down give the box.
bool TrimBox(PictureSource& picture, const Corner& corner, Crop& crop, std::string& error) {
    Box box;
    VImage all;
    if (picture.Stacked(all)) {
        AddContent(all, corner, picture.height, box);
    } else {
        for (int index = 0;; ++index) {
            std::uint64_t delay = 0;
            VImage frame;
            if (!NextFrame(picture, index, frame, delay, error))
                return false;
            if (frame.is_null())
                break;
            AddContent(frame, corner, picture.height, box);
        }
    }
    crop = box.right < box.left || box.bottom < box.top
               ? Crop()
               : Crop{box.left, box.top, box.right - box.left + 1, box.bottom - box.top + 1};
    return true;
}
