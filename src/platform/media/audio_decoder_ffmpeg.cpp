// Sound decoding through FFmpeg (libavformat over our own reader, libavcodec, libswresample),
// and the two readers it reads from.
#include <algorithm>
#include <cstring>

#include "platform/media/ffmpeg_limits.h"
#include "platform/platform.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace tov::platform {

namespace {

// Turns a compressed sound into interleaved 16-bit stereo at kAudioRate, handed out in whatever
// frame counts the caller asks for. Bytes travel from a reader through the callbacks readPacket
// and seekPacket into libavformat, then as packets to the codec, as frames to the resampler, and
// at last into a buffer of finished samples that read() empties. Each decoding step runs only when
// that buffer is used up, so little is held at a time. A decoder must have been opened
// successfully before it is read or rewound, and the reader has to live as long as the FFmpeg
// context that calls it.
class MemoryReader final : public MediaReader {
  public:
    explicit MemoryReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    size_t read(uint8_t* out, size_t size) override {
        // pos_ never passes the end, because seek refuses larger offsets and reading stops there,
        // so this subtraction cannot wrap. At the end n is 0, which readPacket reports as end of
        // file.
        const size_t n = std::min(size, bytes_.size() - pos_);
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    bool seek(uint64_t offset) override {
        if (offset > bytes_.size()) return false;
        pos_ = static_cast<size_t>(offset);
        return true;
    }
    uint64_t size() const override { return bytes_.size(); }

  private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

// Presents prefix_ followed by length_ bytes of the file, starting at offset_, as one continuous
// stream. pos_ counts from the start of the prefix, so the place in the file is offset_ + pos_ -
// prefix_.size().
class FileReader final : public MediaReader {
  public:
    FileReader(File& file, uint64_t offset, uint64_t length, std::vector<uint8_t> prefix)
        : file_(file), offset_(offset), length_(length), prefix_(std::move(prefix)) {}
    // One call can cross the seam: with a 44-byte prefix, pos_ at 40 and 100 bytes asked for, 4
    // come from the prefix and up to 96 from the file. Whatever was copied before a failed file
    // seek is still returned.
    size_t read(uint8_t* out, size_t size) override {
        size_t done = 0;
        if (pos_ < prefix_.size()) {
            done = std::min(size, prefix_.size() - static_cast<size_t>(pos_));
            std::memcpy(out, prefix_.data() + pos_, done);
            pos_ += done;
        }
        if (done == size || pos_ >= this->size()) return done;
        const uint64_t inFile = pos_ - prefix_.size();
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, length_ - inFile));
        // The file is positioned anew for each read, since it is held by reference and others may
        // have moved it in between.
        if (!file_.seek(offset_ + inFile)) return done;
        const size_t got = file_.read(out + done, want);
        pos_ += got;
        return done + got;
    }
    bool seek(uint64_t offset) override {
        if (offset > size()) return false;
        pos_ = offset;
        return true;
    }
    uint64_t size() const override { return prefix_.size() + length_; }

