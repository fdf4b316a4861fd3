// Movies through FFmpeg: libavformat reads the container, libavcodec decodes the video stream,
// libswscale scales each frame into the client area.
#include <algorithm>
#include <cstring>

#include "platform/media/ffmpeg_limits.h"
#include "platform/platform.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace tov::platform {

namespace {

// Decoding errors in a row after which a damaged stream counts as ended.
constexpr int kMaxBadPackets = 64;

// These deleters let unique_ptr own FFmpeg objects. The FFmpeg functions that want the address of
// a pointer get that of the parameter, so only this local copy is set to null.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Plays forward only, always one frame ahead: current_ is the picture being shown and next_ the
// one decoded after it, valid while haveNext_ is set. open() decodes the first frame into next_,
// and frameAt() moves frames across as their time comes. Knowing the next frame's time tells it
// how long to keep the present one.
class FfmpegMovie final : public Movie {
  public:
    bool open(const std::string& path, std::string* error, bool* cannotPlay);

    int width() const override { return width_; }
    int height() const override { return height_; }
    uint64_t durationMs() const override { return durationMs_; }
    bool frameAt(uint64_t timeMs, int outWidth, int outHeight, std::vector<uint32_t>* out) override;

  private:
    // Decodes the next frame into next_; false at the end of the stream.
    bool decodeNext();
    uint64_t timeOf(const AVFrame& frame) const;
    void draw(const AVFrame& frame, int outWidth, int outHeight, std::vector<uint32_t>* out);

    std::unique_ptr<AVFormatContext, FormatCloser> format_;
    std::unique_ptr<AVCodecContext, CodecCloser> codec_;
    std::unique_ptr<AVFrame, FrameFree> current_;
    std::unique_ptr<AVFrame, FrameFree> next_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
    std::unique_ptr<SwsContext, ScaleFree> scale_;
    int stream_ = -1;
    int width_ = 0, height_ = 0;
    uint64_t durationMs_ = 0;
    int64_t startPts_ = 0;
    bool haveNext_ = false;
    bool ended_ = false;
    bool drewAny_ = false;
    uint64_t lastFrameMs_ = 0;
    uint64_t frameStepMs_ = 40;
    std::vector<uint8_t> scaled_;
};

// cannotPlay becomes false only when the file could not be opened as a movie at all, and true for
// every later failure. On success neither output is written.
bool FfmpegMovie::open(const std::string& path, std::string* error, bool* cannotPlay) {
    auto fail = [&](const char* why, bool playing) {
        if (error) *error = why;
        if (cannotPlay) *cannotPlay = playing;
        return false;
    };
    limitMediaAllocations();
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return fail("the file cannot be opened as a movie", false);
    // Ownership is taken only now, because a failed avformat_open_input has already cleaned up
    // after itself.
    format_.reset(raw);
    if (avformat_find_stream_info(format_.get(), nullptr) < 0)
        return fail("the movie's streams cannot be read", true);
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream_ < 0 || !decoder) return fail("the file has no video that can be decoded", true);
    const AVStream* stream = format_->streams[stream_];
    const AVCodecParameters* par = stream->codecpar;
    // Limits the size before a decoder is opened for it, and keeps width_ and height_ above 0,
    // which draw() needs for its divisions.
    if (par->width <= 0 || par->height <= 0 || par->width > kMaxMovieSide ||
        par->height > kMaxMovieSide)
        return fail("the video's size is out of range", true);
    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), par) < 0)
        return fail("the video decoder cannot be set up", true);
    codec_->thread_count = 0;  // as many as the decoder likes
    if (avcodec_open2(codec_.get(), decoder, nullptr) < 0)
        return fail("the video decoder cannot be opened", true);
    current_.reset(av_frame_alloc());
    next_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!current_ || !next_ || !packet_) return fail("out of memory", true);

    width_ = par->width;
    height_ = par->height;
    const AVRational sar = par->sample_aspect_ratio;
    // Pixels that are not square are made up for in the width alone: 720 by 576 with a ratio of
    // 16:15 is shown as 768 by 576.
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den) {
        const int64_t w = static_cast<int64_t>(width_) * sar.num / sar.den;
        width_ = static_cast<int>(std::clamp<int64_t>(w, 1, kMaxMovieSide));
    }
    // Subtracted from timestamps in timeOf(), so a movie whose stamps begin at some other value
    // still starts at 0 ms.
    startPts_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // The container's duration is in units of AV_TIME_BASE, a millionth of a second, so 2500000
    // gives 2500 ms. The stream's own duration is the second choice; with neither, it stays 0 and
    // the last frame's time decides the end.
    if (format_->duration > 0)
        durationMs_ = static_cast<uint64_t>(format_->duration / (AV_TIME_BASE / 1000));
    else if (stream->duration > 0)
        durationMs_ = static_cast<uint64_t>(
            av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000}));
    durationMs_ = std::min(durationMs_, kMaxMovieMs);
    const AVRational rate = stream->avg_frame_rate;
    // Time from one frame to the next in whole milliseconds: a rate of 30000/1001 gives 33. An
    // unknown rate leaves the default of 40.
    if (rate.num > 0 && rate.den > 0)
        frameStepMs_ =
            std::clamp<uint64_t>(static_cast<uint64_t>(1000) * rate.den / rate.num, 1, 1000);
    // Decoding the first frame here makes a movie without any usable picture fail on opening, and
    // gives frameAt() a frame to begin with.
    haveNext_ = decodeNext();
    if (!haveNext_) return fail("the movie has no frame that can be decoded", true);
    return true;
}

