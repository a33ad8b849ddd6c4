#include "picture_load/video_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include "frames/frames.h"

using vips::VImage;

namespace {

const AVRational kMicroseconds = {1, 1000000};

// The demuxer the first bytes called for, and no other: FFmpeg would
// otherwise guess, and some of its formats read further files or URLs.
const char* DemuxerOf(PictureFormat format) {
    switch (format) {
        case PictureFormat::kMp4: return "mov";
        case PictureFormat::kMatroska: return "matroska";
        case PictureFormat::kAvi: return "avi";
        default: return nullptr;
    }
}

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScalerFreer {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

// "12.5", "600": seconds for a message.
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    std::string shown = text;
    if (shown.size() > 2 && shown.compare(shown.size() - 2, 2, ".0") == 0)
        shown.erase(shown.size() - 2);
    return shown;
}

// The quarter turns a phone's clip asks for, as the EXIF orientation that
// turns a picture the same way (1: none).
int OrientationOf(const AVStream& stream) {
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (matrix == nullptr)
        return 1;
    const double counterclockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterclockwise))
        return 1;
    const int clockwise = static_cast<int>(std::lround(-counterclockwise / 90)) % 4;
    switch ((clockwise + 4) % 4) {
        case 1: return 6;
        case 2: return 3;
        case 3: return 8;
        default: return 1;
    }
}

class VideoSource : public PictureSource {
public:
    VideoSource(std::string path, const GeometryOptions& options)
        : path_(std::move(path)), clip_(options.clip), exact_(options.fit == FitMode::kNone || options.sample) {}

    bool Open(PictureFormat format, std::string& error);
    bool Frame(int index, VImage& frame, std::uint64_t& delay, std::string& error) override;

private:
    bool OpenDecoder(std::string& error);
    bool Plan(std::string& error);
    bool Seek();
    bool Decode(bool& ended, std::string& error);
    std::int64_t TimeOf(const AVFrame& frame);
    std::int64_t DurationOf(const AVFrame& frame) const;
    bool Luma(const AVFrame& frame, const std::uint8_t*& luma, int& stride, bool& limited, std::string& error);
    bool ToGrey(const AVFrame& frame, VImage& grey, std::string& error);
    std::string Damaged() const { return path_ + ": the video is damaged or cut short"; }

    std::string path_;
    ClipOptions clip_;
    bool exact_;     // every pixel as stored: a fit of one pixel to one, or by the nearest
    int block_ = 1;  // the side of the blocks of pixels each frame is shrunk by
    std::unique_ptr<AVFormatContext, FormatCloser> format_;
    std::unique_ptr<AVCodecContext, CodecCloser> codec_;
    std::unique_ptr<AVPacket, PacketFreer> packet_{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFreer> decoded_{av_frame_alloc()};
    std::unique_ptr<AVFrame, FrameFreer> pending_{av_frame_alloc()};
    std::unique_ptr<SwsContext, ScalerFreer> scaler_;
    std::vector<std::uint8_t> grey_;
    std::vector<float> shrunk_;
    AVStream* stream_ = nullptr;
    FramePicker picker_{ClipSpan()};
    std::int64_t origin_ = AV_NOPTS_VALUE;  // the stream's first moment, in its time base
    std::int64_t length_ = -1;              // the stream's own length, µs, when it says
    std::int64_t lastTime_ = -1;            // of the last frame decoded, µs
    std::int64_t end_ = 0;                  // where the last frame decoded stops showing, µs
    bool hasPending_ = false;
    bool draining_ = false;
    bool finished_ = false;
};

bool VideoSource::Open(PictureFormat format, std::string& error) {
    const AVInputFormat* demuxer = av_find_input_format(DemuxerOf(format));
    AVDictionary* settings = nullptr;
    av_dict_set(&settings, "protocol_whitelist", "file", 0);
    AVFormatContext* opened = nullptr;
    const int status = avformat_open_input(&opened, path_.c_str(), demuxer, &settings);
    av_dict_free(&settings);
    if (status < 0 || packet_ == nullptr || decoded_ == nullptr || pending_ == nullptr) {
        error = Damaged();
        return false;
    }
    format_.reset(opened);
    if (avformat_find_stream_info(format_.get(), nullptr) < 0) {
        error = Damaged();
        return false;
    }
    return OpenDecoder(error) && Plan(error) && Seek();
}

bool VideoSource::OpenDecoder(std::string& error) {
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index == AVERROR_STREAM_NOT_FOUND) {
        error = path_ + " holds no video";
        return false;
    }
    stream_ = index >= 0 ? format_->streams[index] : nullptr;
    if (decoder == nullptr) {
        const char* name = stream_ != nullptr ? avcodec_get_name(stream_->codecpar->codec_id) : "its codec";
        error = path_ + ": no decoder here for its video (" + name + ")";
        return false;
    }
    // Audio and subtitles are never read.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        format_->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    codec_.reset(avcodec_alloc_context3(decoder));
    if (codec_ == nullptr || avcodec_parameters_to_context(codec_.get(), stream_->codecpar) < 0) {
        error = path_ + ": no room to decode the video";
        return false;
    }
    codec_->thread_count = 0;  // as many as there are cores
    codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(codec_.get(), decoder, nullptr) < 0) {
        error = path_ + ": no decoder here for its video (" + avcodec_get_name(stream_->codecpar->codec_id) + ")";
        return false;
    }
    width = stream_->codecpar->width;
    height = stream_->codecpar->height;
    // A frame shrunk by whole blocks, averaged in linear light, still
    // leaves 8 of its pixels or more for each display pixel; the fit then
    // works on far fewer pixels.
    if (!exact_)
        block_ = std::max(1, std::min(width / (8 * kDisplayWidth), height / (8 * kDisplayHeight)));
    orientation = OrientationOf(*stream_);
    turnsEveryFrame = true;
    streamed = true;
    return true;
}

