// What the recorder pays to encode: the asset writer's append path (BGRA -> yuv420p conversion,
// libx264, MPEG-4 muxing into a file) against a bare libx264 loop through libavcodec with the same
// settings on the same 390 x 844 BGRA frames, measured in the same run. Prints the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/PixelBuffer.h"

using namespace tovik::platform;

namespace {

constexpr int kWidth = 390, kHeight = 844;
constexpr int kFramesPerRun = 60;
constexpr int64_t kBitRate = int64_t(kWidth) * kHeight * 2;  // the recorder's rate at factor 2
constexpr int64_t kFrameStepMs = 100;                          // 10 frames per second

// Screen-like frames: flat panels and text-like stripes that scroll a little every frame.
const std::vector<std::shared_ptr<PixelBuffer>>& frames() {
    static const std::vector<std::shared_ptr<PixelBuffer>> all = [] {
        std::vector<std::shared_ptr<PixelBuffer>> v;
        for (int i = 0; i < kFramesPerRun; ++i) {
            auto b = PixelBuffer::create(kWidth, kHeight);
            b->lockBaseAddress();
            for (int y = 0; y < kHeight; ++y) {
                uint8_t* row = b->baseAddress() + size_t(y) * b->bytesPerRow();
                int sy = y + i * 4;
                for (int x = 0; x < kWidth; ++x) {
                    bool text = (sy / 6) % 4 == 0 && (x / 5 + sy / 24) % 3 != 0 && x > 20 && x < 370;
                    uint8_t base = uint8_t(230 - (sy / 120) % 5 * 20);
                    row[x * 4 + 0] = text ? 40 : base;
                    row[x * 4 + 1] = text ? 40 : uint8_t(base - 10);
                    row[x * 4 + 2] = text ? 40 : uint8_t(base - (x / 40) * 3);
                    row[x * 4 + 3] = 255;
                }
            }
            b->unlockBaseAddress();
            v.push_back(b);
        }
        return v;
    }();
    return all;
}

std::filesystem::path scratchFile() {
    static int n = 0;
    return std::filesystem::temp_directory_path() /
           ("tovik-bench-writer-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".mp4");
}

void BM_AssetWriterAppend(benchmark::State& state) {
    const auto& input = frames();
    for (auto _ : state) {
        auto path = scratchFile();
        auto writer = AssetWriter::create(path, kFileTypeMPEG4);
        VideoSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.averageBitRate = kBitRate;
        auto writerInput = AssetWriterInput::create(MediaType::Video, settings);
        writerInput->setExpectsMediaDataInRealTime(true);
        writerInput->setMediaTimeScale(600);
        auto adaptor = AssetWriterInputPixelBufferAdaptor::create(writerInput);
        writer->addInput(writerInput);
        writer->setMovieTimeScale(600);
        if (!writer->startWriting()) {
            state.SkipWithError("the writer did not start");
            return;
        }
        writer->startSessionAtSourceTime(MediaTime::make(0, 1000));
        for (int i = 0; i < kFramesPerRun; ++i)
            adaptor->appendPixelBuffer(input[size_t(i)], MediaTime::make(i * kFrameStepMs, 1000));
        writerInput->markAsFinished();
        std::promise<void> done;
        writer->finishWriting([&done] { done.set_value(); });
        done.get_future().wait();
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerRun);
}

void BM_BareLibx264(benchmark::State& state) {
    const auto& input = frames();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    for (auto _ : state) {
        AVCodecContext* enc = avcodec_alloc_context3(codec);
        enc->width = kWidth;
        enc->height = kHeight;
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->time_base = AVRational{1, 600};
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        enc->bit_rate = kBitRate;
        enc->max_b_frames = 0;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "x264-params", "bframes=0:rc-lookahead=0:sync-lookahead=0", 0);
        avcodec_open2(enc, codec, &options);
        av_dict_free(&options);
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = kWidth;
        frame->height = kHeight;
        av_frame_get_buffer(frame, 0);
        AVPacket* pkt = av_packet_alloc();
        SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
        size_t bytes = 0;
        auto drain = [&] {
            while (avcodec_receive_packet(enc, pkt) == 0) {
                bytes += size_t(pkt->size);
                av_packet_unref(pkt);
            }
        };
        for (int i = 0; i < kFramesPerRun; ++i) {
            const auto& b = input[size_t(i)];
            b->lockBaseAddress();
            const uint8_t* src[4] = {b->baseAddress()};
            const int stride[4] = {int(b->bytesPerRow())};
            av_frame_make_writable(frame);
            sws_scale(sws, src, stride, 0, kHeight, frame->data, frame->linesize);
            b->unlockBaseAddress();
            frame->pts = i * kFrameStepMs * 600 / 1000;
            avcodec_send_frame(enc, frame);
            drain();
        }
        avcodec_send_frame(enc, nullptr);
        drain();
        benchmark::DoNotOptimize(bytes);
        sws_freeContext(sws);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&enc);
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerRun);
}

BENCHMARK(BM_BareLibx264)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_AssetWriterAppend)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Keeps the real time per iteration of every run so that main can print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    frames();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double writer = 0, bare = 0;
    for (const auto& [name, t] : reporter.times) {
        if (name.rfind("BM_AssetWriterAppend", 0) == 0) writer = t;
        if (name.rfind("BM_BareLibx264", 0) == 0) bare = t;
    }
    if (writer > 0 && bare > 0)
        std::printf("writer append path / bare libx264 loop = %.3f (%d frames of %d x %d per run)\n", writer / bare,
                    kFramesPerRun, kWidth, kHeight);
    benchmark::Shutdown();
    return 0;
}
