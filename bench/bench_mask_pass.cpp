// The frame recorder's mask pass on a form of 100 views of which 10 are maskable: the coordinate
// conversions, the occlusion test's 4 x 8 grid of hit tests of the key window (it stops at the first
// point that shows the view), the fills and the hand-over to the masking preview. Two screens: the
// form open (every field shows, so each test ends at its first point), and the form with an opaque
// banner over its last 3 fields (their tests run all 32 points, and once the covered limit is passed
// they are no longer painted).
//
// The baseline does what the pass needs done and no more, on the same frame: for each field, the
// same grid of hit tests of the key window until one finds the field, its superview or a view inside
// either, then a bare cairo fill of the field's rectangle (known beforehand) in the mask colour when
// it shows. Printed at the end, per screen: both times and the ratio pass / baseline, and the ratio
// to the fills alone, which leave out the hit tests and so give only a floor.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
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

enum Layout : int { kOpenForm = 0, kFormUnderBanner = 1 };
constexpr int kCoveredRows = 3;

// A form screen of 100 views: 10 rows, each a container with 4 labels, 4 plain views and a text field
// that is registered as maskable; with the banner, an opaque view over the last 3 rows.
struct Screen {
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> controller;
    std::shared_ptr<Registry> registry = std::make_shared<Registry>();
    std::vector<Rect> maskedRects;

