// What the recorder pays to encode: the asset writer's append path (BGRA -> yuv420p conversion,
// libx264, MPEG-4 muxing into a file) against a bare libx264 loop through libavcodec on the same
// 390 x 844 rendered screens, measured in the same run. The bare loop is a fixed reference: x264's
// veryfast real-time settings with libavcodec's default threading (frame threads) and no frame
// rate, as the writer once was. CPU is the whole process's (encoder threads included). Prints the
// ratios and how many frames late each one's packets come out.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <set>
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
#include "platform/media/RenderedScreen.h"
#include "platform/media/VideoEncoding.h"

using namespace tovik::platform;

namespace {

constexpr int kWidth = 390, kHeight = 844;
constexpr int kFramesPerRun = 60;
constexpr int64_t kBitRate = int64_t(kWidth) * kHeight * 2;  // the recorder's rate at factor 2
constexpr int64_t kFrameStepMs = 100;                          // 10 frames per second

// Rendered screens (text, panels, a list that scrolls a little every frame).
const std::vector<std::shared_ptr<PixelBuffer>>& frames() {
    static const std::vector<std::shared_ptr<PixelBuffer>> all = [] {
        std::vector<std::shared_ptr<PixelBuffer>> v;
        for (int i = 0; i < kFramesPerRun; ++i) {
            auto b = PixelBuffer::create(kWidth, kHeight);
            tovik::testing::drawScreen(*b, i);
            v.push_back(b);
        }
        return v;
    }();
    return all;
}

// The reference encoder of BM_BareLibx264.
AVCodecContext* openReferenceEncoder() {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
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
    return enc;
}

// The writer's own real-time encoder, as it opens it.
AVCodecContext* openWriterEncoder() {
    videoencoding::EncoderRequest request;
    request.width = kWidth;
    request.height = kHeight;
    request.averageBitRate = kBitRate;
    request.expectedFrameRate = 1000.0 / kFrameStepMs;
    request.realTime = true;
    return videoencoding::openH264Encoder(request, AV_CODEC_FLAG_GLOBAL_HEADER, nullptr);
}

// Frames between a frame going in and its packet coming out (the most over the run).
int packetLatency(AVCodecContext* enc) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    std::map<int64_t, int> sentAt;
    int worst = 0;
    auto drain = [&](int now) {
        while (avcodec_receive_packet(enc, pkt) == 0) {
            worst = std::max(worst, now - sentAt[pkt->pts]);
            av_packet_unref(pkt);
        }
    };
    for (int i = 0; i < kFramesPerRun; ++i) {
        av_frame_make_writable(frame);
        frame->pts = i * kFrameStepMs * 600 / 1000;
        sentAt[frame->pts] = i;
        avcodec_send_frame(enc, frame);
        drain(i);
    }
    avcodec_send_frame(enc, nullptr);
    drain(kFramesPerRun);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    return worst;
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
    for (auto _ : state) {
        AVCodecContext* enc = openReferenceEncoder();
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

BENCHMARK(BM_BareLibx264)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(3.0);
BENCHMARK(BM_AssetWriterAppend)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(3.0);

// Keeps the real and CPU time per iteration of every run so that main can print the ratios; with
// --benchmark_repetitions the medians are compared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if ((r.run_type != Run::RT_Iteration && !median) || r.iterations == 0) continue;
            // The family name, without the aggregate's suffix, so that a median replaces the runs.
            const std::string name = r.run_name.function_name;
            if (!median && medians.count(name)) continue;
            if (median) medians.insert(name);
            times[name] = r.GetAdjustedRealTime();
            cpu[name] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times, cpu;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    frames();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double writer = 0, bare = 0, writerCpu = 0, bareCpu = 0;
    for (const auto& [name, t] : reporter.times) {
        if (name.rfind("BM_AssetWriterAppend", 0) == 0) writer = t, writerCpu = reporter.cpu[name];
        if (name.rfind("BM_BareLibx264", 0) == 0) bare = t, bareCpu = reporter.cpu[name];
    }
    if (writer > 0 && bare > 0) {
        std::printf("writer append path / bare libx264 loop = %.3f real time, %.3f CPU (%d frames of %d x %d per run)\n",
                    writer / bare, writerCpu / bareCpu, kFramesPerRun, kWidth, kHeight);
        std::printf("CPU per frame: writer %.2f ms, reference loop %.2f ms\n", writerCpu / kFramesPerRun,
                    bareCpu / kFramesPerRun);
    }
    std::printf("packet latency in frames: writer's encoder %d, reference loop %d\n", packetLatency(openWriterEncoder()),
                packetLatency(openReferenceEncoder()));
    benchmark::Shutdown();
    return 0;
}