// From what the container says, before any frame is decoded: the size,
// the part taken, the rate, and so the frames it makes, within the limits.
bool VideoSource::Plan(std::string& error) {
    if (width <= 0 || height <= 0) {
        error = Damaged();
        return false;
    }
    if (!CheckSize(path_, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), 1, error))
        return false;
    width /= block_;  // the frames as they are handed on
    height /= block_;
    origin_ = stream_->start_time;
    if (stream_->duration > 0)
        length_ = av_rescale_q(stream_->duration, stream_->time_base, kMicroseconds);
    const std::int64_t known = length_ > 0 ? length_ : format_->duration > 0 ? format_->duration : -1;
    if (known > 0 && clip_.start >= known) {
        error = path_ + " is " + Seconds(known / 1e6) + " s long; -start " + Seconds(clip_.start / 1e6) +
                " is past its end";
        return false;
    }
    ClipSpan span;
    span.start = clip_.start;
    span.end = clip_.duration > 0 ? clip_.start + clip_.duration : INT64_MAX;
    const AVRational own = stream_->avg_frame_rate.num > 0 ? stream_->avg_frame_rate : stream_->r_frame_rate;
    const double ownRate = own.num > 0 && own.den > 0 ? av_q2d(own) : 0;
    const double cap = clip_.fps > 0 ? clip_.fps : kVideoRate;
    span.rate = ownRate > 0 && ownRate <= cap ? 0 : cap;
    picker_ = FramePicker(span);

    const std::int64_t taken = std::min(span.end, known > 0 ? known : span.end) - span.start;
    const double seconds = taken / 1e6, rate = span.rate > 0 ? span.rate : ownRate;
    const double foretold = known > 0 || clip_.duration > 0 ? seconds * rate : 0;
    if (foretold > static_cast<double>(kMostFrames) + 0.5) {
        const double fitRate = std::floor(kMostFrames / seconds * 10) / 10;
        const double fitSeconds = std::floor(kMostFrames / rate * 10) / 10;
        error = path_ + ": " + Seconds(seconds) + " s at " + Seconds(rate) + " frames a second make " +
                std::to_string(std::llround(foretold)) + " frames, over the limit of " + std::to_string(kMostFrames) +
                "; take " + (fitRate >= 0.1 ? "-fps " + Seconds(fitRate) + " or " : std::string()) + "-duration " +
                Seconds(fitSeconds);
        return false;
    }
    frames = std::max(1, static_cast<int>(std::lround(foretold)));
    return true;
}

