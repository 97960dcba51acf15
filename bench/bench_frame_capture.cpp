// What one video frame costs. The main thread's part is the recorder's draw step: the demo's busiest
// screen (the product list under its navigation bar) drawn through the view renderer into a bitmap
// context over the frame's pixel buffer, then the mask pass. It is measured against a bare cairo
// drawing of the same rectangles and texts into the same buffer, collected from the same views once
// beforehand, in the same run. The whole frame path (pixel buffer and context set-up, the draw step,
// BGRA to 4:2:0 conversion and H.264 encoding into a file) is measured in ms per frame at 390 x 844.
// Prints the ratio.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "DemoScreens.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/MediaType.h"
#include "platform/media/PixelBuffer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "recording/TovikRecorder.h"

using namespace tovik;
using namespace tovik::platform;

namespace {

constexpr double kWidth = 390, kHeight = 844;

struct Scene {
    std::shared_ptr<Window> window;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<TovikRecorder> recorder;
};

Scene& scene() {
    static Scene* s = [] {
        auto* made = new Scene();
        RunLoop::main().adoptCurrentThreadAsMain();
        std::vector<std::string> items;
        for (int i = 1; i <= 40; ++i) items.push_back("Product " + std::to_string(i));
        auto list = std::make_shared<demo::ListViewController>(items);
        made->navigation = std::make_shared<NavigationController>(list);
        made->window = std::make_shared<Window>();
        made->window->setRootViewController(made->navigation);
        made->window->makeKeyAndVisible();
        made->window->layoutIfNeeded();
        RunLoop::main().runFor(0.1);
        made->recorder = TovikRecorder::create();
        made->recorder->setConfig(10, 1.0, 0, 2.0, std::string("medium"));
        return made;
    }();
    return *s;
}

// The recorder's context over a pixel buffer: points with the origin at the top left.
std::shared_ptr<GraphicsContext> recorderContext(PixelBuffer& buffer) {
    auto context = GraphicsContext::createBitmap(buffer.baseAddress(), buffer.width(), buffer.height(), buffer.bytesPerRow());
    context->scaleCTM(1, 1);
    context->concatCTM(AffineTransform{1, 0, 0, -1, 0, kHeight});
    context->setInterpolationQuality(InterpolationQuality::Medium);
    return context;
}

// What the view renderer draws for the scene, in window points: filled rectangles and label texts.
struct Fill {
    Rect rect;
    Color colour;
};
struct Text {
    std::string text;
    Point origin;  // the line box's top left
    Font font;
    Color colour;
    Rect clip;
};
struct Drawing {
    std::vector<Fill> fills;
    std::vector<Text> texts;
};

void collect(View& view, const View& window, Drawing& out) {
    if (view.isHidden() || view.alpha() <= 0) return;
    const Rect frame = view.convertRectToView(view.bounds(), &window);
    if (const auto& bg = view.backgroundColor(); bg && bg->alpha > 0) out.fills.push_back({frame, *bg});
    if (auto* label = dynamic_cast<Label*>(&view); label && label->text() && !label->text()->empty()) {
        const Size s = label->font.sizeOfText(*label->text());
        double x = frame.origin.x;
        if (label->textAlignment == TextAlignment::Center) x += (frame.size.width - s.width) / 2;
        else if (label->textAlignment == TextAlignment::Right) x += frame.size.width - s.width;
        out.texts.push_back({*label->text(), {x, frame.origin.y + (frame.size.height - s.height) / 2}, label->font,
                             label->textColor, frame});
    }
    for (const auto& sub : view.subviews()) collect(*sub, window, out);
}

const Drawing& drawing() {
    static const Drawing d = [] {
        Drawing out;
        collect(*scene().window, *scene().window, out);
        return out;
    }();
    return d;
}

void bareCairo(cairo_t* cr, const Drawing& d) {
    for (const auto& f : d.fills) {
        cairo_set_source_rgba(cr, f.colour.red, f.colour.green, f.colour.blue, f.colour.alpha);
        cairo_rectangle(cr, f.rect.origin.x, f.rect.origin.y, f.rect.size.width, f.rect.size.height);
        cairo_fill(cr);
    }
    for (const auto& t : d.texts) {
        cairo_save(cr);
        cairo_rectangle(cr, t.clip.origin.x, t.clip.origin.y, t.clip.size.width, t.clip.size.height);
        cairo_clip(cr);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                               t.font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, t.font.pointSize);
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        const double lead = (t.font.lineHeight() - (fe.ascent + fe.descent)) / 2;
        cairo_move_to(cr, t.origin.x, t.origin.y + std::max(0.0, lead) + fe.ascent);
        cairo_set_source_rgba(cr, t.colour.red, t.colour.green, t.colour.blue, t.colour.alpha);
        cairo_show_text(cr, t.text.c_str());
        cairo_restore(cr);
    }
}

