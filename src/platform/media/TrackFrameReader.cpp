#include "platform/media/TrackFrameReader.h"
#include "platform/media/MediaLibraryLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/media/AssetTrack.h"
#include "platform/media/VideoEncoding.h"

namespace tovik::platform {

struct TrackFrameReader::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* current = nullptr;  // the frame on show
    AVFrame* next = nullptr;     // the one after it
    bool hasCurrent = false, hasNext = false;
    bool inputDone = false, decoderDone = false;
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    videoencoding::ColourConverter converter;  // with the matrix the stream is tagged with
    Frame converted;
    int64_t convertedPts = INT64_MIN;
    bool hasConverted = false;

    // These free functions accept null pointers, so a reader dropped halfway through open() is
    // released the same way.
    ~Impl() {
        av_frame_free(&current);
        av_frame_free(&next);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }

    MediaTime timeOf(const AVFrame* f) const {
        // Timestamps count units of the stream's time base: with 1/90000, a value of 45000 is half
        // a second. A frame without any timestamp is placed at 0.
        int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        if (pts == AV_NOPTS_VALUE) pts = 0;
        return MediaTime::make(pts * timeBase.num, timeBase.den);
    }

    // Decodes the next frame into `out`; false at the end of the track or on a decoding error.
    bool decodeInto(AVFrame* out) {
        while (!decoderDone) {
            // EAGAIN means the decoder needs more input before it can give a frame. Any other
            // error ends the track for good, since decoderDone is never reset.
            int r = avcodec_receive_frame(decoder, out);
            if (r == 0) return true;
            if (r == AVERROR_EOF) {
                decoderDone = true;
                break;
            }
            if (r != AVERROR(EAGAIN)) {
                decoderDone = true;
                break;
            }
            if (inputDone) {
                decoderDone = true;
                break;
            }
            // Feed one more packet of our stream (or the end of the stream).
            for (;;) {
                int rr = av_read_frame(format, packet);
                if (rr < 0) {
                    inputDone = true;
                    // A null packet starts draining, which brings out the frames the decoder still
                    // holds back for reordering.
                    avcodec_send_packet(decoder, nullptr);
                    break;
                }
                if (packet->stream_index != streamIndex) {
                    av_packet_unref(packet);
                    continue;
                }
                int sr = avcodec_send_packet(decoder, packet);
                av_packet_unref(packet);
                if (sr < 0 && sr != AVERROR(EAGAIN)) continue;  // skip a damaged packet
                break;
            }
        }
        return false;
    }
};

TrackFrameReader::TrackFrameReader() : impl_(std::make_unique<Impl>()) {}
TrackFrameReader::~TrackFrameReader() = default;

std::unique_ptr<TrackFrameReader> TrackFrameReader::open(const AssetTrack& track) {
    quietMediaLibraryLog();
    std::unique_ptr<TrackFrameReader> reader(new TrackFrameReader());
    Impl& d = *reader->impl_;
    if (avformat_open_input(&d.format, track.sourcePath().c_str(), nullptr, nullptr) < 0) return nullptr;
    if (avformat_find_stream_info(d.format, nullptr) < 0) return nullptr;
    if (track.streamIndex() < 0 || static_cast<unsigned>(track.streamIndex()) >= d.format->nb_streams) return nullptr;
    d.streamIndex = track.streamIndex();
    AVStream* st = d.format->streams[d.streamIndex];
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        if (static_cast<int>(i) != d.streamIndex) d.format->streams[i]->discard = AVDISCARD_ALL;
    d.timeBase = st->time_base;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    d.decoder = avcodec_alloc_context3(codec);
    if (!d.decoder || avcodec_parameters_to_context(d.decoder, st->codecpar) < 0) return nullptr;
    // One decoding thread: the reader hands out one frame at a time to a caller that draws and
    // encodes it next, so decoder threads (one per core, each with frames of its own) would only
    // add memory and CPU to work that runs in the background.
    d.decoder->thread_count = 1;
    if (avcodec_open2(d.decoder, codec, nullptr) < 0) return nullptr;
    d.packet = av_packet_alloc();
    d.current = av_frame_alloc();
    d.next = av_frame_alloc();
    if (!d.packet || !d.current || !d.next) return nullptr;
    d.hasCurrent = d.decodeInto(d.current);
    if (d.hasCurrent) d.hasNext = d.decodeInto(d.next);
    return reader;
}

const TrackFrameReader::Frame* TrackFrameReader::frameAt(MediaTime time) {
    Impl& d = *impl_;
    if (!d.hasCurrent) return nullptr;
    // With frames at 0, 40 and 80 ms and a time of 50 ms, the frame at 40 becomes current and the
    // one at 80 stops the loop. After the last frame hasNext is false, so that frame stays on
    // show.
    while (d.hasNext && d.timeOf(d.next) <= time) {
        std::swap(d.current, d.next);
        av_frame_unref(d.next);
        d.hasNext = d.decodeInto(d.next);
    }
    AVFrame* f = d.current;
    int64_t pts = d.timeOf(f).value;
    if (d.hasConverted && d.convertedPts == pts) return &d.converted;
    Frame& out = d.converted;
    out.width = f->width;
    out.height = f->height;
    // Rows padded to 64 bytes and some slack at the end: swscale's vector code writes whole blocks.
    out.bytesPerRow = (f->width * 4 + 63) / 64 * 64;
    out.bgra.assign(static_cast<size_t>(out.bytesPerRow) * f->height + 64, 0);
    if (!d.converter.toBgra(f, out.bgra.data(), out.bytesPerRow)) {
        // The old picture was overwritten above, so it must not be served from the cache any more.
        d.hasConverted = false;
        return nullptr;
    }
    // The source has no alpha: make every pixel opaque.
    for (int y = 0; y < out.height; ++y) {
        uint8_t* row = out.bgra.data() + static_cast<size_t>(y) * out.bytesPerRow;
        for (int x = 0; x < out.width; ++x) row[x * 4 + 3] = 0xFF;
    }
    out.presentationTime = d.timeOf(f);
    d.convertedPts = pts;
    d.hasConverted = true;
    return &out;
}

}  // namespace tovik::platform