// To the key frame before the start; the frames before the start itself
// are decoded and passed over.
bool VideoSource::Seek() {
    if (clip_.start <= 0)
        return true;
    const std::int64_t origin = origin_ != AV_NOPTS_VALUE ? origin_ : 0;
    const std::int64_t target = origin + av_rescale_q(clip_.start, kMicroseconds, stream_->time_base);
    if (av_seek_frame(format_.get(), stream_->index, target, AVSEEK_FLAG_BACKWARD) >= 0)
        avcodec_flush_buffers(codec_.get());
    return true;
}

// The next frame the decoder gives, into `decoded_`. At the end of the
// stream, false with `ended`; on a fault of the file, false with `error`.
bool VideoSource::Decode(bool& ended, std::string& error) {
    ended = false;
    for (;;) {
        const int received = avcodec_receive_frame(codec_.get(), decoded_.get());
        if (received >= 0) {
            if (decoded_->decode_error_flags != 0 || (decoded_->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
                error = Damaged();
                return false;
            }
            return true;
        }
        if (received == AVERROR_EOF) {
            ended = true;
            return false;
        }
        if (received != AVERROR(EAGAIN)) {
            error = Damaged();
            return false;
        }
        if (draining_) {  // the decoder wants more, and there is no more
            ended = true;
            return false;
        }
        const int read = av_read_frame(format_.get(), packet_.get());
        if (read == AVERROR_EOF) {
            draining_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        if (read < 0) {
            error = read == AVERROR(ENOMEM) ? path_ + ": no room to decode the video" : Damaged();
            return false;
        }
        const bool ours = packet_->stream_index == stream_->index;
        const int sent = ours ? avcodec_send_packet(codec_.get(), packet_.get()) : 0;
        av_packet_unref(packet_.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            error = Damaged();
            return false;
        }
    }
}

// A frame's time on the clip's clock, in µs from the stream's start; a
// frame without one, or one that would go back, follows the frame before.
std::int64_t VideoSource::TimeOf(const AVFrame& frame) {
    const std::int64_t stamp = frame.best_effort_timestamp;
    if (origin_ == AV_NOPTS_VALUE && stamp != AV_NOPTS_VALUE)
        origin_ = stamp;
    std::int64_t time = stamp != AV_NOPTS_VALUE ? av_rescale_q(stamp - origin_, stream_->time_base, kMicroseconds)
                                                : std::max<std::int64_t>(end_, 0);
    time = std::max(time, lastTime_ < 0 ? time : lastTime_ + 1);
    lastTime_ = time;
    return time;
}

// How long a frame shows by its own account: its duration, or one frame
// at the stream's rate.
std::int64_t VideoSource::DurationOf(const AVFrame& frame) const {
    if (frame.pkt_duration > 0)
        return av_rescale_q(frame.pkt_duration, stream_->time_base, kMicroseconds);
    const AVRational rate = stream_->avg_frame_rate.num > 0 ? stream_->avg_frame_rate : stream_->r_frame_rate;
    return rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), kMicroseconds) : 0;
}

// Light in linear light of each luma byte, as sRGB encodes it: full
// range, or limited (16 black, 235 white).
std::vector<float> LinearLight(bool limited) {
    std::vector<float> light(256);
    for (int value = 0; value < 256; ++value) {
        const double encoded = std::clamp(limited ? (value - 16) / 219.0 : value / 255.0, 0.0, 1.0);
        light[static_cast<std::size_t>(value)] =
            static_cast<float>(encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4));
    }
    return light;
}

// Formats whose first plane is 8-bit luma, read as it is.
bool HasLumaPlane(int format) {
    switch (format) {
        case AV_PIX_FMT_YUV420P: case AV_PIX_FMT_YUV422P: case AV_PIX_FMT_YUV444P: case AV_PIX_FMT_YUV440P:
        case AV_PIX_FMT_YUVJ420P: case AV_PIX_FMT_YUVJ422P: case AV_PIX_FMT_YUVJ444P: case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVA420P: case AV_PIX_FMT_NV12: case AV_PIX_FMT_NV21: case AV_PIX_FMT_GRAY8:
            return true;
        default:
            return false;
    }
}

