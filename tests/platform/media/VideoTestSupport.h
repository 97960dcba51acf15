#pragma once
// Helpers for media tests: write a movie with the platform's writer, decode one back with
// libavformat/libavcodec into BGRA frames, and look at pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/PixelBuffer.h"

namespace tovik::testing {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A fresh, empty folder for one test.
inline std::filesystem::path makeTempFolder(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("tovik-media-" + name + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    return dir;
}

inline void fill(platform::PixelBuffer& buffer, Rgb c, int x0 = 0, int y0 = 0, int w = -1, int h = -1) {
    buffer.lockBaseAddress();
    uint8_t* base = buffer.baseAddress();
    const int W = static_cast<int>(buffer.width()), H = static_cast<int>(buffer.height());
    if (w < 0) w = W;
    if (h < 0) h = H;
    for (int y = std::max(0, y0); y < std::min(H, y0 + h); ++y) {
        uint8_t* row = base + static_cast<size_t>(y) * buffer.bytesPerRow();
        for (int x = std::max(0, x0); x < std::min(W, x0 + w); ++x) {
            row[x * 4 + 0] = static_cast<uint8_t>(c.b);
            row[x * 4 + 1] = static_cast<uint8_t>(c.g);
            row[x * 4 + 2] = static_cast<uint8_t>(c.r);
            row[x * 4 + 3] = 0xFF;
        }
    }
    buffer.unlockBaseAddress();
}

// One frame of a fixture: its time in milliseconds and how to paint it.
struct FixtureFrame {
    int64_t timeMs = 0;
    std::function<void(platform::PixelBuffer&)> paint;
};

struct FixtureSpec {
    int width = 64;
    int height = 48;
    platform::AffineTransform transform;
    std::optional<int64_t> bitRate = 2'000'000;
    std::optional<double> frameRate;  // the writer's expected frame rate
    std::vector<FixtureFrame> frames;
};

// Waits for finishWriting's handler (it runs on a platform queue).
inline bool finishAndWait(platform::AssetWriter& writer, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    writer.finishWriting([done] { done->set_value(); });
    return future.wait_for(timeout) == std::future_status::ready;
}

// Writes a movie as the recorder does (real time, time scale 600, session at 0 in milliseconds).
// Answers the writer's final status.
inline platform::AssetWriterStatus writeFixture(const std::filesystem::path& path, const FixtureSpec& spec) {
    using namespace platform;
    auto writer = AssetWriter::create(path, kFileTypeMPEG4);
    VideoSettings settings;
    settings.width = spec.width;
    settings.height = spec.height;
    settings.averageBitRate = spec.bitRate;
    settings.expectedFrameRate = spec.frameRate;
    auto input = AssetWriterInput::create(MediaType::Video, settings);
    input->setExpectsMediaDataInRealTime(true);
    input->setMediaTimeScale(600);
    input->setTransform(spec.transform);
    auto adaptor = AssetWriterInputPixelBufferAdaptor::create(input);
    writer->addInput(input);
    writer->setMovieTimeScale(600);
    if (!writer->startWriting()) return writer->status();
    writer->startSessionAtSourceTime(MediaTime::make(0, 1000));
    for (const auto& f : spec.frames) {
        auto buffer = PixelBuffer::create(static_cast<size_t>(spec.width), static_cast<size_t>(spec.height));
        if (f.paint) f.paint(*buffer);
        EXPECT_TRUE(adaptor->appendPixelBuffer(buffer, MediaTime::make(f.timeMs, 1000))) << "frame at " << f.timeMs;
    }
    input->markAsFinished();
    EXPECT_TRUE(finishAndWait(*writer));
    return writer->status();
}

// Frames every `stepMs` from 0, each painted `colour` (the first one `firstColour` when given).
inline std::vector<FixtureFrame> uniformFrames(int count, int64_t stepMs, Rgb colour,
                                               std::optional<Rgb> firstColour = std::nullopt) {
    std::vector<FixtureFrame> frames;
    for (int i = 0; i < count; ++i) {
        Rgb c = (i == 0 && firstColour) ? *firstColour : colour;
        frames.push_back({i * stepMs, [c](platform::PixelBuffer& b) { fill(b, c); }});
    }
    return frames;
}

struct DecodedFrame {
    int64_t pts = 0;  // in the stream's time base
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;
    Rgb at(int x, int y) const {
        const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
        return Rgb{p[2], p[1], p[0]};
    }
};

struct DecodedVideo {
    bool opened = false;          // the file was read
    bool hasVideoStream = false;  // it holds a video stream
    AVRational timeBase{0, 1};
    int width = 0, height = 0;
    int64_t streamBitRate = 0;
    int64_t streamDuration = 0;  // in the time base
    std::optional<std::vector<int32_t>> displayMatrix;
    // Colour tags of the stream, as a player reads them.
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    std::vector<DecodedFrame> frames;
};

// Decodes the first video stream; with keepPixels false only the times are kept.
inline DecodedVideo decodeVideo(const std::filesystem::path& path, bool keepPixels = true) {
    DecodedVideo out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return out;
    }
    out.opened = true;
    int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&fmt);
        return out;
    }
    AVStream* st = fmt->streams[index];
    out.hasVideoStream = true;
    out.timeBase = st->time_base;
    out.width = st->codecpar->width;
    out.height = st->codecpar->height;
    out.streamBitRate = st->codecpar->bit_rate;
    out.streamDuration = st->duration;
    out.primaries = st->codecpar->color_primaries;
    out.transfer = st->codecpar->color_trc;
    out.matrix = st->codecpar->color_space;
    out.range = st->codecpar->color_range;
    size_t size = 0;
    if (auto* m = reinterpret_cast<const int32_t*>(av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size));
        m && size >= 36)
        out.displayMatrix = std::vector<int32_t>(m, m + 9);
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    auto take = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
            DecodedFrame f;
            f.pts = frame->best_effort_timestamp;
            f.width = frame->width;
            f.height = frame->height;
            if (keepPixels) {
                sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                           frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT | SWS_ACCURATE_RND,
                                           nullptr, nullptr, nullptr);
                // As a player does: back to RGB with the matrix and range the stream is tagged with
                // (swscale's own default is BT.601).
                const int* table =
                    sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
                sws_setColorspaceDetails(sws, table, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0, table, 1, 0,
                                         1 << 16, 1 << 16);
                // swscale writes whole vector blocks: convert into padded rows, then pack them.
                const int padded = (frame->width * 4 + 63) / 64 * 64;
                std::vector<uint8_t> rows(static_cast<size_t>(padded) * frame->height + 64);
                uint8_t* dst[4] = {rows.data()};
                int stride[4] = {padded};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                f.bgra.resize(static_cast<size_t>(frame->width) * frame->height * 4);
                for (int y = 0; y < frame->height; ++y)
                    std::memcpy(&f.bgra[static_cast<size_t>(y) * frame->width * 4], &rows[static_cast<size_t>(y) * padded],
                                static_cast<size_t>(frame->width) * 4);
            }
            out.frames.push_back(std::move(f));
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == index) {
            avcodec_send_packet(dec, pkt);
            take();
        }
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    take();
    if (sws) sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return out;
}

