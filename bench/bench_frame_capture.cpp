// What one video frame costs on a busy screen: a banking-style screen of about 150 views (a header
// with a search field, a scrolling list of 22 rows of five views each, a tab bar), 9 of them masked
// (the header's field, six account fields in the list, two amounts in the tab bar), the list
// scrolling back and forth between frames. The recorder has a delegate that lists the 9 views, so
// every frame runs the mask pass with its occlusion test.
//
// Two ratios, both sides of each measured in the same run:
//   - draw step / bare drawing: the recorder's draw step (the view renderer, then the mask pass)
//     against bare cairo drawing the same content (the fills and texts the renderer draws, collected
//     from the views at each scroll position beforehand, plus the 9 mask rectangles) into the same
//     kind of buffer;
//   - frame path / bare frame path: the whole road of one frame as the recorder runs it (a new pixel
//     buffer and context, the draw step, the writer's append: conversion, H.264, MPEG-4 muxing)
//     against the bare drawing plus the bare libx264 loop of BareH264Loop.h (set up as the writer's
//     encoder; both told the recorder's 5 frames a second), each frame one after the other.
// Before measuring, both drawings of a few scroll positions are compared pixel by pixel (printed).
// TOVIK_BENCH_SAVE_FRAMES=<folder> also writes them as PNG files there.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BareH264Loop.h"
#include "RecorderStyleWriter.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/logging/Log.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/MediaType.h"
#include "platform/media/PixelBuffer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "recording/TovikRecorder.h"
#include "recording/TovikRecorderDelegate.h"

using namespace tovik;
using namespace tovik::platform;
using tovik::bench::BareH264Loop;

namespace {

constexpr double kWidth = 390, kHeight = 844;
// The demo's configuration: 10 display-link ticks a second, every second one rendered.
constexpr int kDisplayLinkFps = 10;
constexpr double kEncodedFps = kDisplayLinkFps / 2.0;
constexpr int64_t kFrameStepMs = int64_t(1000 / kEncodedFps);
constexpr int kTimescale = 600;

constexpr int kRows = 22;
constexpr double kRowHeight = 44;
constexpr double kHeaderHeight = 96, kTabBarHeight = 90;
constexpr int kFirstAccountRow = 8, kAccountRows = 6;
// The list scrolls 8 points a frame from the top to 304 points down and back; the account rows
// stay inside the list's visible part all the way.
constexpr int kScrollStep = 8, kScrollSteps = 38;
constexpr int kScrollCycle = 2 * kScrollSteps;

double scrollOffsetOfFrame(long frame) {
    const long phase = frame % kScrollCycle;
    return kScrollStep * static_cast<double>(phase <= kScrollSteps ? phase : kScrollCycle - phase);
}

struct Registry : TovikRecorderDelegate {
    std::vector<std::shared_ptr<View>> masked;
    std::vector<std::shared_ptr<View>> maskableViews() override { return masked; }
    std::vector<std::shared_ptr<View>> unMaskedViews() override { return {}; }
    void videoCaptureSizeDidChange() override {}
};

std::shared_ptr<Label> makeLabel(Rect frame, std::string text, Font font, Color colour,
                                 TextAlignment alignment = TextAlignment::Natural) {
    auto label = std::make_shared<Label>(frame);
    label->setText(std::move(text));
    label->font = font;
    label->textColor = colour;
    label->textAlignment = alignment;
    return label;
}

struct Scene {
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> controller;
    std::shared_ptr<ScrollView> list;
    std::shared_ptr<Registry> registry = std::make_shared<Registry>();
    std::shared_ptr<TovikRecorder> recorder;
    int viewCount = 0;

