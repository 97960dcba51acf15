// What the recorder pays to encode: the asset writer's append path (BGRA -> yuv420p conversion,
// libx264, MPEG-4 muxing into a file) against a bare libx264 loop (BareH264Loop.h) on the same
// 390 x 844 rendered screens, measured in the same run. Both sides are set up as the recorder sets
// up its writer for the demo's configuration: a display link of 10 ticks a second of which every
// second one is rendered, so frames 200 ms apart and the encoder told 5 frames a second; one
// thread, no frame of delay, "veryfast", average bit rate, BT.709 limited range. Before measuring,
// the program checks that both sides make the same bitstream from the same frames, so the ratio
// compares like with like. CPU is the whole process's (encoder threads included, if any). The two
// sides run interleaved (see main). Prints the ratios and how many frames late each one's packets
// come out.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <regex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "BareH264Loop.h"
#include "RecorderStyleWriter.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/RenderedScreen.h"
#include "platform/media/VideoEncoding.h"

using namespace tovik::platform;
using tovik::bench::BareH264Loop;

namespace {

constexpr int kWidth = 390, kHeight = 844;
constexpr int kFramesPerRun = 60;
constexpr int64_t kBitRate = int64_t(kWidth) * kHeight * 2;  // the recorder's rate at factor 2
// The demo's display-link rate; the recorder renders every second tick and tells its writer so.
constexpr int kDisplayLinkFps = 10;
constexpr double kEncodedFps = kDisplayLinkFps / 2.0;
constexpr int64_t kFrameStepMs = int64_t(1000 / kEncodedFps);
constexpr int kTimescale = 600;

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

BareH264Loop::Settings bareSettings() {
    BareH264Loop::Settings s;
    s.width = kWidth;
    s.height = kHeight;
    s.bitRate = kBitRate;
    s.frameRate = kEncodedFps;
    s.timescale = kTimescale;
    return s;
}

int64_t ptsOf(int frameIndex) { return frameIndex * kFrameStepMs * kTimescale / 1000; }

// The bare loop over the 60 frames; answers the loop's packets when `keep`.
std::size_t runBareLoop(bool keep, std::vector<std::string>* packets = nullptr) {
    const auto& input = frames();
    BareH264Loop loop(bareSettings());
    if (!loop.ok()) return 0;
    loop.keepPackets(keep);
    for (int i = 0; i < kFramesPerRun; ++i) {
        const auto& b = input[size_t(i)];
        b->lockBaseAddress();
        loop.encode(b->baseAddress(), int(b->bytesPerRow()), ptsOf(i));
        b->unlockBaseAddress();
    }
    loop.flush();
    if (packets) *packets = loop.packets();
    return loop.bytes();
}

// The writer as the recorder drives it, over the 60 frames into `path`.
bool runWriter(const std::filesystem::path& path) {
    const auto& input = frames();
    tovik::TovikRecorder::EncoderSettings encoder;
    encoder.width = kWidth;
    encoder.height = kHeight;
    encoder.averageBitRate = kBitRate;
    RecorderStyleWriter w(path, encoder, kDisplayLinkFps);
    if (!w.started) return false;
    bool appended = true;
    for (int i = 0; i < kFramesPerRun; ++i)
        appended = w.adaptor->appendPixelBuffer(input[size_t(i)], MediaTime::make(i * kFrameStepMs, 1000)) && appended;
    w.input->markAsFinished();
    std::promise<void> done;
    w.writer->finishWriting([&done] { done.set_value(); });
    done.get_future().wait();
    return appended && w.writer->status() == AssetWriterStatus::Completed;
}

std::filesystem::path scratchFile() {
    static int n = 0;
    return std::filesystem::temp_directory_path() /
           ("tovik-bench-writer-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".mp4");
}

// The NAL units of an encoder packet (start codes) or of a stored MPEG-4 sample (4-byte lengths).
std::vector<std::string> nalUnitsWithStartCodes(const std::string& p) {
    std::vector<std::string> units;
    std::size_t i = 0, start = std::string::npos;
    while (i + 3 <= p.size()) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            if (start != std::string::npos) {
                std::size_t end = i;
                while (end > start && p[end - 1] == 0) --end;  // the zero of a four-byte start code
                units.push_back(p.substr(start, end - start));
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != std::string::npos) units.push_back(p.substr(start));
    return units;
}

std::vector<std::string> nalUnitsWithLengths(const std::string& p) {
    std::vector<std::string> units;
    std::size_t i = 0;
    while (i + 4 <= p.size()) {
        const std::size_t n = (std::size_t(uint8_t(p[i])) << 24) | (std::size_t(uint8_t(p[i + 1])) << 16) |
                              (std::size_t(uint8_t(p[i + 2])) << 8) | std::size_t(uint8_t(p[i + 3]));
        i += 4;
        if (n > p.size() - i) return {};
        units.push_back(p.substr(i, n));
        i += n;
    }
    return units;
}

std::vector<std::string> storedSamples(const std::filesystem::path& path) {
    std::vector<std::string> samples;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return samples;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(format, pkt) >= 0) {
        samples.emplace_back(reinterpret_cast<const char*>(pkt->data), std::size_t(pkt->size));
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&format);
    return samples;
}

// Whether the writer's file holds, frame by frame, the very NAL units the bare loop makes: x264
// writes its whole option string into the first frame, so any setting that differs shows.
bool sameBitstream() {
    const auto path = scratchFile();
    const bool written = runWriter(path);
    const auto samples = storedSamples(path);
    std::filesystem::remove(path);
    std::vector<std::string> packets;
    runBareLoop(true, &packets);
    if (!written || samples.size() != packets.size() || samples.empty()) {
        std::printf("bitstream check: FAILED (writer %s, %zu samples in its file, bare loop %zu packets)\n",
                    written ? "completed" : "did not complete", samples.size(), packets.size());
        return false;
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (nalUnitsWithLengths(samples[i]) != nalUnitsWithStartCodes(packets[i])) {
            std::printf("bitstream check: FAILED, frame %zu differs (the two sides are not configured alike)\n", i);
            return false;
        }
    }
    std::printf("bitstream check: the writer's file and the bare loop hold the same %zu frames, NAL unit for NAL unit\n",
                samples.size());
    return true;
}

// The writer's own real-time encoder, as it opens it.
AVCodecContext* openWriterEncoder() {
    videoencoding::EncoderRequest request;
    request.width = kWidth;
    request.height = kHeight;
    request.timescale = kTimescale;
    request.averageBitRate = kBitRate;
    request.expectedFrameRate = kEncodedFps;
    request.realTime = true;
    return videoencoding::openH264Encoder(request, AV_CODEC_FLAG_GLOBAL_HEADER, nullptr);
}

// Frames between a frame going in and its packet coming out (the most over the run).
int packetLatency(AVCodecContext* enc) {
    if (!enc) return -1;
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
        frame->pts = ptsOf(i);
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

// The same for the bare loop: frames sent minus packets received, the most over the run.
int bareLoopLatency() {
    const auto& input = frames();
    BareH264Loop loop(bareSettings());
    if (!loop.ok()) return -1;
    int worst = 0;
    for (int i = 0; i < kFramesPerRun; ++i) {
        const auto& b = input[size_t(i)];
        b->lockBaseAddress();
        loop.encode(b->baseAddress(), int(b->bytesPerRow()), ptsOf(i));
        b->unlockBaseAddress();
        worst = std::max(worst, i + 1 - int(loop.packetCount()));
    }
    return worst;
}

void BM_AssetWriterAppend(benchmark::State& state) {
    for (auto _ : state) {
        auto path = scratchFile();
        if (!runWriter(path)) {
            state.SkipWithError("the writer did not complete");
            return;
        }
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerRun);
}

void BM_BareLibx264(benchmark::State& state) {
    for (auto _ : state) {
        const std::size_t bytes = runBareLoop(false);
        if (bytes == 0) {
            state.SkipWithError("the bare loop did not encode");
            return;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerRun);
}

BENCHMARK(BM_BareLibx264)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(3.0);
BENCHMARK(BM_AssetWriterAppend)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(3.0);

// Keeps every run's real and CPU time per iteration, per side, so that main can print the medians
// and their ratios. Prints the machine's context once, with room for both sides' names; colours only
// on a terminal.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    bool ReportContext(const Context& context) override {
        if (printedContext_) return true;
        printedContext_ = true;
        Context wide = context;
        wide.name_field_width = std::max<std::size_t>(wide.name_field_width, 64);
        return ConsoleReporter::ReportContext(wide);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0 || r.error_occurred) continue;
            times[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
            cpu[r.run_name.function_name].push_back(r.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times, cpu;

private:
    bool printedContext_ = false;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Coefficient of variation, in per cent.
double cvPercent(const std::vector<double>& v) {
    if (v.size() < 2) return 0;
    double mean = 0;
    for (double x : v) mean += x;
    mean /= double(v.size());
    double sq = 0;
    for (double x : v) sq += (x - mean) * (x - mean);
    return mean > 0 ? 100 * std::sqrt(sq / double(v.size() - 1)) / mean : 0;
}

// Takes --benchmark_repetitions=N out of the arguments: this program runs the repetitions itself.
int takeRepetitions(int& argc, char** argv) {
    static const std::string flag = "--benchmark_repetitions=";
    int repetitions = 1;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(flag, 0) == 0)
            repetitions = std::max(1, std::atoi(arg.c_str() + flag.size()));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return repetitions;
}

// Whether the --benchmark_filter given selects the benchmark `name` (a leading '-' negates).
bool selected(const std::string& name) {
    std::string filter = benchmark::GetBenchmarkFilter();
    if (filter.empty() || filter == "all") return true;
    const bool negated = filter[0] == '-';
    if (negated) filter.erase(0, 1);
    return std::regex_search(name, std::regex(filter)) != negated;
}

}  // namespace

// The two sides run in turns, one repetition each, the order swapped every round (bare, writer, writer,
// bare, bare, ...), so that a change in the machine's load during the run falls on both sides alike.
// With --benchmark_repetitions=N there are N rounds and the medians of the N runs of each side are
// compared.
int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    frames();
    const int rounds = takeRepetitions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const bool alike = sameBitstream();
    RatioReporter reporter;
    const std::string sides[2] = {"BM_BareLibx264", "BM_AssetWriterAppend"};
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const std::string& side = sides[(k + round) % 2];
            if (selected(side)) benchmark::RunSpecifiedBenchmarks(&reporter, "^" + side + "/");
        }
    }
    const auto& writerTimes = reporter.times[sides[1]];
    const auto& bareTimes = reporter.times[sides[0]];
    const double writer = median(writerTimes), bare = median(bareTimes);
    const double writerCpu = median(reporter.cpu[sides[1]]), bareCpu = median(reporter.cpu[sides[0]]);
    if (writer > 0 && bare > 0) {
        std::printf("\nwriter append path / bare libx264 loop = %.3f real time, %.3f CPU (medians of %zu and %zu "
                    "interleaved runs; %d frames of %d x %d per run, %.0f frames/s, %lld bit/s)\n",
                    writer / bare, writerCpu / bareCpu, writerTimes.size(), bareTimes.size(), kFramesPerRun, kWidth,
                    kHeight, kEncodedFps, static_cast<long long>(kBitRate));
        std::printf("real time per run: writer %.1f ms (cv %.1f%%), bare loop %.1f ms (cv %.1f%%)\n", writer,
                    cvPercent(writerTimes), bare, cvPercent(bareTimes));
        std::printf("CPU per frame: writer %.2f ms, bare loop %.2f ms\n", writerCpu / kFramesPerRun,
                    bareCpu / kFramesPerRun);
    }
    std::printf("packet latency in frames: writer's encoder %d, bare loop %d\n", packetLatency(openWriterEncoder()),
                bareLoopLatency());
    benchmark::Shutdown();
    return alike ? 0 : 1;
}