  private:
    File& file_;
    uint64_t offset_;
    uint64_t length_;
    std::vector<uint8_t> prefix_;
    uint64_t pos_ = 0;
};

// libavformat's read callback. A read of 0 bytes must become AVERROR_EOF, so a reader that fails
// without delivering anything looks the same as one that has reached its end.
int readPacket(void* opaque, uint8_t* buffer, int size) {
    auto* reader = static_cast<MediaReader*>(opaque);
    const size_t n = reader->read(buffer, static_cast<size_t>(size));
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

// libavformat's seek callback: turns the request into an absolute offset and returns the new
// position, or -1 if the reader refuses it. With a size of 1000, SEEK_END and -128 lead to 872.
int64_t seekPacket(void* opaque, int64_t offset, int whence) {
    auto* reader = static_cast<MediaReader*>(opaque);
    const int64_t size = static_cast<int64_t>(reader->size());
    // AVSEEK_FORCE is only a hint that may be combined with the other values, so it is masked off
    // before comparing.
    switch (whence & ~AVSEEK_FORCE) {
        // A question for the total size, answered without moving the reader.
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            break;
        case SEEK_END:
            offset += size;
            break;
        default:
            // SEEK_CUR is not asked for once the context tracks the position itself.
            return -1;
    }
    if (offset < 0 || !reader->seek(static_cast<uint64_t>(offset))) return -1;
    return offset;
}

const char* formatName(AudioContainer c) {
    switch (c) {
        case AudioContainer::Wave:
            return "wav";
        case AudioContainer::Asf:
            return "asf";
        case AudioContainer::Mp3:
            return "mp3";
        case AudioContainer::Ogg:
            return "ogg";
        // No name means no fixed demuxer: open() then passes a null format and FFmpeg probes the
        // bytes itself.
        case AudioContainer::Any:
            return nullptr;
    }
    return "wav";
}

constexpr int kMaxRate = 384000;
constexpr int kMinRate = 1000;
constexpr int kMaxChannels = 8;
// Corrupt streams can make a decoder answer "try again" without end; this bounds the packets
// read for one request of output.
constexpr int kMaxIdlePackets = 4096;

class FfmpegDecoder final : public AudioDecoder {
  public:
    // Also cleans up after an open() that stopped halfway, as the FFmpeg free functions used here
    // accept pointers that are still null. The format context goes before io_, which it reads
    // through; reader_ is a member and so outlives both.
    ~FfmpegDecoder() override {
        swr_free(&swr_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
        // The buffer is freed through io_ and not through the pointer first allocated, because
        // libavformat may have replaced it. avio_context_free does not free it.
        if (io_) av_freep(&io_->buffer);
        avio_context_free(&io_);
    }

    // Builds the chain from reader to resampler. On failure it only sets the error text and
    // returns false; whatever was already allocated is left to the destructor.
    bool open(std::unique_ptr<MediaReader> reader, AudioContainer container, std::string* error) {
        limitMediaAllocations();
        reader_ = std::move(reader);
        const auto fail = [&](const char* why) {
            if (error) *error = why;
            return false;
        };
        constexpr int kBuffer = 32768;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
        if (!buffer) return fail("out of memory");
        io_ =
            avio_alloc_context(buffer, kBuffer, 0, reader_.get(), readPacket, nullptr, seekPacket);
        // Until the context exists nobody else owns the buffer, so this is the one path that has
        // to free it by hand.
        if (!io_) {
            av_free(buffer);
            return fail("out of memory");
        }
        format_ = avformat_alloc_context();
        if (!format_) return fail("out of memory");
        format_->pb = io_;
        // Marks pb as the caller's, so that closing the format context leaves io_ for the
        // destructor.
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        const char* name = formatName(container);
        const AVInputFormat* input = name ? av_find_input_format(name) : nullptr;
        if (avformat_open_input(&format_, nullptr, input, nullptr) < 0) {
            format_ = nullptr;  // freed by the failed open
            return fail("the bytes are not of the sound's format");
        }
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // The costlier probing is done only if the header gave no audio stream or no sample rate.
        // The stream is chosen again afterwards, since probing may have found new ones.
        if (stream_ < 0 || format_->streams[stream_]->codecpar->sample_rate <= 0) {
            // Some containers only learn the parameters from the first packets.
            format_->probesize = 1 << 20;
            if (avformat_find_stream_info(format_, nullptr) < 0) return fail("no audio stream");
            stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        }
        if (stream_ < 0) return fail("no audio stream");
        const AVCodecParameters* par = format_->streams[stream_]->codecpar;
        // Checked after any probing, so a rate that is still 0 is turned down here too, before a
        // codec is set up for it.
        if (par->sample_rate < kMinRate || par->sample_rate > kMaxRate)
            return fail("unsupported sample rate");
        if (par->ch_layout.nb_channels < 1 || par->ch_layout.nb_channels > kMaxChannels)
            return fail("unsupported channel count");
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        if (!decoder) return fail("no decoder for the sound's codec");
        codec_ = avcodec_alloc_context3(decoder);
        if (!codec_ || avcodec_parameters_to_context(codec_, par) < 0) return fail("out of memory");
        if (avcodec_open2(codec_, decoder, nullptr) < 0) return fail("the decoder refused it");
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !packet_) return fail("out of memory");
        if (!makeResampler()) return fail("unsupported sample format");
        pending_.reserve(2 * 8192);
        return true;
    }

    // Fills out with up to `frames` stereo frames, two values each, and returns how many were
    // written; fewer means the sound ended. With 1500 values pending and 1000 frames wanted, 750
    // frames are copied first and decoding goes on for the other 250.
    int read(int16_t* out, int frames) override {
        int done = 0;
        int idle = 0;
        while (done < frames) {
            if (pendingPos_ < pending_.size()) {
                const size_t have = (pending_.size() - pendingPos_) / 2;
                const int n = static_cast<int>(std::min<size_t>(have, frames - done));
                std::memcpy(out + 2 * done, pending_.data() + pendingPos_, sizeof(int16_t) * 2 * n);
                pendingPos_ += 2 * static_cast<size_t>(n);
                done += n;
                continue;
            }
            // idle counts the calls of decodeMore over the whole request and is not reset when
            // samples arrive. The look-ahead below shares the same count.
            if (ended_ || ++idle > kMaxIdlePackets) break;
            decodeMore();
        }
        // Look ahead, so that the end is known as soon as the last frame went out.
        while (pendingPos_ >= pending_.size() && !ended_ && ++idle <= kMaxIdlePackets) decodeMore();
        // A stream that used up the limit counts as ended, otherwise the next request would start
        // the same fruitless search again.
        if (idle > kMaxIdlePackets) ended_ = true;
        return done;
    }

    bool atEnd() const override { return ended_ && pendingPos_ >= pending_.size(); }

    // Goes back to the start for another pass. If both ways of seeking fail, the codec and the
    // pending samples are left as they were.
    bool rewind() override {
        if (av_seek_frame(format_, stream_, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(format_, stream_, INT64_MIN, 0, 0, 0) < 0)
            return false;
        // Having been drained at the end, the codec accepts no more packets until it is flushed.
        avcodec_flush_buffers(codec_);
        pending_.clear();
        pendingPos_ = 0;
        ended_ = false;
        flushing_ = false;
        // The same input needs no new resampler: initialising it again drops what it holds and
        // keeps its filter, which a short loop would otherwise rebuild on every turn.
        if (swr_ && codec_->sample_rate == swrRate_ && codec_->sample_fmt == swrFormat_ &&
            codec_->ch_layout.nb_channels == swrChannels_)
            return swr_init(swr_) >= 0;
        swr_free(&swr_);
        return makeResampler();
    }

  private:
    // Sets up the conversion from the codec's present format to stereo. It expects swr_ to be
    // null, as it is at first and after swr_free.
    bool makeResampler() {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout in{};
        // Without a usable channel order only the count is known, so the default layout for that
        // count is assumed, for example plain stereo for 2.
        if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            av_channel_layout_check(&codec_->ch_layout) == 0)
            av_channel_layout_default(&in, codec_->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&in, &codec_->ch_layout) < 0)
            return false;
        const int result = swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &in,
                                               codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
        // What the resampler was made for: the decoder's context may change later, frames are
        // checked against this.
        swrRate_ = codec_->sample_rate;
        swrChannels_ = in.nb_channels;
        swrFormat_ = codec_->sample_fmt;
        // Read before the layout is released below, which resets its channel count.
        const bool mono = in.nb_channels == 1;
        av_channel_layout_uninit(&in);
        if (result < 0) return false;
        // Mono plays at its full level on both sides, not 3 dB down as a centre speaker would.
        const double both[2] = {1.0, 1.0};
        // A custom matrix has to be set before swr_init. A mono sample of 1000 comes out as 1000
        // on the left and 1000 on the right.
        if (mono && swr_set_matrix(swr_, both, 1) < 0) return false;
        return swr_init(swr_) >= 0;
    }

    // Appends converted frames of one decoded frame (or of the resampler's tail at the end).
    void convert(const uint8_t** input, int samples) {
        // An upper bound in frames that includes what the resampler still holds. The buffer grows
        // by that much and is then trimmed: room for 1200 frames adds 2400 values, and if 1150 are
        // produced 2300 remain. A failed conversion leaves nothing behind.
        const int room = swr_get_out_samples(swr_, samples);
        if (room <= 0) return;
        if (pendingPos_ >= pending_.size()) {
            pending_.clear();
            pendingPos_ = 0;
        }
        const size_t at = pending_.size();
        pending_.resize(at + 2 * static_cast<size_t>(room));
        uint8_t* outPlane = reinterpret_cast<uint8_t*>(pending_.data() + at);
        const int got = swr_convert(swr_, &outPlane, room, input, samples);
        pending_.resize(at + 2 * static_cast<size_t>(std::max(got, 0)));
    }

    // Takes one step: converts a frame, finishes the sound, or feeds one packet. It may therefore
    // add no samples at all, which is why read() calls it in a loop with a limit.
    void decodeMore() {
        const int r = avcodec_receive_frame(codec_, frame_);
        if (r == 0) {
            // A frame whose layout changed mid-stream is dropped rather than misread: it is
            // compared with what the resampler was made for, not with the decoder's context,
            // which a damaged stream may have changed since.
            if (frame_->sample_rate == swrRate_ && frame_->ch_layout.nb_channels == swrChannels_ &&
                frame_->format == swrFormat_ && frame_->nb_samples > 0 && frame_->extended_data &&
                frame_->extended_data[0])
                convert(const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
            av_frame_unref(frame_);
            return;
        }
        // While flushing no further input can come, so any result other than a frame means the
        // end. The null input draws out the samples the resampler's filter was holding back.
        if (r == AVERROR_EOF || flushing_) {
            convert(nullptr, 0);
            ended_ = true;
            return;
        }
        // The decoder wants input (or skipped a damaged frame): the next packet.
        const int got = av_read_frame(format_, packet_);
        // Any read error is treated like the end of the file. The null packet puts the codec into
        // draining, and later calls collect the frames it still has.
        if (got < 0) {
            flushing_ = true;
            avcodec_send_packet(codec_, nullptr);
            return;
        }
        // Packets of other streams are dropped, and one the codec refuses is simply passed over.
        // Either way the packet must be unreferenced before the next is read.
        if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
    }

    // io_ keeps a plain pointer to this reader, so it must not be replaced while io_ exists.
    std::unique_ptr<MediaReader> reader_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* swr_ = nullptr;
    int swrRate_ = 0;
    int swrChannels_ = 0;
    int swrFormat_ = -1;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    std::vector<int16_t> pending_;
    // Index of the next value to hand out, counted in single samples and not in stereo frames, so
    // it moves in steps of two.
    size_t pendingPos_ = 0;
    bool ended_ = false;
    // Set once the input is used up while the codec may still give frames; ended_ follows when
    // those and the resampler's tail are out.
    bool flushing_ = false;
};

}  // namespace

std::unique_ptr<MediaReader> memoryReader(std::vector<uint8_t> bytes) {
    return std::make_unique<MemoryReader>(std::move(bytes));
}

// The reader keeps a reference to the file, which must outlive it and any decoder it is given to.
std::unique_ptr<MediaReader> fileReader(File& file, uint64_t offset, uint64_t length,
                                        std::vector<uint8_t> prefix) {
    return std::make_unique<FileReader>(file, offset, length, std::move(prefix));
}

// Returns null on failure. For a null reader the error text is left untouched. The log level set
// here applies to the whole process.
std::unique_ptr<AudioDecoder> AudioDecoder::open(std::unique_ptr<MediaReader> reader,
                                                 AudioContainer container, std::string* error) {
    if (!reader) return nullptr;
    av_log_set_level(AV_LOG_QUIET);
    auto decoder = std::make_unique<FfmpegDecoder>();
    if (!decoder->open(std::move(reader), container, error)) return nullptr;
    return decoder;
}

}  // namespace tov::platform