    Scene() {
        RunLoop::main().adoptCurrentThreadAsMain();
        Application::shared().resetForTesting();
        controller = std::make_shared<ViewController>();
        window = std::make_shared<Window>(Rect(0, 0, kWidth, kHeight));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        auto root = controller->view();
        root->setFrame(Rect(0, 0, kWidth, kHeight));
        root->setBackgroundColor(Color::whiteColor());

        auto header = std::make_shared<View>(Rect(0, 0, kWidth, kHeaderHeight));
        header->setBackgroundColor(Color(0.97, 0.97, 0.98));
        root->addSubview(header);
        header->addSubview(makeLabel(Rect(0, 8, kWidth, 28), "Accounts", Font::boldSystemFont(17), Color::blackColor(),
                                     TextAlignment::Center));
        for (int i = 0; i < 2; ++i) {
            auto button = std::make_shared<View>(Rect(i == 0 ? 8 : kWidth - 72, 8, 64, 28));
            button->setBackgroundColor(Color(0.0, 0.48, 1.0));
            button->addSubview(makeLabel(Rect(0, 0, 64, 28), i == 0 ? "Back" : "Edit", Font::systemFont(15),
                                         Color::whiteColor(), TextAlignment::Center));
            header->addSubview(button);
        }
        auto search = std::make_shared<TextField>(Rect(12, 48, kWidth - 24, 36));
        search->setBackgroundColor(Color(0.9, 0.9, 0.92));
        search->setText("jane.doe@example.com");
        header->addSubview(search);
        registry->masked.push_back(search);

        list = std::make_shared<ScrollView>(Rect(0, kHeaderHeight, kWidth, kHeight - kHeaderHeight - kTabBarHeight));
        list->contentInsetAdjustmentBehavior = ScrollView::InsetAdjustment::Never;
        list->setContentSize(Size{kWidth, kRows * kRowHeight});
        root->addSubview(list);
        for (int row = 0; row < kRows; ++row) {
            auto cell = std::make_shared<View>(Rect(0, row * kRowHeight, kWidth, kRowHeight));
            cell->setBackgroundColor(Color::whiteColor());
            list->addSubview(cell);
            auto avatar = std::make_shared<View>(Rect(12, 6, 32, 32));
            avatar->setBackgroundColor(Color(0.2 + 0.05 * (row % 4), 0.5, 0.9 - 0.1 * (row % 3)));
            cell->addSubview(avatar);
            cell->addSubview(makeLabel(Rect(56, 4, 220, 20), "Payee " + std::to_string(row + 1),
                                       Font::boldSystemFont(15), Color::blackColor()));
            const bool account = row >= kFirstAccountRow && row < kFirstAccountRow + kAccountRows;
            if (account) {
                auto field = std::make_shared<TextField>(Rect(56, 24, 220, 18));
                field->font = Font::systemFont(12);
                field->setSecureTextEntry(row % 2 == 0);
                field->setText("DE89 3704 0044 0532 0130 0" + std::to_string(row));
                cell->addSubview(field);
                registry->masked.push_back(field);
            } else {
                cell->addSubview(makeLabel(Rect(56, 24, 220, 16), "Paid on 12 March, card ending 42" + std::to_string(row),
                                           Font::systemFont(12), Color(0.45, 0.45, 0.48)));
            }
            cell->addSubview(makeLabel(Rect(280, 12, 98, 20), "-" + std::to_string(10 + row * 7) + ".50",
                                       Font::systemFont(15), Color::blackColor(), TextAlignment::Right));
            auto separator = std::make_shared<View>(Rect(56, kRowHeight - 1, kWidth - 56, 1));
            separator->setBackgroundColor(Color(0.8, 0.8, 0.82));
            cell->addSubview(separator);
        }

        auto tabBar = std::make_shared<View>(Rect(0, kHeight - kTabBarHeight, kWidth, kTabBarHeight));
        tabBar->setBackgroundColor(Color(0.97, 0.97, 0.98));
        root->addSubview(tabBar);
        const char* tabs[] = {"Home", "Cards", "Pay", "More"};
        for (int i = 0; i < 4; ++i)
            tabBar->addSubview(makeLabel(Rect(i * kWidth / 4, 52, kWidth / 4, 20), tabs[i], Font::systemFont(11),
                                         Color(0.4, 0.4, 0.45), TextAlignment::Center));
        auto balance = makeLabel(Rect(16, 8, 170, 36), "12,480.22 EUR", Font::boldSystemFont(20), Color::blackColor());
        auto available = makeLabel(Rect(200, 8, 174, 36), "9,120.00 EUR", Font::systemFont(17), Color(0.1, 0.5, 0.2),
                                   TextAlignment::Right);
        tabBar->addSubview(balance);
        tabBar->addSubview(available);
        registry->masked.push_back(balance);
        registry->masked.push_back(available);

        window->layoutIfNeeded();
        RunLoop::main().drain();
        viewCount = count(*root);

        recorder = TovikRecorder::create();
        recorder->setConfig(kDisplayLinkFps, 1.0, 800000, 2.0, std::string("medium"));
        recorder->setDelegate(registry);
    }