// The frame's luma, 8 bits a pixel: its own first plane, or converted.
bool VideoSource::Luma(const AVFrame& frame, const std::uint8_t*& luma, int& stride, bool& limited,
                       std::string& error) {
    limited = frame.color_range != AVCOL_RANGE_JPEG && frame.format != AV_PIX_FMT_YUVJ420P &&
              frame.format != AV_PIX_FMT_YUVJ422P && frame.format != AV_PIX_FMT_YUVJ444P &&
              frame.format != AV_PIX_FMT_YUVJ440P && frame.format != AV_PIX_FMT_GRAY8;
    if (HasLumaPlane(frame.format)) {
        luma = frame.data[0];
        stride = frame.linesize[0];
        return true;
    }
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame.width, frame.height,
                                       static_cast<AVPixelFormat>(frame.format), frame.width, frame.height,
                                       AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr));
    if (scaler_ == nullptr) {
        error = Damaged();
        return false;
    }
    const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
    sws_setColorspaceDetails(scaler_.get(), coefficients, limited ? 0 : 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    limited = false;
    grey_.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
    std::uint8_t* planes[4] = {grey_.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {frame.width, 0, 0, 0};
    sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    luma = grey_.data();
    stride = frame.width;
    return true;
}

// The frame's light, in linear light: each block of pixels averaged, as
// the fit averages, in three equal bands of scRGB (what the fit reads a
// colour picture as).
bool VideoSource::ToGrey(const AVFrame& frame, VImage& grey, std::string& error) {
    const std::uint8_t* luma = nullptr;
    int stride = 0;
    bool limited = false;
    if (!Luma(frame, luma, stride, limited, error))
        return false;
    static const std::vector<float> kFull = LinearLight(false), kLimited = LinearLight(true);
    const std::vector<float>& light = limited ? kLimited : kFull;
    const int across = frame.width / block_, down = frame.height / block_;
    const float share = 1.0f / static_cast<float>(block_ * block_);
    shrunk_.assign(static_cast<std::size_t>(across) * static_cast<std::size_t>(down), 0.0f);
    for (int row = 0; row < down; ++row) {
        float* sums = shrunk_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(across);
        for (int line = row * block_; line < (row + 1) * block_; ++line) {
            const std::uint8_t* pixel = luma + static_cast<std::ptrdiff_t>(line) * stride;
            for (int column = 0; column < across; ++column)
                for (int i = 0; i < block_; ++i)
                    sums[column] += light[*pixel++];
        }
        for (int column = 0; column < across; ++column)
            sums[column] *= share;
    }
    const VImage one = VImage::new_from_memory(shrunk_.data(), shrunk_.size() * sizeof(float), across, down, 1,
                                               VIPS_FORMAT_FLOAT);
    grey = VImage::bandjoin({one, one, one}).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_scRGB));
    return true;
}

bool VideoSource::Frame(int, VImage& frame, std::uint64_t& delay, std::string& error) {
    while (!finished_) {
        bool ended = false;
        if (!Decode(ended, error) && !ended)
            return false;
        if (ended && length_ > 0 && end_ < length_ - std::max<std::int64_t>(500000, length_ / 20)) {
            error = Damaged();  // the stream stops well before the length its container gives
            return false;
        }
        std::int64_t time = 0;
        if (!ended) {
            time = TimeOf(*decoded_);
            end_ = std::max(end_, time + DurationOf(*decoded_));
        }
        delay = ended ? picker_.End(end_) : picker_.Next(time);
        const bool shows = hasPending_ && delay > 0;
        if (shows && !ToGrey(*pending_, frame, error))
            return false;
        av_frame_unref(pending_.get());
        hasPending_ = !ended;
        if (hasPending_)
            av_frame_move_ref(pending_.get(), decoded_.get());
        finished_ = ended || picker_.Done();
        if (shows)
            return true;
    }
    frame = VImage();
    delay = 0;
    return true;
}

}  // namespace

bool OpenVideo(const std::string& path, PictureFormat format, const GeometryOptions& options,
               std::unique_ptr<PictureSource>& video, std::string& error) {
    auto source = std::make_unique<VideoSource>(path, options);
    if (!source->Open(format, error))
        return false;
    video = std::move(source);
    return true;
}

void SilenceVideoLibraries() {
    av_log_set_level(AV_LOG_QUIET);
}
