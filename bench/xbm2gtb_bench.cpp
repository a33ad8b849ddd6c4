// Micro-benchmarks of the converter's steps: the XBM reader's throughput on
// generated texts, the load, the column encoding and the output name.
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include <benchmark/benchmark.h>

#include "display_file/display_file.h"
#include "main/load_text.h"
#include "xbm_parser/xbm_parser.h"

namespace {

// Decimal, so the rates SetBytesProcessed reports are in decimal megabytes; 16 * kMegabyte is
// 16,000,000 bytes.
const std::size_t kMegabyte = 1000 * 1000;
// Declares 48 x 16 pixels, which at 8 pixels a byte is the 96 values TypicalText writes.
const std::string kHeader =
    "#define img_width 48\n#define img_height 16\nstatic unsigned char img_bits[] = {\n";

// Appends whole pieces until the text holds at least `bytes`, so it can run past by up to one
// piece less a byte; the reserve covers that overshoot without regrowing.
std::string Repeat(const std::string& piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes)
        text += piece;
    return text;
}

// The last number goes after the repeats with no comma, closing the array.
std::string Array(const std::string& number, std::size_t bytes) {
    return kHeader + Repeat(number + ", ", bytes) + number + "};\n";
}

// 96 values of 0x5a, twelve a line with the line's first indented three spaces, the last ending in
// "};" instead of a comma.
std::string TypicalText() {
    std::string text = kHeader;
    for (int i = 0; i < 96; ++i)
        text += std::string(i % 12 == 0 ? "   " : " ") + "0x5a" + (i < 95 ? "," : "};") +
                (i % 12 == 11 ? "\n" : "");
    return text;
}

// The failure message holds the whole rest of the text; it is produced but
// thrown away here.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

void Parse(benchmark::State& state, const std::string& text) {
    NullBuffer null;
    // Failure messages go to a buffer that drops them for the whole timed loop; the old buffer is
    // put back afterwards so later output reaches stderr again.
    std::streambuf* const stderrBuffer = std::cerr.rdbuf(&null);
    for (auto _ : state) {
        // A fresh PixelBits each pass, so no iteration starts from the previous one's pixels.
        PixelBits bits;
        benchmark::DoNotOptimize(XBMParse(text, bits));
        benchmark::DoNotOptimize(bits.size());
    }
    std::cerr.rdbuf(stderrBuffer);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseTypical(benchmark::State& state) {
    Parse(state, TypicalText());
}
BENCHMARK(BM_ParseTypical);

void BM_ParseHexArray(benchmark::State& state) {
    Parse(state, Array("0xa5", static_cast<std::size_t>(state.range(0)) * kMegabyte));
}
BENCHMARK(BM_ParseHexArray)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_ParseDecimalArray(benchmark::State& state) {
    Parse(state, Array("165", 16 * kMegabyte));
}
BENCHMARK(BM_ParseDecimalArray)->Unit(benchmark::kMillisecond);

void BM_ParseLongComment(benchmark::State& state) {
    Parse(state, "/*" + Repeat("comment ", 16 * kMegabyte) + "*/\n");
}
BENCHMARK(BM_ParseLongComment)->Unit(benchmark::kMillisecond);

void BM_ParseWhitespace(benchmark::State& state) {
    Parse(state, Repeat(" \t\r\n", 16 * kMegabyte));
}
BENCHMARK(BM_ParseWhitespace)->Unit(benchmark::kMillisecond);

void BM_ParseFailingAtStart(benchmark::State& state) {
    // The leading "x" stops the parse at its first byte, so this times failing on a large text
    // rather than reading it.
    Parse(state, "x" + Repeat("0xa5, ", 16 * kMegabyte));
}
BENCHMARK(BM_ParseFailingAtStart)->Unit(benchmark::kMillisecond);

void BM_LoadText(benchmark::State& state) {
    // Written once, in the current folder, before the timed loop and removed after it, so only
    // LoadText is timed.
    const std::string path = "xbm2gtb_bench_load.xbm";
    const std::string content = Array("0xa5", 16 * kMegabyte);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    for (auto _ : state) {
        std::string text;
        benchmark::DoNotOptimize(LoadText(path, text));
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond);

void BM_EncodeColumns(benchmark::State& state) {
    PixelBits pixels(kDisplayPixels);
    // Every third pixel lit, giving the encoder a mix of lit and dark pixels across its columns.
    for (std::size_t i = 0; i < kDisplayPixels; i += 3)
        pixels.set(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeColumns(pixels));
}
BENCHMARK(BM_EncodeColumns);

void BM_DisplayFilePath(benchmark::State& state) {
    // A folder name that also holds ".xbm", and an upper-case extension.
    const std::string path = "pictures/old.xbm/Heart.XBM";
    for (auto _ : state)
        benchmark::DoNotOptimize(DisplayFilePath(path));
}
BENCHMARK(BM_DisplayFilePath);

}  // namespace

BENCHMARK_MAIN();