    static int count(const View& v) {
        int n = 1;
        for (const auto& s : v.subviews()) n += count(*s);
        return n;
    }

    void scrollTo(long frame) { list->setContentOffset(Point{0, scrollOffsetOfFrame(frame)}); }
};

Scene& scene() {
    static Scene* s = new Scene();
    return *s;
}

// ---- the bare side: what the renderer draws, as plain cairo calls -------------------------------

// One drawing operation in window points, in the renderer's order: a filled rectangle or a line of
// text; `clip` is the intersection of the clipping ancestors (and, for a text, its own bounds).
struct Op {
    bool text = false;
    Rect rect;
    Color colour;
    Rect clip;
    bool needsClip = false;
    std::string string;
    Point origin;  // a text's line box top left
    Font font;
};
struct Drawing {
    std::vector<Op> ops;
    std::vector<Rect> masks;
    std::size_t fills = 0, texts = 0;
};

void addText(Drawing& out, const std::string& string, Point origin, const Font& font, Color colour, Rect clip) {
    if (string.empty() || clip.isEmpty()) return;
    Op op;
    op.text = true;
    op.string = string;
    op.origin = origin;
    op.font = font;
    op.colour = colour;
    op.clip = clip;
    op.needsClip = true;
    out.ops.push_back(op);
    ++out.texts;
}

void collect(View& view, const View& window, Rect clip, Drawing& out) {
    if (view.isHidden() || view.alpha() <= 0) return;
    const Rect frame = &view == &window ? view.bounds() : view.convertRectToView(view.bounds(), &window);
    if (const auto& bg = view.backgroundColor(); bg && bg->alpha > 0 && frame.intersects(clip)) {
        Op op;
        op.rect = frame;
        op.colour = *bg;
        op.clip = clip;
        op.needsClip = !clip.containsRect(frame);
        out.ops.push_back(op);
        ++out.fills;
    }
    if (view.clipsToBounds()) clip = clip.intersection(frame);
    if (auto* label = dynamic_cast<Label*>(&view); label && label->text()) {
        const Size s = label->font.sizeOfText(*label->text());
        double x = frame.origin.x;
        if (label->textAlignment == TextAlignment::Center) x += (frame.size.width - s.width) / 2;
        else if (label->textAlignment == TextAlignment::Right) x += frame.size.width - s.width;
        addText(out, *label->text(), {x, frame.origin.y + (frame.size.height - s.height) / 2}, label->font,
                label->textColor, clip.intersection(frame));
    }
    if (auto* field = dynamic_cast<TextField*>(&view); field && !field->text().empty()) {
        std::string shown = field->text();
        if (field->isSecureTextEntry()) {
            shown.clear();
            for (unsigned char c : field->text())
                if ((c & 0xC0) != 0x80) shown += "\xE2\x80\xA2";
        }
        const Size s = field->font.sizeOfText(shown);
        addText(out, shown, {frame.origin.x + 6, frame.origin.y + (frame.size.height - s.height) / 2}, field->font,
                field->textColor, clip.intersection(frame));
    }
    for (const auto& sub : view.subviews()) collect(*sub, window, clip, out);
}

// The drawing of every scroll position of the cycle, collected once.
const std::vector<Drawing>& drawings() {
    static const std::vector<Drawing> all = [] {
        auto& s = scene();
        std::vector<Drawing> v;
        for (long frame = 0; frame < kScrollCycle; ++frame) {
            s.scrollTo(frame);
            Drawing d;
            collect(*s.window, *s.window, s.window->bounds(), d);
            for (const auto& view : s.registry->masked)
                d.masks.push_back(view->superview()->convertRectToView(view->frame(), s.window.get()));
            v.push_back(std::move(d));
        }
        s.scrollTo(0);
        return v;
    }();
    return all;
}

void bareDraw(cairo_t* cr, const Drawing& d) {
    // Text as the platform lays it out: advances unrounded, so the glyphs land where its labels put them.
    static cairo_font_options_t* const textOptions = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        return o;
    }();
    cairo_set_font_options(cr, textOptions);
    for (const auto& op : d.ops) {
        if (op.needsClip) {
            cairo_save(cr);
            cairo_rectangle(cr, op.clip.origin.x, op.clip.origin.y, op.clip.size.width, op.clip.size.height);
            cairo_clip(cr);
        }
        cairo_set_source_rgba(cr, op.colour.red, op.colour.green, op.colour.blue, op.colour.alpha);
        if (op.text) {
            cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                   op.font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, op.font.pointSize);
            cairo_font_extents_t fe;
            cairo_font_extents(cr, &fe);
            const double lead = (op.font.lineHeight() - (fe.ascent + fe.descent)) / 2;
            cairo_move_to(cr, op.origin.x, op.origin.y + std::max(0.0, lead) + fe.ascent);
            cairo_show_text(cr, op.string.c_str());
            cairo_new_path(cr);
        } else {
            cairo_rectangle(cr, op.rect.origin.x, op.rect.origin.y, op.rect.size.width, op.rect.size.height);
            cairo_fill(cr);
        }
        if (op.needsClip) cairo_restore(cr);
    }
    const Color m = TovikRecorder::maskColor();
    cairo_set_source_rgba(cr, m.red, m.green, m.blue, m.alpha);
    for (const auto& r : d.masks) cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(cr);
}

