#include "picture_load/picture_fit.h"

#include <algorithm>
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

}  // namespace

// Scaled to its place and only then turned upright: the turn then moves a
// few hundred values, and the decoder reads the file once, in its order.
GreyFrame FitFrame(const VImage& frame, const Crop& crop, const Placement& placement, int orientation,
                   bool sample) {
    const VImage shown = crop.width > 0 ? frame.extract_area(crop.left, crop.top, crop.width, crop.height) : frame;
    const bool quarterTurn = orientation >= 5;
    VImage fitted = ScaleAxis(LightAndCover(shown), quarterTurn ? placement.height : placement.width, true, sample);
    fitted = ScaleAxis(fitted, quarterTurn ? placement.width : placement.height, false, sample);
    fitted = fitted.cast(VIPS_FORMAT_FLOAT).copy_memory();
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
    return corner;
}

// Each frame is read once, top to bottom, as the decoder gives it: the
// projections of what is content across and down give the box.
Crop TrimBox(PictureSource& picture, const Corner& corner) {
    int left = picture.width, top = picture.height, right = -1, bottom = -1;
    for (int index = 0; index < picture.frames; ++index) {
        std::uint64_t delay = 0;
        const VImage frame = picture.Frame(index, delay);
        const double threshold = 10 * OpaqueAlpha(frame.interpretation()) / 255;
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