// Asks the decoder for a frame and feeds it packets until one comes out. The receive call first
// releases whatever next_ held, so an old picture swapped in there needs no separate cleanup.
bool FfmpegMovie::decodeNext() {
    int bad = 0;
    for (;;) {
        const int got = avcodec_receive_frame(codec_.get(), next_.get());
        if (got == 0) return true;
        if (got == AVERROR_EOF) return false;
        if (got != AVERROR(EAGAIN)) return false;
        // The decoder wants input.
        if (ended_) return false;
        const int read = av_read_frame(format_.get(), packet_.get());
        if (read < 0) {
            ended_ = true;
            avcodec_send_packet(codec_.get(), nullptr);  // drain what the decoder holds
            continue;
        }
        if (packet_->stream_index == stream_) {
            // Only refused packets of the video stream are counted, from zero in each call; the
            // 65th gives up.
            if (avcodec_send_packet(codec_.get(), packet_.get()) < 0 && ++bad > kMaxBadPackets) {
                av_packet_unref(packet_.get());
                return false;
            }
        }
        av_packet_unref(packet_.get());
    }
}

// Time of a frame in milliseconds from the movie's start. With a time base of 1/90000, a stamp
// 9000 after startPts_ gives 100; anything before the start gives 0. A frame without a stamp is
// placed one step after the last one passed, so lastFrameMs_ must be up to date.
uint64_t FfmpegMovie::timeOf(const AVFrame& frame) const {
    const int64_t pts = frame.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return lastFrameMs_ + frameStepMs_;
    const int64_t ms =
        av_rescale_q(pts - startPts_, format_->streams[stream_]->time_base, AVRational{1, 1000});
    return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

void FfmpegMovie::draw(const AVFrame& frame, int outWidth, int outHeight,
                       std::vector<uint32_t>* out) {
    // The largest picture of the video's aspect that fits, centred.
    int w = outWidth, h = outHeight;
    // Compares the two aspects by cross-multiplying in 64 bits. A 1920 by 1080 video in an 800 by
    // 600 area is the wider one, so it keeps the width of 800 and gets a height of 450, with 75
    // rows free above and below.
    if (static_cast<int64_t>(width_) * outHeight > static_cast<int64_t>(height_) * outWidth)
        h = static_cast<int>(static_cast<int64_t>(outWidth) * height_ / width_);
    else
        w = static_cast<int>(static_cast<int64_t>(outHeight) * width_ / height_);
    // With an extreme aspect the division can round down to 0, which the scaler would not accept.
    w = std::max(w, 1);
    h = std::max(h, 1);
    // Clears the whole area to black, which leaves the borders black, and the picture too if no
    // scaler can be made.
    out->assign(static_cast<size_t>(outWidth) * outHeight, 0);
    // The call either reuses the old context or frees it, so ownership is released to it first.
    // The source size comes from the frame itself, which allows for a change of size within the
    // stream.
    scale_.reset(sws_getCachedContext(scale_.release(), frame.width, frame.height,
                                      static_cast<AVPixelFormat>(frame.format), w, h,
                                      AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale_) return;
    scaled_.resize(static_cast<size_t>(w) * h * 4);
    uint8_t* planes[4] = {scaled_.data(), nullptr, nullptr, nullptr};
    int pitches[4] = {w * 4, 0, 0, 0};
    sws_scale(scale_.get(), frame.data, frame.linesize, 0, frame.height, planes, pitches);
    const int left = (outWidth - w) / 2, top = (outHeight - h) / 2;
    for (int y = 0; y < h; ++y) {
        uint32_t* row = out->data() + static_cast<size_t>(top + y) * outWidth + left;
        // Scaled rows are packed without gaps, so a row starts every w * 4 bytes. Blue 0x10, green
        // 0x20 and red 0x30 become 0x00302010; the unused fourth byte is left out.
        const uint8_t* src = scaled_.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, src += 4)
            row[x] = static_cast<uint32_t>(src[0]) | static_cast<uint32_t>(src[1]) << 8 |
                     static_cast<uint32_t>(src[2]) << 16;
    }
}

// Brings the picture for timeMs into out and returns whether the movie is still running. An
// earlier time than before does not go back: the current frame stays.
bool FfmpegMovie::frameAt(uint64_t timeMs, int outWidth, int outHeight,
                          std::vector<uint32_t>* out) {
    if (outWidth <= 0 || outHeight <= 0 || !out) return false;
    // Every frame whose time has come is passed; only the last of them is scaled and drawn.
    bool fresh = false;
    // The first frame is taken whatever its time, so there is always a current_ to draw. With
    // frames at 0, 40 and 80 ms, a first call for 90 passes all three and draws the last.
    while (haveNext_ && (!drewAny_ || timeOf(*next_) <= timeMs)) {
        // Must come before the swap and the next decode: timeOf() uses it for a following frame
        // that has no stamp.
        lastFrameMs_ = timeOf(*next_);
        std::swap(current_, next_);
        drewAny_ = true;
        fresh = true;
        haveNext_ = decodeNext();
    }
    // Without a new frame a buffer of the right size is left as it is, so the caller should hand
    // in the same one with its contents kept.
    if (fresh || out->size() != static_cast<size_t>(outWidth) * outHeight)
        draw(*current_, outWidth, outHeight, out);
    if (haveNext_) return true;
    // The last frame shows for its own duration, and the movie lasts at least as long as the
    // container says; past both it has ended.
    return timeMs < std::max(durationMs_, lastFrameMs_ + frameStepMs_);
}

}  // namespace

// Returns null on failure, with the reason in error and cannotPlay if those were given. Silencing
// the log affects FFmpeg in the whole process.
std::unique_ptr<Movie> openMovie(const std::string& path, std::string* error, bool* cannotPlay) {
    av_log_set_level(AV_LOG_QUIET);
    auto movie = std::make_unique<FfmpegMovie>();
    if (!movie->open(path, error, cannotPlay)) return nullptr;
    return movie;
}

}  // namespace tov::platform