std::map<std::string, double>& medians() {
    static std::map<std::string, double> m;
    return m;
}

void BM_RecorderDrawStep(benchmark::State& state) {
    auto& s = scene();
    auto buffer = PixelBuffer::create(static_cast<size_t>(kWidth), static_cast<size_t>(kHeight));
    buffer->lockBaseAddress();
    auto context = recorderContext(*buffer);
    for (auto _ : state) {
        s.recorder->drawWindows(context, {kWidth, kHeight});
        benchmark::ClobberMemory();
    }
    buffer->unlockBaseAddress();
    state.counters["fills"] = static_cast<double>(drawing().fills.size());
    state.counters["texts"] = static_cast<double>(drawing().texts.size());
}
BENCHMARK(BM_RecorderDrawStep)->Unit(benchmark::kMicrosecond);

void BM_BareCairoSameDrawing(benchmark::State& state) {
    const Drawing& d = drawing();
    auto buffer = PixelBuffer::create(static_cast<size_t>(kWidth), static_cast<size_t>(kHeight));
    buffer->lockBaseAddress();
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        buffer->baseAddress(), CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth), static_cast<int>(kHeight),
        static_cast<int>(buffer->bytesPerRow()));
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        bareCairo(cr, d);
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    buffer->unlockBaseAddress();
}
BENCHMARK(BM_BareCairoSameDrawing)->Unit(benchmark::kMicrosecond);

// The whole road of one frame as the recorder runs it, one after the other: a new pixel buffer and
// context, the draw step, the append (conversion and encoding), the release.
void BM_FramePath(benchmark::State& state) {
    auto& s = scene();
    const auto path = std::filesystem::temp_directory_path() / ("tovik-bench-frames-" + std::to_string(::getpid()) + ".mp4");
    std::filesystem::remove(path);
    auto writer = AssetWriter::create(path, kFileTypeMPEG4);
    VideoSettings settings;
    const auto encoder = s.recorder->encoderSettingsForViewSize({kWidth, kHeight});
    settings.width = encoder.width;
    settings.height = encoder.height;
    settings.averageBitRate = encoder.averageBitRate;
    settings.expectedFrameRate = 5;
    auto input = AssetWriterInput::create(MediaType::Video, settings);
    input->setExpectsMediaDataInRealTime(true);
    input->setMediaTimeScale(600);
    auto adaptor = AssetWriterInputPixelBufferAdaptor::create(input);
    writer->addInput(input);
    writer->setMovieTimeScale(600);
    writer->startWriting();
    writer->startSessionAtSourceTime(MediaTime::make(0, 1000));
    int64_t timeMs = 0;
    for (auto _ : state) {
        auto buffer = PixelBuffer::create(static_cast<size_t>(kWidth), static_cast<size_t>(kHeight));
        buffer->lockBaseAddress();
        auto context = recorderContext(*buffer);
        s.recorder->drawWindows(context, {kWidth, kHeight});
        if (!adaptor->appendPixelBuffer(buffer, MediaTime::make(timeMs, 1000))) state.SkipWithError("append refused");
        timeMs += 200;
        context.reset();
        buffer->unlockBaseAddress();
    }
    input->markAsFinished();
    bool done = false;
    writer->finishWriting([&] { done = true; });
    RunLoop::main().runUntil([&] { return done; }, 60);
    std::filesystem::remove(path);
}
BENCHMARK(BM_FramePath)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions only the medians count; without, the single run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            medians()[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& m = medians();
    if (m.count("BM_RecorderDrawStep") && m.count("BM_BareCairoSameDrawing") && m["BM_BareCairoSameDrawing"] > 0)
        std::printf("draw step / bare cairo: %.2f (aim <= 1.5)\n", m["BM_RecorderDrawStep"] / m["BM_BareCairoSameDrawing"]);
    if (m.count("BM_FramePath")) std::printf("frame path: %.2f ms per frame at 390 x 844\n", m["BM_FramePath"]);
    benchmark::Shutdown();
    return 0;
}