    explicit Screen(Layout layout) {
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
        if (layout == kFormUnderBanner) {
            auto banner = std::make_shared<platform::View>(Rect(0, 40 + (10 - kCoveredRows) * 78, kWidth, kCoveredRows * 78));
            banner->setBackgroundColor(platform::Color::fromBytes(250, 240, 200));
            root->addSubview(banner);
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

// The occlusion test's grid as a bare loop: hit tests of the key window at 4 rows x 8 columns over
// the rectangle (both edges included, single precision as the pass computes them), until one finds
// the view, its superview or a view inside either.
bool showsThroughGrid(platform::Window& keyWindow, const Rect& r, const platform::View& view,
                      const platform::View& superview) {
    const float x0 = static_cast<float>(r.origin.x), y0 = static_cast<float>(r.origin.y);
    const float stepX = static_cast<float>(r.size.width) / 7.0f, stepY = static_cast<float>(r.size.height) / 3.0f;
    for (int i = 0; i <= 3; ++i) {
        for (int j = 0; j <= 7; ++j) {
            const platform::Point p{x0 + static_cast<float>(j) * stepX, y0 + static_cast<float>(i) * stepY};
            const auto hit = keyWindow.hitTest(p, nullptr);
            if (!hit) continue;
            if (hit.get() == &view || view.isDescendantOfView(hit.get()) || hit.get() == &superview ||
                hit->isDescendantOfView(&superview))
                return true;
        }
    }
    return false;
}

void bareFill(cairo_t* cr, const Rect& r) {
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(cr);
}

void setMaskColour(cairo_t* cr) {
    const platform::Color c = TovikRecorder::maskColor();
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

void BM_MaskPass(benchmark::State& state) {
    Screen screen(static_cast<Layout>(state.range(0)));
    auto recorder = TovikRecorder::create();
    recorder->setDelegate(screen.registry);
    Frame frame;
    for (auto _ : state) {
        recorder->maskSensitiveInformationInContext(*frame.context);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(screen.maskedRects.size()));
}

void BM_BareGridAndFill(benchmark::State& state) {
    Screen screen(static_cast<Layout>(state.range(0)));
    Frame frame;
    cairo_t* cr = frame.context->cairo();
    auto& window = *screen.window;
    std::vector<std::pair<const platform::View*, const platform::View*>> views;
    for (const auto& v : screen.registry->masked) views.emplace_back(v.get(), v->superview().get());
    for (auto _ : state) {
        cairo_save(cr);
        setMaskColour(cr);
        for (std::size_t i = 0; i < views.size(); ++i)
            if (showsThroughGrid(window, screen.maskedRects[i], *views[i].first, *views[i].second))
                bareFill(cr, screen.maskedRects[i]);
        cairo_restore(cr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(screen.maskedRects.size()));
}

// The fills alone, of the fields that show: what no mask pass can go below.
void BM_BareFill(benchmark::State& state) {
    Screen screen(static_cast<Layout>(state.range(0)));
    Frame frame;
    cairo_t* cr = frame.context->cairo();
    std::vector<Rect> shown;
    for (std::size_t i = 0; i < screen.maskedRects.size(); ++i) {
        const auto& v = screen.registry->masked[i];
        if (showsThroughGrid(*screen.window, screen.maskedRects[i], *v, *v->superview()))
            shown.push_back(screen.maskedRects[i]);
    }
    for (auto _ : state) {
        cairo_save(cr);
        setMaskColour(cr);
        for (const Rect& r : shown) bareFill(cr, r);
        cairo_restore(cr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(screen.maskedRects.size()));
}

// Side by side per screen, so that the three of a ratio run close together on a shared machine.
BENCHMARK(BM_MaskPass)->Arg(kOpenForm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareGridAndFill)->Arg(kOpenForm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareFill)->Arg(kOpenForm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaskPass)->Arg(kFormUnderBanner)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareGridAndFill)->Arg(kFormUnderBanner)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareFill)->Arg(kFormUnderBanner)->Unit(benchmark::kMicrosecond);

// Whether the pass and the baseline paint the same pixels on each screen, once the pass has gone
// past its covered limit; prints the count of pixels that differ and answers whether none did.
bool comparePaint() {
    bool alike = true;
    for (Layout layout : {kOpenForm, kFormUnderBanner}) {
        Screen screen(layout);
        auto recorder = TovikRecorder::create();
        recorder->setDelegate(screen.registry);
        // Past the covered limit first, then the frame compared.
        Frame warmUp, fresh, bare;
        for (int i = 0; i < 10; ++i) recorder->maskSensitiveInformationInContext(*warmUp.context);
        recorder->maskSensitiveInformationInContext(*fresh.context);
        cairo_t* cr = bare.context->cairo();
        setMaskColour(cr);
        std::size_t shown = 0;
        for (std::size_t i = 0; i < screen.maskedRects.size(); ++i) {
            const auto& v = screen.registry->masked[i];
            if (!showsThroughGrid(*screen.window, screen.maskedRects[i], *v, *v->superview())) continue;
            bareFill(cr, screen.maskedRects[i]);
            ++shown;
        }
        cairo_surface_flush(cairo_get_target(cr));
        cairo_surface_flush(cairo_get_target(fresh.context->cairo()));
        std::size_t differing = 0;
        const uint8_t* a = fresh.buffer->baseAddress();
        const uint8_t* b = bare.buffer->baseAddress();
        for (std::size_t k = 0; k < fresh.buffer->bytesPerRow() * kHeight; k += 4)
            if (std::memcmp(a + k, b + k, 4) != 0) ++differing;
        std::printf("%s: %zu of %zu fields show; %zu pixels differ between the pass and the baseline\n",
                    layout == kOpenForm ? "open form" : "form under a banner", shown, screen.maskedRects.size(),
                    differing);
        alike = alike && differing == 0;
    }
    return alike;
}

// The console output plus, per screen, the pass against the baseline and against the fills alone
// (medians with --benchmark_repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.iterations == 0 || run.error_occurred) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.benchmark_name();
            const auto slash = name.find('/');
            if (slash == std::string::npos) continue;
            const int layout = std::atoi(name.c_str() + slash + 1);
            const std::string family = name.substr(0, slash);
            auto& times = median ? medians_ : singles_;
            times[layout][family] = seconds;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const bool medians = !medians_.empty();
        const auto& times = medians ? medians_ : singles_;
        std::printf("\n%-20s %9s %14s %9s %16s %19s%s\n", "screen", "pass us", "grid+fill us", "fill us",
                    "pass/(grid+fill)", "pass/fill (floor)", medians ? "   (medians)" : "");
        for (const auto& [layout, t] : times) {
            auto get = [&](const char* family) {
                auto it = t.find(family);
                return it == t.end() ? 0.0 : it->second;
            };
            const double pass = get("BM_MaskPass"), grid = get("BM_BareGridAndFill"), fill = get("BM_BareFill");
            if (pass <= 0 || grid <= 0 || fill <= 0) continue;
            std::printf("%-20s %9.2f %14.2f %9.2f %16.2f %19.2f\n",
                        layout == kOpenForm ? "open form" : "form under a banner", pass * 1e6, grid * 1e6, fill * 1e6,
                        pass / grid, pass / fill);
        }
    }

private:
    std::map<int, std::map<std::string, double>> singles_, medians_;
};

}  // namespace

int main(int argc, char** argv) {
    tovik::platform::Log::logger()->set_level(spdlog::level::err);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!comparePaint()) {
        std::printf("the baseline does not paint what the pass paints: its ratio would not compare like with like\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