// A bare BGRA buffer with a cairo context over it.
struct BareCanvas {
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth));
    std::vector<uint8_t> pixels;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    BareCanvas() : pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(kHeight)) {
        surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth),
                                                      static_cast<int>(kHeight), stride);
        cr = cairo_create(surface);
    }
    ~BareCanvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void draw(const Drawing& d) {
        bareDraw(cr, d);
        cairo_surface_flush(surface);
    }
};

// ---- the recorder's side ------------------------------------------------------------------------

// The recorder's context over a pixel buffer, as its render step makes it: points with the origin
// at the top left.
std::shared_ptr<GraphicsContext> recorderContext(PixelBuffer& buffer) {
    auto context = GraphicsContext::createBitmap(buffer.baseAddress(), buffer.width(), buffer.height(), buffer.bytesPerRow());
    context->scaleCTM(1, 1);
    context->concatCTM(AffineTransform{1, 0, 0, -1, 0, kHeight});
    context->setInterpolationQuality(InterpolationQuality::Medium);
    return context;
}

std::shared_ptr<PixelBuffer> newFrameBuffer() {
    return PixelBuffer::create(static_cast<size_t>(kWidth), static_cast<size_t>(kHeight));
}

// ---- the check: both sides draw the same picture -------------------------------------------------

void writePng(const std::filesystem::path& path, uint8_t* pixels, int stride) {
    cairo_surface_t* s = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth),
                                                             static_cast<int>(kHeight), stride);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

