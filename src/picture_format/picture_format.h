// Telling a picture's format from its first bytes, and the limits on what
// gtbmake decodes: the headers that say how large a picture will be are
// read here, before any decoder runs, so that a small file cannot unpack
// into more than memory holds, and a cut or damaged one is refused in its
// own words. Plain bytes in, no picture library.
#ifndef XBM2GTB_PICTURE_FORMAT_H
#define XBM2GTB_PICTURE_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "frames/frames.h"

enum class PictureFormat {
    kPng, kJpeg, kGif, kWebp, kTiff, kPnm, kBmp, kSvg, kXbm,
    kMp4,       // and QuickTime's MOV, whose boxes it shares
    kMatroska,  // MKV and WebM
    kAvi,
    kUnknown
};

// Whether the format holds a video, which FFmpeg decodes as a stream.
bool IsVideo(PictureFormat format);

// For messages: "PNG, JPEG, GIF, WebP, TIFF, PNM, SVG, BMP or XBM", and
// "MP4, MOV, MKV, WebM or AVI".
extern const char kPictureFormatNames[];
extern const char kVideoFormatNames[];

// How many of the first bytes SniffFormat wants: enough for an SVG's or an
// XBM's opening lines.
const std::size_t kSignatureBytes = 4096;

PictureFormat SniffFormat(const std::string& firstBytes);

// The limits: pixels of one frame and of all frames (an animation's
// frames are at most kMostFrames, frames.h).
const std::uint64_t kMaxFramePixels = 100000000;
const std::uint64_t kMaxAnimationPixels = 400000000;
// An SVG is drawn whole in memory, four bytes a pixel: a smaller limit.
const std::uint64_t kMaxSvgPixels = 50000000;

// "PATH: the picture is damaged or cut short".
std::string Damaged(const std::string& path);

// Whether a picture of this size, in `frames` frames, is within the
// limits; when not, `error` says which, naming the file.
bool CheckSize(const std::string& path, std::uint64_t width, std::uint64_t height,
               std::uint64_t frames, std::string& error);

// The size a PNG, JPEG or WebP header declares, read from the first bytes
// before any decoder is asked: false when it is not there to read (a JPEG
// whose frame header comes after large metadata, say).
bool DeclaredSize(PictureFormat format, const std::string& firstBytes, std::uint64_t& width,
                  std::uint64_t& height);

// A BMP's header: its size, and how far into the file its pixels can
// reach, so that nothing past them is read.
struct BmpHeader {
    std::uint64_t width = 0;
    std::uint64_t height = 0;  // whether stored bottom up or top down
    std::uint64_t dataEnd = 0;
};

const std::size_t kBmpHeaderBytes = 54;

// Reads the header at the start of `bytes`: the 12-byte OS/2 one, with
// 16-bit sizes, or the Windows ones of 40 bytes and more.
bool ReadBmpHeader(const std::string& path, const std::string& bytes, BmpHeader& header,
                   std::string& error);

// A netpbm header: "P1" to "P6", the width, the height, and for grey and
// colour the largest sample.
struct PnmHeader {
    char kind = '1';
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t largest = 1;
    std::size_t dataStart = 0;  // just past the header
};

bool ReadPnmHeader(const std::string& path, const std::string& bytes, PnmHeader& header,
                   std::string& error);

// A plain PBM ("P1") with a space between every two bits, as libvips needs
// them; netpbm does not ("0110" is four pixels). Anything but 0, 1, spaces
// and comments after the header, or too few bits, is refused.
bool SpacePlainPbm(const std::string& path, const std::string& text, const PnmHeader& header,
                   std::string& spaced, std::string& error);

// Walks a GIF's blocks without decoding them: how many frames it holds, on
// a screen of what size. A file that ends before its trailer is cut short.
struct GifLayout {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t frames = 0;
};

bool ReadGifLayout(const std::string& path, const std::string& bytes, GifLayout& layout,
                   std::string& error);

#endif
