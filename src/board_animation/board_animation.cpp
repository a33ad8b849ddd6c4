#include "board_animation/board_animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <vips/vips8>

#include "replace_file/replace_file.h"

namespace {

using vips::VImage;

// A lit LED's glow, as the page draws it: its colour at 35% over the board.
const Rgb kGlow = {102, 48, 31};
// The thin frame round the board, darker still.
const Rgb kFrame = {0x08, 0x07, 0x06};

// The LED's radius, and its glow's, in pixels of a scale; the glow only
// where LEDs are large enough to show it, as on the page.
const double kLedRadius = 0.36;
const double kGlowRadius = 0.5;
const int kSmallestGlow = 6;

// GIF's delays: whole hundredths, in 16 bits; players stretch one under 2.
const std::uint64_t kCentisecond = 10;
const std::uint64_t kLongestGifDelay = 65535;
const std::uint64_t kShortestGifDelay = 2;
// WebP's: milliseconds in 24 bits; players (and libvips's saver) stretch
// one of 10 ms or less to 100.
const std::uint64_t kLongestWebpDelay = (1u << 24) - 1;
const std::uint64_t kShortestWebpDelay = 11;

// What colour the picture has at (x, y) of a LED's cell, (0, 0) its
// top-left, for a LED lit or dark.
Rgb CellColour(int x, int y, int scale, bool lit) {
    const double dx = x + 0.5 - scale / 2.0, dy = y + 0.5 - scale / 2.0;
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (distance <= kLedRadius * scale)
        return lit ? kLitLed : kDarkLed;
    if (lit && scale >= kSmallestGlow && distance <= kGlowRadius * scale)
        return kGlow;
    return kBoard;
}

void Put(unsigned char* at, Rgb colour) {
    at[0] = colour.r;
    at[1] = colour.g;
    at[2] = colour.b;
}

// The board showing `pixels`, into `picture` (RGB, BoardWidth x BoardHeight).
void DrawBoard(const PixelBits& pixels, int scale, unsigned char* picture) {
    const int width = BoardWidth(scale), height = BoardHeight(scale), frame = FrameWidth(scale);
    // Each LED's cell drawn once for either state, then copied.
    std::vector<Rgb> cells[2];
    for (int lit = 0; lit < 2; ++lit)
        for (int y = 0; y < scale; ++y)
            for (int x = 0; x < scale; ++x)
                cells[lit].push_back(CellColour(x, y, scale, lit == 1));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* at = picture + (static_cast<std::size_t>(y) * width + x) * 3;
            const int cellX = x - frame, cellY = y - frame;
            if (cellX < 0 || cellY < 0 || cellX >= kDisplayWidth * scale || cellY >= kDisplayHeight * scale) {
                Put(at, kFrame);
                continue;
            }
            const bool lit = pixels[PixelIndex(cellY / scale, cellX / scale)];
            Put(at, cells[lit ? 1 : 0][static_cast<std::size_t>((cellY % scale) * scale + cellX % scale)]);
        }
}

// Frames merged, those of no time left out (the circuit shows them for no
// time either), each with its start.
struct Timed {
    PixelBits pixels;
    std::uint64_t start = 0;
};

std::vector<Timed> Starts(const std::vector<Frame>& frames, std::uint64_t& end) {
    std::vector<Frame> shown;
    for (const Frame& frame : frames) {
        if (frame.delay > 0)
            AppendMerged(shown, frame);
    }
    std::vector<Timed> timed;
    std::uint64_t time = 0;
    for (const Frame& frame : shown) {
        timed.push_back({frame.pixels, time});
        time = AddDelays(time, frame.delay);
    }
    end = time;
    return timed;
}

// A picture shown `length` units long, in pieces of at most `longest`, as
// even as they come (so that none is shorter than a format allows).
void AddSplit(std::vector<TimedPicture>& pictures, const PixelBits& pixels, std::uint64_t length,
              std::uint64_t longest, std::uint64_t unit) {
    for (std::uint64_t share : SplitLength(length, longest))
        pictures.push_back({pixels, share * unit});
}

bool StartVips(std::string& error) {
    if (VIPS_INIT("xbm2gtb") == 0)
        return true;
    error = std::string("libvips can't start: ") + vips_error_buffer();
    return false;
}

// Pixels of 3 bytes each, `width` across, as an sRGB picture; `rgb` must
// outlive it.
VImage SrgbImage(const std::vector<unsigned char>& rgb, int width, int height) {
    return VImage::new_from_memory(const_cast<unsigned char*>(rgb.data()), rgb.size(), width, height, 3,
                                   VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The picture in the format `suffix` names (".gif"); throws VError.
void WriteToBytes(const VImage& image, const char* suffix, vips::VOption* options, std::string& bytes) {
    void* buffer = nullptr;
    std::size_t size = 0;
    image.write_to_buffer(suffix, &buffer, &size, options);
    bytes.assign(static_cast<const char*>(buffer), size);
    g_free(buffer);
}

}  // namespace

std::vector<TimedPicture> AnimationTiming(const std::vector<Frame>& frames, AnimationFormat format) {
    const bool gif = format == AnimationFormat::kGif;
    const std::uint64_t unit = gif ? kCentisecond : 1;
    const std::uint64_t shortest = gif ? kShortestGifDelay : kShortestWebpDelay;
    const std::uint64_t longest = gif ? kLongestGifDelay : kLongestWebpDelay;
    const auto inUnits = [&](std::uint64_t milliseconds) { return NearestSteps(milliseconds, unit); };
    std::uint64_t end = 0;
    const std::vector<Timed> timed = Starts(frames, end);
    // Each picture starts at its frame's start in the format's units,
    // rounded: the error never adds up. One that would show shorter than
    // players show a picture is left out, the picture before showing on in
    // its place.
    std::vector<std::pair<const PixelBits*, std::uint64_t>> kept;  // a picture and its start, in units
    for (std::size_t k = 0; k < timed.size(); ++k) {
        const std::uint64_t start = inUnits(timed[k].start);
        const std::uint64_t next = inUnits(k + 1 < timed.size() ? timed[k + 1].start : end);
        if (next - start >= shortest || kept.empty())
            kept.push_back({&timed[k].pixels, kept.empty() ? 0 : start});
    }
    std::vector<TimedPicture> pictures;
    const std::uint64_t last = inUnits(end);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::uint64_t next = k + 1 < kept.size() ? kept[k + 1].second : last;
        AddSplit(pictures, *kept[k].first, std::max(shortest, next - kept[k].second), longest, unit);
    }
    return pictures;
}

