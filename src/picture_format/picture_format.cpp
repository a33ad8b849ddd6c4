/*
 * Tells a file's format from its first bytes and reads the sizes and layout its header declares,
 * so a picture can be named, sized or refused before it is decoded. SniffFormat tries fixed
 * signatures first and the text formats last. DeclaredSize reads PNG, JPEG and WebP sizes. The
 * BMP, PNM and GIF readers check their headers, find where the data starts or ends, and send the
 * sizes to CheckSize for the pixel and frame limits. Damaged gives one wording for any cut or
 * malformed header.
 */
#include "picture_format/picture_format.h"

#include <algorithm>
#include <cstring>
#include <iterator>

const char kPictureFormatNames[] = "PNG, JPEG, GIF, WebP, TIFF, PNM, SVG, BMP or XBM";
const char kVideoFormatNames[] = "MP4, MOV, MKV, WebM or AVI";

bool IsVideo(PictureFormat format) {
    return format == PictureFormat::kMp4 || format == PictureFormat::kMatroska || format == PictureFormat::kAvi;
}

namespace {

// The length is passed in so that prefixes holding a zero byte, such as "II*\0", compare whole;
// input shorter than the prefix never matches.
bool StartsWith(const std::string& bytes, std::size_t at, const char* prefix, std::size_t length) {
    return bytes.size() >= at + length && bytes.compare(at, length, prefix, length) == 0;
}

bool StartsWith(const std::string& bytes, const char* prefix) {
    return StartsWith(bytes, 0, prefix, std::strlen(prefix));
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Past a byte-order mark, white space and C comments: where a text
// format's first word stands.
std::size_t TextStart(const std::string& bytes) {
    std::size_t at = StartsWith(bytes, "\xef\xbb\xbf") ? 3 : 0;
    for (;;) {
        while (at < bytes.size() && IsSpace(bytes[at]))
            ++at;
        if (bytes.compare(at, 2, "/*") == 0) {
            const std::size_t end = bytes.find("*/", at + 2);
            at = end == std::string::npos ? bytes.size() : end + 2;
        } else if (bytes.compare(at, 2, "//") == 0) {
            at = std::min(bytes.find('\n', at), bytes.size());
        } else {
            return at;
        }
    }
}

bool IsSvg(const std::string& bytes) {
    const std::size_t start = TextStart(bytes);
    // The first word must open a tag, and "<svg" or an SVG doctype may come anywhere after it, as
    // after an XML declaration.
    return start < bytes.size() && bytes[start] == '<' &&
           (bytes.find("<svg", start) != std::string::npos ||
            bytes.find("<!DOCTYPE svg", start) != std::string::npos);
}

// An ISO media file (MP4, MOV) is a run of boxes, each its length and a
// four-letter type: the first one names the file's kind ("ftyp"), or in
// QuickTime's older files is already one of its own.
bool IsIsoMedia(const std::string& bytes) {
    static const char* const kFirstBoxes[] = {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};
    // The first four bytes, the box's length, are not checked; only the type at bytes 4 to 7 is.
    return bytes.size() >= 8 && std::any_of(std::begin(kFirstBoxes), std::end(kFirstBoxes), [&](const char* box) {
               return bytes.compare(4, 4, box) == 0;
           });
}

bool IsXbm(const std::string& bytes) {
    const std::size_t start = TextStart(bytes);
    const auto has = [&](const char* word) { return bytes.find(word, start) != std::string::npos; };
    return (bytes.compare(start, 7, "#define") == 0 && has("_width")) ||
           ((bytes.compare(start, 6, "static") == 0 || bytes.compare(start, 8, "unsigned") == 0) &&
            has("_bits"));
}

// Reads `size` bytes as a little-endian number, the last byte highest: 0x2c 0x01 gives 300. The
// caller keeps at + size within the bytes.
std::uint64_t Little(const std::string& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::uint64_t SignedMagnitude32(std::uint64_t value) {
    // Turns a 32-bit two's complement value into its magnitude: 0xffffff38, which is -200, gives
    // 200.
    return value >= 0x80000000u ? 0x100000000u - value : value;
}

// Netpbm headers: white space and "#" comments between decimal fields.
class PnmFields {
public:
    PnmFields(const std::string& bytes, std::size_t at) : bytes_(bytes), at_(at) {}

    // Reads one decimal field, so "12 " gives 12. It fails on no digits, on digits ended by any
    // other character, or past 2^40, which is checked before the multiply so the value can't
    // overflow.
    bool Next(std::uint64_t& value) {
        SkipSpaceAndComments();
        const std::size_t start = at_;
        value = 0;
        for (; at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9'; ++at_) {
            if (value > (std::uint64_t{1} << 40))
                return false;  // no real size is this long
            value = value * 10 + static_cast<std::uint64_t>(bytes_[at_] - '0');
        }
        return at_ > start && (at_ == bytes_.size() || IsSpace(bytes_[at_]) || bytes_[at_] == '#');
    }

    // One white-space character ends the header of the binary kinds.
    std::size_t End() const { return std::min(at_ + 1, bytes_.size()); }

private:
    void SkipSpaceAndComments() {
        while (at_ < bytes_.size() && (IsSpace(bytes_[at_]) || bytes_[at_] == '#')) {
            if (bytes_[at_] == '#')
                at_ = std::min(bytes_.find('\n', at_), bytes_.size());
            else
                ++at_;
        }
    }

    const std::string& bytes_;
    std::size_t at_;
};

// A GIF's data sub-blocks: a length byte, that many bytes, until a zero.
bool SkipSubBlocks(const std::string& bytes, std::size_t& at) {
    // Stops with true after the zero-length block; running off the end gives false, and `at` may
    // then lie past the size.
    while (at < bytes.size()) {
        const std::size_t length = static_cast<unsigned char>(bytes[at]);
        ++at;
        if (length == 0)
            return true;
        at += length;
    }
    return false;
}

std::size_t ColourTableBytes(unsigned char packed) {
    // The top bit says a table follows, and the low three bits n give 2^(n+1) entries of 3 bytes
    // each: n = 7 gives 768 bytes, n = 0 gives 6.
    return (packed & 0x80) != 0 ? 3u << ((packed & 7) + 1) : 0;
}

}  // namespace

// Fixed signatures are tried first; SVG and XBM, which skip to their first word and then search
// the text, come last, after every signature.
PictureFormat SniffFormat(const std::string& bytes) {
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n"))
        return PictureFormat::kPng;
    if (StartsWith(bytes, "\xff\xd8\xff"))
        return PictureFormat::kJpeg;
    if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a"))
        return PictureFormat::kGif;
    if (StartsWith(bytes, "RIFF") && StartsWith(bytes, 8, "WEBP", 4))
        return PictureFormat::kWebp;
    if (StartsWith(bytes, "RIFF") && StartsWith(bytes, 8, "AVI ", 4))
        return PictureFormat::kAvi;
    if (StartsWith(bytes, "\x1a\x45\xdf\xa3"))
        return PictureFormat::kMatroska;
    if (IsIsoMedia(bytes))
        return PictureFormat::kMp4;
    if (StartsWith(bytes, 0, "II*\0", 4) || StartsWith(bytes, 0, "MM\0*", 4) ||
        StartsWith(bytes, 0, "II+\0", 4) || StartsWith(bytes, 0, "MM\0+", 4))
        return PictureFormat::kTiff;
    // A Netpbm file starts with "P", a digit 1 to 6 and white space.
    if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6' && IsSpace(bytes[2]))
        return PictureFormat::kPnm;
    if (StartsWith(bytes, "BM"))
        return PictureFormat::kBmp;
    if (IsSvg(bytes))
        return PictureFormat::kSvg;
    if (IsXbm(bytes))
        return PictureFormat::kXbm;
    return PictureFormat::kUnknown;
}

std::string Damaged(const std::string& path) {
    return path + ": the picture is damaged or cut short";
}

// The per-frame test comes first, then the frame count, then the total, so the first limit
// exceeded names the error.
bool CheckSize(const std::string& path, std::uint64_t width, std::uint64_t height,
               std::uint64_t frames, std::string& error) {
    // Sizes come from headers of at most 32 bits a side, so no product overflows.
    if (width * height > kMaxFramePixels) {
        error = path + ": the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels, over the limit of 100 million pixels a frame";
        return false;
    }
    if (frames > kMostFrames) {
        error = path + ": the animation has " + std::to_string(frames) +
                " frames, over the limit of " + std::to_string(kMostFrames);
        return false;
    }
    if (width * height * frames > kMaxAnimationPixels) {
        error = path + ": the animation's " + std::to_string(frames) +
                " frames hold over 400 million pixels, the limit";
        return false;
    }
    return true;
}

namespace {

std::uint64_t Big(const std::string& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The frame header (SOF0 to SOF15, but not the DHT, JPG and DAC markers
// that share the range) holds the height and the width.
bool JpegSize(const std::string& bytes, std::uint64_t& width, std::uint64_t& height) {
    // Segments start after the two-byte start marker. Each one is 0xff, a marker and a big-endian
    // length that counts itself, so the next starts 2 + length on. Nine bytes from `at` must be
    // there, so the width at at + 7 can be read.
    for (std::size_t at = 2; at + 9 <= bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) != 0xff)
            return false;
        const unsigned marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xff) {
            ++at;  // fill bytes
            continue;
        }
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            height = Big(bytes, at + 5, 2);
            width = Big(bytes, at + 7, 2);
            return true;
        }
        at += 2 + Big(bytes, at + 2, 2);
    }
    return false;
}

bool WebpSize(const std::string& bytes, std::uint64_t& width, std::uint64_t& height) {
    if (bytes.size() < 30)
        return false;
    // The chunk type at byte 12 picks the layout: VP8X stores width and height less one in 3 bytes
    // each, VP8L packs them less one into two 14-bit fields, and VP8 keeps the low 14 bits of two
    // 2-byte fields.
    if (bytes.compare(12, 4, "VP8X") == 0) {
        width = Little(bytes, 24, 3) + 1;
        height = Little(bytes, 27, 3) + 1;
    } else if (bytes.compare(12, 4, "VP8L") == 0 && static_cast<unsigned char>(bytes[20]) == 0x2f) {
        const std::uint64_t bits = Little(bytes, 21, 4);
        width = (bits & 0x3fff) + 1;
        height = ((bits >> 14) & 0x3fff) + 1;
    } else if (bytes.compare(12, 4, "VP8 ") == 0) {
        width = Little(bytes, 26, 2) & 0x3fff;
        height = Little(bytes, 28, 2) & 0x3fff;
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool DeclaredSize(PictureFormat format, const std::string& bytes, std::uint64_t& width,
                  std::uint64_t& height) {
    switch (format) {
        case PictureFormat::kPng:
            // The first chunk must be IHDR, whose width and height are 4-byte big-endian numbers
            // at bytes 16 and 20.
            if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0)
                return false;
            width = Big(bytes, 16, 4);
            height = Big(bytes, 20, 4);
            return true;
        case PictureFormat::kJpeg: return JpegSize(bytes, width, height);
        case PictureFormat::kWebp: return WebpSize(bytes, width, height);
        default: return false;
    }
}

bool ReadBmpHeader(const std::string& path, const std::string& bytes, BmpHeader& header,
                   std::string& error) {
    const std::uint64_t kCoreHeader = 12, kInfoHeader = 40;
    // The header size at byte 14, after the 14-byte file header, picks the layout: 12 is the core
    // header with 16-bit fields; anything else must be at least 40, with 32-bit fields.
    const std::uint64_t infoSize = bytes.size() >= 18 ? Little(bytes, 14, 4) : 0;
    const bool core = infoSize == kCoreHeader;
    if ((!core && infoSize < kInfoHeader) || bytes.size() < 14 + (core ? kCoreHeader : kInfoHeader)) {
        error = Damaged(path);
        return false;
    }
    header.width = core ? Little(bytes, 18, 2) : Little(bytes, 18, 4);
    header.height = core ? Little(bytes, 20, 2) : SignedMagnitude32(Little(bytes, 22, 4));
    const std::uint64_t bits = core ? Little(bytes, 24, 2) : Little(bytes, 28, 2);
    const std::uint64_t compression = core ? 0 : Little(bytes, 30, 4);
    const std::uint64_t kRle8 = 1, kRle4 = 2, kJpeg = 4, kPng = 5;
    const bool embedded = compression == kJpeg || compression == kPng;  // bits may be 0
    // A width of 2^31 or more would be negative in a signed field, and a zero bit depth is taken
    // only when a JPEG or PNG inside gives its own form.
    if (header.width == 0 || header.width >= 0x80000000u || header.height == 0 || bits > 64 ||
        (bits == 0 && !embedded)) {
        error = Damaged(path);
        return false;
    }
    if (!CheckSize(path, header.width, header.height, 1, error))
        return false;
    // Uncompressed rows are padded to 4 bytes; run-length coding takes at
    // most 2 bytes a pixel and 2 at each row's end; a JPEG or PNG inside
    // says its own length.
    std::uint64_t data = (header.width * bits + 31) / 32 * 4 * header.height;
    if (compression == kRle8 || compression == kRle4)
        data = (2 * header.width + 2) * header.height + 2;
    else if (embedded)
        data = Little(bytes, 34, 4);
    // The data ends at the pixel offset read at byte 10 plus its length. For example, 10 pixels of
    // 24 bits make rows of (240 + 31) / 32 * 4 = 32 bytes, so 5 rows from offset 54 end at 214.
    header.dataEnd = Little(bytes, 10, 4) + data;
    return true;
}

bool ReadPnmHeader(const std::string& path, const std::string& bytes, PnmHeader& header,
                   std::string& error) {
    // The kind is the digit after "P", and the fields start at byte 2. Bitmaps (P1, P4) have no
    // largest value, so it stays 1.
    header.kind = bytes.size() > 1 ? bytes[1] : '0';
    PnmFields fields(bytes, 2);
    const bool bitmap = header.kind == '1' || header.kind == '4';
    header.largest = 1;
    const bool read = fields.Next(header.width) && fields.Next(header.height) &&
                      (bitmap || fields.Next(header.largest));
    if (!read || header.width == 0 || header.height == 0 || header.largest == 0 || header.largest > 65535) {
        error = Damaged(path);
        return false;
    }
    header.dataStart = fields.End();
    return CheckSize(path, header.width, header.height, 1, error);
}

// Rewrites a plain bitmap's pixels as digits each followed by a space, so digits that touch come
// apart: a 2 x 2 body "0110" becomes "P1\n2 2\n0 1 1 0 ". Reading stops at width times height
// digits, or at the first character that is not a digit, a space or a comment.
bool SpacePlainPbm(const std::string& path, const std::string& text, const PnmHeader& header,
                   std::string& spaced, std::string& error) {
    const std::uint64_t needed = header.width * header.height;
    spaced = "P1\n" + std::to_string(header.width) + " " + std::to_string(header.height) + "\n";
    spaced.reserve(spaced.size() + 2 * needed);
    std::uint64_t bits = 0;
    for (std::size_t at = header.dataStart; at < text.size() && bits < needed; ++at) {
        const char c = text[at];
        if (c == '#') {
            at = std::min(text.find('\n', at), text.size());
        } else if (c == '0' || c == '1') {
            spaced += {c, ' '};
            ++bits;
        } else if (!IsSpace(c)) {
            break;
        }
    }
    if (bits < needed) {
        error = Damaged(path);
        return false;
    }
    return true;
}

bool ReadGifLayout(const std::string& path, const std::string& bytes, GifLayout& layout,
                   std::string& error) {
    const std::size_t kScreenEnd = 13, kImageDescriptor = 9;
    layout = GifLayout();
    if (bytes.size() < kScreenEnd) {
        error = Damaged(path);
        return false;
    }
    // The screen's width and height are 2-byte little-endian numbers at bytes 6 and 8, and byte 10
    // says whether a global colour table follows the 13-byte screen descriptor.
    layout.width = Little(bytes, 6, 2);
    layout.height = Little(bytes, 8, 2);
    std::size_t at = kScreenEnd + ColourTableBytes(static_cast<unsigned char>(bytes[10]));
    while (at < bytes.size()) {
        // Each block begins with one byte: ";" ends the file, "!" starts an extension and "," an
        // image. Any other byte, or sub-blocks cut short, counts as damage.
        const char block = bytes[at++];
        if (block == ';')  // the trailer: the whole file was there
            return CheckSize(path, layout.width, layout.height, layout.frames, error);
        bool whole = false;
        if (block == '!') {
            ++at;  // the extension's label
            whole = SkipSubBlocks(bytes, at);
        } else if (block == ',' && at + kImageDescriptor < bytes.size()) {
            // After the 9-byte descriptor, whose packed byte at +8 says whether a local table
            // follows, and one byte for the code size, the image's sub-blocks start.
            at += kImageDescriptor + ColourTableBytes(static_cast<unsigned char>(bytes[at + 8])) + 1;
            whole = SkipSubBlocks(bytes, at);
            ++layout.frames;
            if (layout.frames > kMostFrames)  // refused before the rest is walked
                return CheckSize(path, layout.width, layout.height, layout.frames, error);
        }
        if (!whole)
            break;
    }
    // A file with no trailer is damaged, even when every frame before its end was whole.
    error = Damaged(path);
    return false;
}