// Peak signal-to-noise ratio in dB of the luma (BT.709 weights) of a decoded frame against its
// source picture over the area both cover: the usual figure for video quality, which leaves out
// what 4:2:0 chroma gives up on coloured edges whatever the bit rate.
inline double psnr(platform::PixelBuffer& source, const DecodedFrame& decoded) {
    source.lockBaseAddress();
    const int W = std::min(static_cast<int>(source.width()), decoded.width);
    const int H = std::min(static_cast<int>(source.height()), decoded.height);
    double squares = 0;
    for (int y = 0; y < H; ++y) {
        const uint8_t* s = source.baseAddress() + static_cast<size_t>(y) * source.bytesPerRow();
        const uint8_t* d = &decoded.bgra[static_cast<size_t>(y) * decoded.width * 4];
        for (int x = 0; x < W; ++x) {
            auto luma = [](const uint8_t* p) { return 0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2]; };
            const double e = luma(s + x * 4) - luma(d + x * 4);
            squares += e * e;
        }
    }
    source.unlockBaseAddress();
    const double mse = squares / (double(W) * H);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Colours within `tolerance` per channel (YUV 4:2:0 round trips are not exact).
inline ::testing::AssertionResult near(Rgb actual, Rgb expected, int tolerance = 24) {
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour (" << actual.r << ", " << actual.g << ", " << actual.b
                                         << ") is not near (" << expected.r << ", " << expected.g << ", "
                                         << expected.b << ")";
}

}  // namespace tovik::testing