bool EncodeBoardAnimation(const std::vector<Frame>& frames, const AnimationOptions& options, std::string& bytes,
                          std::string& error) {
    const std::vector<TimedPicture> pictures = AnimationTiming(frames, options.format);
    const int width = BoardWidth(options.scale), height = BoardHeight(options.scale);
    const std::uint64_t each = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pictures.empty()) {
        error = "there is nothing to show: every frame lasts 0 ms";
        return false;
    }
    if (pictures.size() > kMostFrames) {
        error = "the animation would have " + std::to_string(pictures.size()) + " frames, over the limit of " +
                std::to_string(kMostFrames);
        return false;
    }
    if (pictures.size() * each > kMostAnimationPixels) {
        error = "the animation would have " + std::to_string(pictures.size()) + " frames of " + std::to_string(width) +
                " x " + std::to_string(height) + " pixels, over the limit of 100 million pixels in all; take a "
                "smaller -scale";
        return false;
    }
    if (!StartVips(error))
        return false;
    std::vector<unsigned char> strip(static_cast<std::size_t>(pictures.size() * each * 3));
    std::vector<int> delays;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        DrawBoard(pictures[k].pixels, options.scale, strip.data() + k * each * 3);
        delays.push_back(static_cast<int>(pictures[k].milliseconds));
    }
    try {
        VImage image = SrgbImage(strip, width, height * static_cast<int>(pictures.size()));
        image.set("page-height", height);
        image.set("delay", delays);
        image.set("loop", static_cast<int>(std::min<std::uint64_t>(options.loops, std::numeric_limits<int>::max())));
        if (options.format == AnimationFormat::kGif)
            WriteToBytes(image, ".gif", VImage::option()->set("dither", 0.0)->set("bitdepth", 8), bytes);
        else
            WriteToBytes(image, ".webp", VImage::option()->set("lossless", true), bytes);
    } catch (const vips::VError& failure) {
        error = std::string("libvips can't write the animation: ") + failure.what();
        return false;
    }
    return true;
}

bool EncodeBoardSheet(const std::vector<SheetCell>& cells, int scale, std::string& png, std::string& error) {
    const int kGap = 2 * scale, kLabelScale = 2;
    int labelHeight = 0;
    for (const SheetCell& cell : cells)
        labelHeight = std::max(labelHeight, cell.label.height * kLabelScale);
    const int boardWidth = BoardWidth(scale), boardHeight = BoardHeight(scale);
    const int cellWidth = boardWidth + kGap, cellHeight = boardHeight + labelHeight + kGap;
    const int columns = std::min<int>(kSheetColumns, std::max<int>(1, static_cast<int>(cells.size())));
    const int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
    const int width = columns * cellWidth + kGap, height = std::max(1, rows) * cellHeight + kGap;
    std::vector<unsigned char> sheet(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (std::size_t at = 0; at < sheet.size(); at += 3)
        Put(sheet.data() + at, kBoard);
    std::vector<unsigned char> board(static_cast<std::size_t>(boardWidth) * static_cast<std::size_t>(boardHeight) * 3);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const int left = kGap + static_cast<int>(k) % columns * cellWidth;
        const int top = kGap + static_cast<int>(k) / columns * cellHeight;
        DrawBoard(cells[k].pixels, scale, board.data());
        for (int y = 0; y < boardHeight; ++y)
            std::copy_n(board.data() + static_cast<std::size_t>(y) * boardWidth * 3, boardWidth * 3,
                        sheet.data() + (static_cast<std::size_t>(top + y) * width + left) * 3);
        const Bitmap& label = cells[k].label;
        for (int y = 0; y < label.height * kLabelScale; ++y)
            for (int x = 0; x < std::min(label.width * kLabelScale, boardWidth); ++x)
                if (label.Lit(x / kLabelScale, y / kLabelScale))
                    Put(sheet.data() + (static_cast<std::size_t>(top + boardHeight + y) * width + left + x) * 3,
                        kLitLed);
    }
    if (!StartVips(error))
        return false;
    try {
        WriteToBytes(SrgbImage(sheet, width, height), ".png", VImage::option()->set("compression", 9)->set("strip", true),
                     png);
    } catch (const vips::VError& failure) {
        error = std::string("libvips can't write the sheet: ") + failure.what();
        return false;
    }
    return true;
}

bool SaveBoardAnimation(const std::vector<Frame>& frames, const AnimationOptions& options, const std::string& path,
                        SavedAnimation& saved, std::string& error) {
    std::string bytes;
    if (!EncodeBoardAnimation(frames, options, bytes, error))
        return false;
    if (!ReplaceFile(path, bytes, error))
        return false;
    saved.pictures = AnimationTiming(frames, options.format).size();
    saved.bytes = bytes.size();
    return true;
}
