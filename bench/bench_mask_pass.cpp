// The frame recorder's mask pass on a screen of 100 views of which 10 are maskable (the occlusion
// grid's hit tests of the key window, the coordinate conversions, the fills and the hand-over to the
// masking preview), against a bare cairo fill of the same 10 rectangles in the same colour on the
// same frame. Printed at the end: the time of both and the ratio pass / bare.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/logging/Log.h"
#include "platform/media/PixelBuffer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "recording/TovikRecorder.h"
#include "recording/TovikRecorderDelegate.h"

namespace {

using namespace tovik;
using platform::Rect;

constexpr int kWidth = 390, kHeight = 844;

struct Registry : TovikRecorderDelegate {
    std::vector<std::shared_ptr<platform::View>> masked;
    std::vector<std::shared_ptr<platform::View>> maskableViews() override { return masked; }
    std::vector<std::shared_ptr<platform::View>> unMaskedViews() override { return {}; }
    void videoCaptureSizeDidChange() override {}
};

// A form screen of 100 views: 10 rows, each a container with 4 labels, 4 plain views and a text field
// that is registered as maskable.
struct Screen {
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> controller;
    std::shared_ptr<Registry> registry = std::make_shared<Registry>();
    std::vector<Rect> maskedRects;

    Screen() {
        platform::RunLoop::main().adoptCurrentThreadAsMain();
        platform::Application::shared().resetForTesting();
        controller = std::make_shared<platform::ViewController>();
        window = std::make_shared<platform::Window>(Rect(0, 0, kWidth, kHeight));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        auto root = controller->view();
        root->setBackgroundColor(platform::Color::whiteColor());
        for (int row = 0; row < 10; ++row) {
            auto line = std::make_shared<platform::View>(Rect(0, 40 + row * 78, kWidth, 74));
            root->addSubview(line);
            for (int column = 0; column < 8; ++column) {
                const Rect frame(4 + column * 43, 2, 40, 30);
                std::shared_ptr<platform::View> v;
                if (column % 2 == 0) {
                    auto label = std::make_shared<platform::Label>(frame);
                    label->setText(std::string("Item"));
                    v = label;
                } else {
                    v = std::make_shared<platform::View>(frame);
                    v->setBackgroundColor(platform::Color::fromBytes(230, 230, 240));
                }
                line->addSubview(v);
            }
            auto field = std::make_shared<platform::TextField>(Rect(10, 36, 370, 34));
            field->setSecureTextEntry(true);
            line->addSubview(field);
            registry->masked.push_back(field);
            maskedRects.push_back(line->convertRectToView(field->frame(), window.get()));
        }
        platform::RunLoop::main().drain();
    }
};

// A frame as the recorder makes one: a BGRA pixel buffer under a bitmap context flipped to a
// top-left origin.
struct Frame {
    std::shared_ptr<platform::PixelBuffer> buffer = platform::PixelBuffer::create(kWidth, kHeight);
    std::shared_ptr<platform::GraphicsContext> context;
    Frame() {
        buffer->lockBaseAddress();
        context = platform::GraphicsContext::createBitmap(buffer->baseAddress(), kWidth, kHeight, buffer->bytesPerRow());
        context->concatCTM(platform::AffineTransform{1, 0, 0, -1, 0, static_cast<double>(kHeight)});
    }
    ~Frame() {
        context.reset();
        buffer->unlockBaseAddress();
    }
};

void BM_MaskPass(benchmark::State& state) {
    Screen screen;
    auto recorder = TovikRecorder::create();
    recorder->setDelegate(screen.registry);
    Frame frame;
    for (auto _ : state) {
        recorder->maskSensitiveInformationInContext(*frame.context);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 10);
}

void BM_BareFill(benchmark::State& state) {
    Screen screen;
    Frame frame;
    const platform::Color c = TovikRecorder::maskColor();
    cairo_t* cr = frame.context->cairo();
    for (auto _ : state) {
        cairo_save(cr);
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        for (const Rect& r : screen.maskedRects) {
            cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
            cairo_fill(cr);
        }
        cairo_restore(cr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 10);
}

BENCHMARK(BM_MaskPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareFill)->Unit(benchmark::kMicrosecond);

// The console output plus the ratio of the pass to the bare fill (medians with --benchmark_repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.iterations == 0) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_MaskPass", 0) == 0) (median ? medianPass_ : pass_) = seconds;
            if (name.rfind("BM_BareFill", 0) == 0) (median ? medianBare_ : bare_) = seconds;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const bool medians = medianPass_ > 0 && medianBare_ > 0;
        const double pass = medians ? medianPass_ : pass_, bare = medians ? medianBare_ : bare_;
        if (pass <= 0 || bare <= 0) return;
        std::printf("\nmask pass %.2f us, bare fill %.2f us, ratio pass/bare %.2f%s\n", pass * 1e6, bare * 1e6,
                    pass / bare, medians ? " (medians)" : "");
    }

private:
    double pass_ = 0, bare_ = 0, medianPass_ = 0, medianBare_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    tovik::platform::Log::logger()->set_level(spdlog::level::err);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