// Pixels of the recorder's frame and the bare drawing that differ by more than `tolerance` in a
// channel, over a few scroll positions; prints the count and answers whether they drew alike.
bool compareDrawings() {
    auto& s = scene();
    const auto& all = drawings();
    const char* saveDir = std::getenv("TOVIK_BENCH_SAVE_FRAMES");
    constexpr int kTolerance = 2;
    std::size_t differing = 0, total = 0, maskPixels = 0;
    const Color m = TovikRecorder::maskColor();
    const int mr = int(m.red * 255 + 0.5), mg = int(m.green * 255 + 0.5), mb = int(m.blue * 255 + 0.5);
    const long positions[] = {0, kScrollSteps / 2, kScrollSteps, kScrollSteps + 5};
    for (long frame : positions) {
        s.scrollTo(frame);
        auto buffer = newFrameBuffer();
        buffer->lockBaseAddress();
        s.recorder->drawWindows(recorderContext(*buffer), {kWidth, kHeight});
        BareCanvas bare;
        bare.draw(all[static_cast<std::size_t>(frame)]);
        for (int y = 0; y < int(kHeight); ++y) {
            const uint8_t* a = buffer->baseAddress() + std::size_t(y) * buffer->bytesPerRow();
            const uint8_t* b = bare.pixels.data() + std::size_t(y) * std::size_t(bare.stride);
            for (int x = 0; x < int(kWidth); ++x, a += 4, b += 4) {
                ++total;
                for (int c = 0; c < 4; ++c)
                    if (std::abs(int(a[c]) - int(b[c])) > kTolerance) {
                        ++differing;
                        break;
                    }
                if (a[0] == mb && a[1] == mg && a[2] == mr) ++maskPixels;
            }
        }
        if (saveDir) {
            const std::filesystem::path dir(saveDir);
            writePng(dir / ("frame-recorder-" + std::to_string(frame) + ".png"), buffer->baseAddress(),
                     int(buffer->bytesPerRow()));
            writePng(dir / ("frame-bare-" + std::to_string(frame) + ".png"), bare.pixels.data(), bare.stride);
        }
        buffer->unlockBaseAddress();
    }
    s.scrollTo(0);
    std::printf("scene: %d views, %zu masked, %zu fills and %zu texts a frame\n", s.viewCount,
                s.registry->masked.size(), all[0].fills, all[0].texts);
    std::printf("drawing check at %zu scroll positions: %zu of %zu pixels differ between the recorder's frame and "
                "the bare drawing (tolerance %d); %zu recorder pixels in the mask colour\n",
                std::size(positions), differing, total, kTolerance, maskPixels);
    return differing == 0;
}

// ---- the benchmarks ------------------------------------------------------------------------------

// Both sides walk the same scroll positions from the same start, so they draw and encode the same
// sequence of pictures.
void BM_RecorderDrawStep(benchmark::State& state) {
    auto& s = scene();
    auto buffer = newFrameBuffer();
    buffer->lockBaseAddress();
    auto context = recorderContext(*buffer);
    long frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.scrollTo(frame++);
        state.ResumeTiming();
        s.recorder->drawWindows(context, {kWidth, kHeight});
        benchmark::ClobberMemory();
    }
    context.reset();
    buffer->unlockBaseAddress();
}
BENCHMARK(BM_RecorderDrawStep)->Unit(benchmark::kMicrosecond);

// The mask pass alone, as the draw step runs it after the window (the 9 masked views: their
// rectangles, the covered-view test, the fills), at the same scroll positions. Its share of the draw
// step; it has no baseline of its own here (bench_mask_pass has one).
void BM_RecorderMaskPass(benchmark::State& state) {
    auto& s = scene();
    auto buffer = newFrameBuffer();
    buffer->lockBaseAddress();
    auto context = recorderContext(*buffer);
    long frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.scrollTo(frame++);
        state.ResumeTiming();
        s.recorder->maskSensitiveInformationInContext(*context);
        benchmark::ClobberMemory();
    }
    context.reset();
    buffer->unlockBaseAddress();
}
BENCHMARK(BM_RecorderMaskPass)->Unit(benchmark::kMicrosecond);

void BM_BareDrawing(benchmark::State& state) {
    const auto& all = drawings();
    BareCanvas canvas;
    long frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Drawing& d = all[static_cast<std::size_t>(frame++ % kScrollCycle)];
        state.ResumeTiming();
        canvas.draw(d);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareDrawing)->Unit(benchmark::kMicrosecond);

