#pragma once
// The reference the encoding benchmarks compare with: a bare libx264 loop through libavcodec and
// swscale, nothing of the library in it, set up by hand exactly as the writer sets up its real-time
// encoder, so that a ratio against it shows what the writer's own code costs and nothing else:
//   - one thread and no frame of delay (no frame threads, no B-frames, no look-ahead, constant
//     frame rate), the x264 "veryfast" preset;
//   - average-bit-rate control, told the frame rate the frames come at and the 1/600 time base;
//   - the stream tagged BT.709, limited range, and the BGRA pictures converted with that matrix,
//     accurate rounding and full chroma input (bilinear, though nothing is scaled);
//   - global headers, as an MPEG-4 file needs them.
// What it leaves out is what a bare loop has no need of: the pixel buffers' bookkeeping, the
// writer's checks and locks, and the muxing into a file. With the same frames it makes the same
// bitstream as the writer (the writer benchmark checks that before it measures).
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace tovik::bench {

class BareH264Loop {
public:
    struct Settings {
        int width = 0;   // even
        int height = 0;  // even
        int64_t bitRate = 0;
        double frameRate = 0;  // frames per second the pictures come at
        int timescale = 600;
    };

    explicit BareH264Loop(const Settings& s) : width_(s.width), height_(s.height) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) return;
        enc_ = avcodec_alloc_context3(codec);
        enc_->width = s.width;
        enc_->height = s.height;
        enc_->pix_fmt = AV_PIX_FMT_YUV420P;
        enc_->time_base = AVRational{1, s.timescale};
        enc_->framerate = av_d2q(s.frameRate, 100000);
        enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        enc_->color_primaries = AVCOL_PRI_BT709;
        enc_->color_trc = AVCOL_TRC_BT709;
        enc_->colorspace = AVCOL_SPC_BT709;
        enc_->color_range = AVCOL_RANGE_MPEG;
        enc_->bit_rate = s.bitRate;
        enc_->thread_count = 1;
        enc_->max_b_frames = 0;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "x264-params", "bframes=0:rc-lookahead=0:sync-lookahead=0:threads=1:force-cfr=1", 0);
        const int opened = avcodec_open2(enc_, codec, &options);
        av_dict_free(&options);
        if (opened < 0) {
            avcodec_free_context(&enc_);
            return;
        }
        frame_ = av_frame_alloc();
        frame_->format = AV_PIX_FMT_YUV420P;
        frame_->width = s.width;
        frame_->height = s.height;
        av_frame_get_buffer(frame_, 0);
        packet_ = av_packet_alloc();
        sws_ = sws_getContext(s.width, s.height, AV_PIX_FMT_BGRA, s.width, s.height, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(sws_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    ~BareH264Loop() {
        sws_freeContext(sws_);
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&enc_);
    }
    BareH264Loop(const BareH264Loop&) = delete;
    BareH264Loop& operator=(const BareH264Loop&) = delete;

    bool ok() const { return enc_ && frame_ && packet_ && sws_; }
    AVCodecContext* encoder() const { return enc_; }

    // Keeps a copy of every packet's bytes (for the bitstream check; off while measuring).
    void keepPackets(bool keep) { keep_ = keep; }
    const std::vector<std::string>& packets() const { return packets_; }
    std::size_t bytes() const { return bytes_; }
    std::size_t packetCount() const { return packetCount_; }

    // Converts and encodes one BGRA picture of the loop's size at `pts` (time-scale units).
    bool encode(const uint8_t* bgra, int bytesPerRow, int64_t pts) {
        if (av_frame_make_writable(frame_) < 0) return false;
        const uint8_t* src[4] = {bgra, nullptr, nullptr, nullptr};
        const int stride[4] = {bytesPerRow, 0, 0, 0};
        if (sws_scale(sws_, src, stride, 0, height_, frame_->data, frame_->linesize) <= 0) return false;
        frame_->pts = pts;
        if (avcodec_send_frame(enc_, frame_) < 0) return false;
        drain();
        return true;
    }
    // Sends the end of the stream and collects what is left.
    void flush() {
        avcodec_send_frame(enc_, nullptr);
        drain();
    }

private:
    void drain() {
        while (avcodec_receive_packet(enc_, packet_) == 0) {
            bytes_ += static_cast<std::size_t>(packet_->size);
            ++packetCount_;
            if (keep_) packets_.emplace_back(reinterpret_cast<const char*>(packet_->data), std::size_t(packet_->size));
            av_packet_unref(packet_);
        }
    }

    int width_ = 0, height_ = 0;
    AVCodecContext* enc_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    bool keep_ = false;
    std::vector<std::string> packets_;
    std::size_t bytes_ = 0;
    std::size_t packetCount_ = 0;
};

}  // namespace tovik::bench
