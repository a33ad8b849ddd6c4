/*
 * Turns a display's pixel bits into terminal text, either a framed picture of half blocks or a
 * grid of # and ., and formats the report lines printed beside it. SecondsText is the one time
 * format: CountAndSeconds builds on it for CountAndTime and TotalLine, and AnimationLine uses it
 * directly.
 */
#include "terminal_drawing/terminal_drawing.h"

namespace {

bool Lit(const PixelBits& pixels, int row, int column) {
    return pixels[PixelIndex(row, column)];
}

std::string Repeated(const char* piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string CountAndSeconds(std::uint64_t files, std::uint64_t milliseconds) {
    // Only exactly one takes "file"; zero reads "0 files".
    return std::to_string(files) + (files == 1 ? " file, " : " files, ") + SecondsText(milliseconds);
}

}  // namespace

std::string SecondsText(std::uint64_t milliseconds) {
    // Rounds to tenths half up: 9449 ms gives 94 + 0 = 94, "9.4 s"; 9450 ms gives 94 + 1 = 95,
    // "9.5 s".
    const std::uint64_t tenths = milliseconds / 100 + (milliseconds % 100 >= 50 ? 1 : 0);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// Two pixel rows per text line, so that the picture keeps its shape.
std::string HalfBlockDrawing(const PixelBits& pixels) {
    // Indexed [top pixel lit][bottom pixel lit]: both dark is a space, only the bottom lit is the
    // lower half block, only the top lit is the upper half, both lit is the full block.
    static const char* const kCells[2][2] = {{" ", "\u2584"}, {"\u2580", "\u2588"}};
    const std::string rule = Repeated("\u2500", kDisplayWidth);
    std::string drawing = "\u250c" + rule + "\u2510\n";
    for (int row = 0; row < kDisplayHeight; row += 2) {
        drawing += "\u2502";
        for (int column = 0; column < kDisplayWidth; ++column)
            drawing += kCells[Lit(pixels, row, column)][Lit(pixels, row + 1, column)];
        drawing += "\u2502\n";
    }
    return drawing + "\u2514" + rule + "\u2518\n";
}

std::string AsciiDrawing(const PixelBits& pixels) {
    std::string drawing;
    for (const std::string& row : PixelRows(pixels, '#', '.'))
        drawing += row + '\n';
    return drawing;
}

std::string DelayLine(std::uint64_t delay) {
    return "Delay: " + std::to_string(delay) + " ms\n";
}

std::string CountAndTime(std::uint64_t files, std::uint64_t milliseconds) {
    return CountAndSeconds(files, milliseconds) + "\n";
}

std::string AnimationLine(const std::string& path, std::uint64_t frames, std::uint64_t milliseconds,
                          std::uint64_t bytes) {
    return path + ": " + std::to_string(frames) + (frames == 1 ? " frame, " : " frames, ") + SecondsText(milliseconds) +
           ", " + std::to_string((bytes + 1023) / 1024) + " KB\n";
}

std::string TotalLine(std::uint64_t files, std::uint64_t milliseconds) {
    return CountAndSeconds(files, milliseconds) + " in all\n";
}
