// The frame recorder's mask pass on a form of 100 views of which 10 are maskable: the rectangles,
// the covered-view test (a walk of what is drawn after each field: its later siblings, those of its
// ancestors and the later windows, subtracting what is drawn opaque from the field's pixels), the fills
// and the hand-over to the masking preview. Two screens: the form open (no field is covered, so each
// test walks everything drawn after its field), and the form with an opaque banner over its last 3
// fields (their tests end at the banner, and once the covered limit is passed they are no longer
// painted).
//
// The baseline does what the pass needs done and no more, on the same frame: for each field, its
// pixel rectangle and the opaque rectangles drawn after it (both known beforehand) subtracted from it
// piece by piece, then a bare cairo fill of the field's rectangle in the mask colour when something
// of it remains. Printed at the end, per screen: both times and the ratio pass / baseline, and the
// ratio to the fills alone, which leave out the cover test and so give only a floor.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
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
    // For each field, the opaque rectangles drawn after it (window points), in drawing order.
    std::vector<std::vector<Rect>> coversAfter;

    explicit Screen(Layout layout) {
        platform::RunLoop::main().adoptCurrentThreadAsMain();
        platform::Application::shared().resetForTesting();
        controller = std::make_shared<platform::ViewController>();
        window = std::make_shared<platform::Window>(Rect(0, 0, kWidth, kHeight));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        auto root = controller->view();
        root->setBackgroundColor(platform::Color::whiteColor());
        std::vector<Rect> opaque;  // every opaque rectangle so far, and where each field's list starts
        std::vector<std::size_t> firstAfter;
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
                    opaque.push_back(line->convertRectToView(frame, window.get()));
                }
                line->addSubview(v);
            }
            auto field = std::make_shared<platform::TextField>(Rect(10, 36, 370, 34));
            field->setSecureTextEntry(true);
            line->addSubview(field);
            registry->masked.push_back(field);
            maskedRects.push_back(line->convertRectToView(field->frame(), window.get()));
            firstAfter.push_back(opaque.size());
        }
        if (layout == kFormUnderBanner) {
            const Rect bannerFrame(0, 40 + (10 - kCoveredRows) * 78, kWidth, kCoveredRows * 78);
            auto banner = std::make_shared<platform::View>(bannerFrame);
            banner->setBackgroundColor(platform::Color::fromBytes(250, 240, 200));
            root->addSubview(banner);
            opaque.push_back(bannerFrame);
        }
        for (std::size_t start : firstAfter) coversAfter.emplace_back(opaque.begin() + long(start), opaque.end());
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

// The cover test as a bare loop over rectangles known beforehand: the field's pixels (the frame is
// in points = pixels) less each opaque rectangle drawn after it, piece by piece; true when any piece
// remains.
struct Piece {
    double x0, y0, x1, y1;
};
bool showsPastCovers(const Rect& field, const std::vector<Rect>& covers, std::vector<Piece>& pieces,
                     std::vector<Piece>& next) {
    pieces.assign(1, {field.minX(), field.minY(), field.maxX(), field.maxY()});
    for (const Rect& c : covers) {
        const double cx0 = c.minX(), cy0 = c.minY(), cx1 = c.maxX(), cy1 = c.maxY();
        next.clear();
        for (const Piece& p : pieces) {
            const double ix0 = std::max(p.x0, cx0), iy0 = std::max(p.y0, cy0);
            const double ix1 = std::min(p.x1, cx1), iy1 = std::min(p.y1, cy1);
            if (!(ix0 < ix1 && iy0 < iy1)) {
                next.push_back(p);
                continue;
            }
            if (p.y0 < iy0) next.push_back({p.x0, p.y0, p.x1, iy0});
            if (iy1 < p.y1) next.push_back({p.x0, iy1, p.x1, p.y1});
            if (p.x0 < ix0) next.push_back({p.x0, iy0, ix0, iy1});
            if (ix1 < p.x1) next.push_back({ix1, iy0, p.x1, iy1});
        }
        pieces.swap(next);
        if (pieces.empty()) return false;
    }
    return true;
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

void BM_BareCoverAndFill(benchmark::State& state) {
    Screen screen(static_cast<Layout>(state.range(0)));
    Frame frame;
    cairo_t* cr = frame.context->cairo();
    std::vector<Piece> pieces, next;
    for (auto _ : state) {
        cairo_save(cr);
        setMaskColour(cr);
        for (std::size_t i = 0; i < screen.maskedRects.size(); ++i)
            if (showsPastCovers(screen.maskedRects[i], screen.coversAfter[i], pieces, next))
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
    std::vector<Piece> pieces, next;
    for (std::size_t i = 0; i < screen.maskedRects.size(); ++i)
        if (showsPastCovers(screen.maskedRects[i], screen.coversAfter[i], pieces, next))
            shown.push_back(screen.maskedRects[i]);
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
BENCHMARK(BM_BareCoverAndFill)->Arg(kOpenForm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareFill)->Arg(kOpenForm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaskPass)->Arg(kFormUnderBanner)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCoverAndFill)->Arg(kFormUnderBanner)->Unit(benchmark::kMicrosecond);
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
        std::vector<Piece> pieces, next;
        for (std::size_t i = 0; i < screen.maskedRects.size(); ++i) {
            if (!showsPastCovers(screen.maskedRects[i], screen.coversAfter[i], pieces, next)) continue;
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
        std::printf("\n%-20s %9s %14s %9s %18s %19s%s\n", "screen", "pass us", "cover+fill us", "fill us",
                    "pass/(cover+fill)", "pass/fill (floor)", medians ? "   (medians)" : "");
        for (const auto& [layout, t] : times) {
            auto get = [&](const char* family) {
                auto it = t.find(family);
                return it == t.end() ? 0.0 : it->second;
            };
            const double pass = get("BM_MaskPass"), cover = get("BM_BareCoverAndFill"), fill = get("BM_BareFill");
            if (pass <= 0 || cover <= 0 || fill <= 0) continue;
            std::printf("%-20s %9.2f %14.2f %9.2f %18.2f %19.2f\n",
                        layout == kOpenForm ? "open form" : "form under a banner", pass * 1e6, cover * 1e6, fill * 1e6,
                        pass / cover, pass / fill);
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