// The whole road of one frame as the recorder runs it, one after the other: a new pixel buffer and
// context, the draw step, the append (conversion, encoding and muxing), the release.
void BM_FramePath(benchmark::State& state) {
    auto& s = scene();
    const auto path =
        std::filesystem::temp_directory_path() / ("tovik-bench-frames-" + std::to_string(::getpid()) + ".mp4");
    std::filesystem::remove(path);
    const auto encoder = s.recorder->encoderSettingsForViewSize({kWidth, kHeight});
    RecorderStyleWriter w(path, encoder, kDisplayLinkFps);
    if (!w.started) {
        state.SkipWithError("the writer did not start");
        return;
    }
    long frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.scrollTo(frame);
        state.ResumeTiming();
        auto buffer = newFrameBuffer();
        buffer->lockBaseAddress();
        auto context = recorderContext(*buffer);
        s.recorder->drawWindows(context, {kWidth, kHeight});
        if (!w.adaptor->appendPixelBuffer(buffer, MediaTime::make(frame * kFrameStepMs, 1000))) {
            state.SkipWithError("append refused");
            break;
        }
        ++frame;
        context.reset();
        buffer->unlockBaseAddress();
    }
    w.input->markAsFinished();
    bool done = false;
    w.writer->finishWriting([&] { done = true; });
    RunLoop::main().runUntil([&] { return done; }, 60);
    std::filesystem::remove(path);
}
BENCHMARK(BM_FramePath)->Unit(benchmark::kMillisecond);

void BM_BareFramePath(benchmark::State& state) {
    auto& s = scene();
    const auto& all = drawings();
    const auto encoder = s.recorder->encoderSettingsForViewSize({kWidth, kHeight});
    BareH264Loop::Settings settings;
    settings.width = encoder.width;
    settings.height = encoder.height;
    settings.bitRate = encoder.averageBitRate;
    settings.frameRate = kEncodedFps;
    settings.timescale = kTimescale;
    BareH264Loop loop(settings);
    if (!loop.ok()) {
        state.SkipWithError("the bare loop did not open");
        return;
    }
    BareCanvas canvas;
    long frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Drawing& d = all[static_cast<std::size_t>(frame % kScrollCycle)];
        state.ResumeTiming();
        canvas.draw(d);
        loop.encode(canvas.pixels.data(), canvas.stride, frame * kFrameStepMs * kTimescale / 1000);
        ++frame;
    }
    loop.flush();
    benchmark::DoNotOptimize(loop.bytes());
}
BENCHMARK(BM_BareFramePath)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions only the medians count; without, the single run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) medianNames.insert(name);
            else if (medianNames.count(name)) continue;
            seconds[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    std::set<std::string> medianNames;
};

}  // namespace

int main(int argc, char** argv) {
    Log::logger()->set_level(spdlog::level::err);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!compareDrawings()) {
        std::printf("the bare drawing is not the recorder's picture: its ratio would not compare like with like\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.seconds;
    const char* kind = reporter.medianNames.empty() ? "" : " (medians)";
    std::printf("\n");
    if (t.count("BM_RecorderDrawStep") && t.count("BM_BareDrawing"))
        std::printf("draw step %.0f us, bare drawing %.0f us: ratio %.2f%s\n", t["BM_RecorderDrawStep"] * 1e6,
                    t["BM_BareDrawing"] * 1e6, t["BM_RecorderDrawStep"] / t["BM_BareDrawing"], kind);
    if (t.count("BM_RecorderMaskPass") && t.count("BM_RecorderDrawStep"))
        std::printf("mask pass %.1f us of the draw step's %.0f us%s\n", t["BM_RecorderMaskPass"] * 1e6,
                    t["BM_RecorderDrawStep"] * 1e6, kind);
    if (t.count("BM_FramePath") && t.count("BM_BareFramePath"))
        std::printf("frame path %.2f ms, bare frame path %.2f ms: ratio %.2f%s (390 x 844, %.0f frames/s told to both "
                    "encoders)\n",
                    t["BM_FramePath"] * 1e3, t["BM_BareFramePath"] * 1e3, t["BM_FramePath"] / t["BM_BareFramePath"],
                    kind, kEncodedFps);
    benchmark::Shutdown();
    return 0;
}
