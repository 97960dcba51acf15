// The mask pass, looked at in the video a person would watch: frames are drawn window by window as the
// frame recorder draws them, with the recorder's mask pass after every window, encoded to H.264 in
// MPEG-4 by the platform's writer and decoded again; each check reads the decoded pixels of the
// sensitive view's rectangle.
#include <gtest/gtest.h>

#include <algorithm>

#include "MaskingPreview/OnDeviceMaskingPreview.h"
#include "core/SDKConfigManager.h"
#include "devtools/TovikDevToolManager.h"
#include "core/config/ConfigurationModel.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/media/VideoTestSupport.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "recording/TovikRecorder.h"
#include "recording/TovikRecorderDelegate.h"
#include "recording/RecorderTestSupport.h"
#include "support/ConfigurationDocuments.h"

namespace tovik {
namespace {

using platform::Color;
using platform::Rect;
using platform::View;
using testing::DecodedFrame;
using testing::DecodedVideo;
using testing::Rgb;
using ViewPtr = std::shared_ptr<View>;

// Window, pixel buffer and video settings all measure 200 by 160, so in the movies made here a
// view's frame in window points can index decoded pixels directly.
constexpr int kWidth = 200, kHeight = 160;
// Written out here instead of read from the recorder, so a change of the recorder's colour shows
// up as a failure. Decoded pixels are matched with testing::near, because H.264 encoding can shift
// colours a little.
const Rgb kMask{41, 46, 61};

// The registry as the recorder's delegate sees it.
struct Registry : TovikRecorderDelegate {
    std::vector<ViewPtr> masked, exempt;
    std::vector<ViewPtr> maskableViews() override { return masked; }
    std::vector<ViewPtr> unMaskedViews() override { return exempt; }
    void videoCaptureSizeDidChange() override {}
};

// Frames of the application's windows, drawn at the origin one after the other with the mask pass
// after each, appended to an MPEG-4 file at 10 frames a second.
class Movie {
public:
    // The input and its adaptor are in place before startWriting, and the session opens at time 0,
    // which is also the time of the first frame. EXPECT is used because GoogleTest's fatal ASSERT
    // macros can't be used in a constructor.
    explicit Movie(const std::string& name) : path_(testing::makeTempFolder(name) / "masked.mp4") {
        using namespace platform;
        writer_ = AssetWriter::create(path_, kFileTypeMPEG4);
        VideoSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.averageBitRate = 4'000'000;
        input_ = AssetWriterInput::create(MediaType::Video, settings);
        input_->setMediaTimeScale(600);
        adaptor_ = AssetWriterInputPixelBufferAdaptor::create(input_);
        writer_->addInput(input_);
        writer_->setMovieTimeScale(600);
        EXPECT_TRUE(writer_->startWriting());
        writer_->startSessionAtSourceTime(MediaTime::make(0, 1000));
    }

    // The mask pass runs once per window, not once per frame, so two windows mean two passes, and
    // anything a later window draws lands on top of what the earlier pass painted.
    void frame(TovikRecorder& recorder) {
        using namespace platform;
        auto buffer = PixelBuffer::create(kWidth, kHeight);
        buffer->lockBaseAddress();
        auto context = GraphicsContext::createBitmap(buffer->baseAddress(), kWidth, kHeight, buffer->bytesPerRow());
        // Turns the y axis over so that the views' downward coordinates fit the bitmap: y becomes
        // 160 - y, and a point at y 40 is drawn at 120.
        context->concatCTM(AffineTransform{1, 0, 0, -1, 0, static_cast<double>(kHeight)});
        for (const auto& window : Application::shared().windows()) {
            GraphicsContext::pushCurrent(context);
            window->drawViewHierarchyInRect(Rect(0, 0, kWidth, kHeight), false);
            GraphicsContext::popCurrent();
            recorder.maskSensitiveInformationInContext(*context);
        }
        // The context writes into the buffer's memory, so it is let go before the base address is
        // unlocked and the buffer goes to the writer.
        context.reset();
        buffer->unlockBaseAddress();
        // Frame n, counted from 0, is stamped n * 100 / 1000 seconds, so the third frame stands at
        // 0.2 s.
        EXPECT_TRUE(adaptor_->appendPixelBuffer(buffer, MediaTime::make(100 * frames_++, 1000)));
    }
    void frames(TovikRecorder& recorder, int count) {
        for (int i = 0; i < count; ++i) frame(recorder);
    }

    // Closes the file and decodes it; call it once, after the last frame. The frame count is
    // compared because patterns are read by position, and one dropped frame would shift the
    // letters after it.
    DecodedVideo finish() {
        input_->markAsFinished();
        EXPECT_TRUE(testing::finishAndWait(*writer_));
        auto video = testing::decodeVideo(path_);
        EXPECT_EQ(video.frames.size(), static_cast<std::size_t>(frames_));
        return video;
    }

private:
    std::filesystem::path path_;
    std::shared_ptr<platform::AssetWriter> writer_;
    std::shared_ptr<platform::AssetWriterInput> input_;
    std::shared_ptr<platform::AssetWriterInputPixelBufferAdaptor> adaptor_;
    int frames_ = 0;
};

// The share of the pixels of `r` (inset by 2 px, window points = pixels here) in the mask colour.
double maskedShare(const DecodedFrame& frame, const Rect& r) {
    // The inset keeps the soft edges left by encoding out of the count. For the fixture's field,
    // 120 by 30 at (20, 40), it reads x 22 to 137 and y 42 to 67, which is 116 * 26 = 3016 pixels.
    int inMask = 0, all = 0;
    for (int y = static_cast<int>(r.origin.y) + 2; y < static_cast<int>(r.origin.y + r.size.height) - 2; ++y) {
        for (int x = static_cast<int>(r.origin.x) + 2; x < static_cast<int>(r.origin.x + r.size.width) - 2; ++x) {
            ++all;
            if (testing::near(frame.at(x, y), kMask)) ++inMask;
        }
    }
    // A rectangle of 4 px or less in either direction has no pixels left after the inset; it gives
    // 0 and so reads as unmasked, without a division by zero.
    return all ? static_cast<double>(inMask) / all : 0;
}

// Per decoded frame: 'M' when the whole rectangle is in the mask colour, '.' when none of it is, '?'
// for anything between.
std::string pattern(const DecodedVideo& video, const Rect& r) {
    std::string out;
    for (const auto& frame : video.frames) {
        // Exact comparison works here: equal counts divide to exactly 1.0 and a zero count gives
        // 0.0. A single differing pixel gives '?', which no expected pattern contains, so partial
        // masking fails too.
        const double share = maskedShare(frame, r);
        out += share == 1.0 ? 'M' : share == 0.0 ? '.' : '?';
    }
    return out;
}

// Gives each test one window with a secure field that the registry lists as masked, under a manual
// clock and an empty replay configuration. The application, the preview and the configuration are
// shared objects, so SetUp resets or saves them and TearDown resets or restores them.
class MaskPass : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main().adoptCurrentThreadAsMain();
        clock_ = std::make_shared<platform::ManualClock>(1'700'000'000'000.0);
        platform::Clock::install(clock_);
        platform::Application::shared().resetForTesting();
        OnDeviceMaskingPreview::sharedInstance().resetForTesting();
        previous_ = SDKConfigManager::sharedInstance().currentConfiguration();
        configure(nlohmann::json::object());

        screen = std::make_shared<platform::ViewController>();
        window = std::make_shared<platform::Window>(Rect(0, 0, kWidth, kHeight));
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        screen->view()->setBackgroundColor(Color::whiteColor());
        field = std::make_shared<platform::TextField>(Rect(20, 40, 120, 30));
        field->setSecureTextEntry(true);
        field->setText("hunter2");
        // Far from the mask colour, so a field left unpainted reads as '.' and not as a near
        // match.
        field->setBackgroundColor(Color::fromBytes(250, 240, 200));
        screen->view()->addSubview(field);
        platform::RunLoop::main().drain();
        registry = std::make_shared<Registry>();
        registry->masked = {field};
    }
    void TearDown() override {
        OnDeviceMaskingPreview::sharedInstance().resetForTesting();
        for (const auto& w : platform::Application::shared().windows()) w->setHidden(true);
        platform::Application::shared().resetForTesting();
        SDKConfigManager::sharedInstance().setCurrentConfiguration(previous_);
        platform::Clock::install(nullptr);
    }

    // Installs a whole new configuration with the given replay section, so settings from an
    // earlier call don't carry over. Call it before making the recorder it is meant for. A failed
    // ASSERT here leaves only this helper, not the test that called it.
    static void configure(const nlohmann::json& replay) {
        auto model = ConfigurationModel::initWithDictionary(testsupport::configurationDocumentWith({{"replayConfig", replay}}));
        ASSERT_TRUE(model);
        SDKConfigManager::sharedInstance().setCurrentConfiguration(model);
    }
    // A recorder reads the masked classes and the covered-pass limit when it is made.
    std::shared_ptr<TovikRecorder> recorder() {
        auto r = TovikRecorder::create();
        r->setDelegate(registry);
        return r;
    }
    // An opaque view of another part of the hierarchy, over the whole window.
    ViewPtr opaqueCover(Rect frame = Rect(0, 0, kWidth, kHeight)) {
        // Added to the window itself, outside the screen's view, because an opaque sibling in the
        // field's own superview isn't taken as a cover. The green isn't near the mask colour, so a
        // frame where the pass skips the field reads as '.'.
        auto cover = std::make_shared<View>(frame);
        cover->setBackgroundColor(Color::fromBytes(90, 160, 90));
        window->addSubview(cover);
        return cover;
    }

    std::shared_ptr<platform::ManualClock> clock_;
    std::shared_ptr<ConfigurationModel> previous_;
    std::shared_ptr<platform::ViewController> screen;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::TextField> field;
    std::shared_ptr<Registry> registry;
};

TEST_F(MaskPass, ACoveredViewIsMaskedForSixFramesAndOneSamplePointShownMasksItAgain) {
    auto rec = recorder();
    Movie movie("covered");
    movie.frame(*rec);  // in sight
    auto cover = opaqueCover();
    movie.frames(*rec, 8);  // covered: 6 passes still painted, then skipped
    // Everything but the sample point at the field's top-left corner is covered again.
    cover->setFrame(Rect(0, 41, kWidth, kHeight - 41));
    // Together the two covers leave open only x below 21 and y below 41. The field starts at (20,
    // 40), so a single pixel of it shows, and that is enough to end the covered state.
    auto corner = opaqueCover(Rect(21, 0, kWidth - 21, 41));
    movie.frame(*rec);
    cover->setFrame(Rect(0, 0, kWidth, kHeight));
    movie.frames(*rec, 7);  // the count starts again
    const auto video = movie.finish();
    // One frame in sight, 8 covered, 1 with the corner open and 7 covered again make 17 letters.
    // The second run of six shows that the count restarts in full.
    EXPECT_EQ(pattern(video, field->frame()), "M" "MMMMMM.." "M" "MMMMMM.");
}

TEST_F(MaskPass, WithTwoWindowsTheCountAdvancesPerWindowSoTheSkipComesAfterThreeFrames) {
    auto rec = recorder();
    auto overlayWindow = std::make_shared<platform::Window>(Rect(0, 0, kWidth, kHeight));
    overlayWindow->setHidden(false);  // shown, not key, nothing drawn over the first window
    ASSERT_EQ(platform::Application::shared().windows().size(), 2u);
    opaqueCover();
    Movie movie("two-windows");
    // Each frame runs two passes, so the limit of 6 is used up after frames 1 to 3, and the
    // seventh pass, in frame 4, is the first one skipped.
    movie.frames(*rec, 5);
    EXPECT_EQ(pattern(movie.finish(), field->frame()), "MMM..");
}

TEST_F(MaskPass, WhatCountsAsCoveringTheView) {
    auto* transitionClass = platform::Runtime::registerClass("UITransitionView", View::staticClass());
    struct Row {
        const char* name;
        std::function<void(platform::Window&, View& superview)> cover;
        const char* frames;
    };
    auto plain = [](Rect frame, std::optional<Color> colour) {
        auto v = std::make_shared<View>(frame);
        v->setBackgroundColor(colour);
        return v;
    };
    const Rect all(0, 0, kWidth, kHeight);
    const Row rows[] = {
        {"opaque view of another part of the hierarchy",
         [&](platform::Window& w, View&) { w.addSubview(plain(all, Color::fromBytes(90, 160, 90))); }, "MMMMMM.."},
        {"clear overlay without a background colour",
         [&](platform::Window& w, View&) { w.addSubview(plain(all, std::nullopt)); }, "MMMMMMMM"},
        {"overlay in the clear colour", [&](platform::Window& w, View&) { w.addSubview(plain(all, Color::clearColor())); },
         "MMMMMMMM"},
        {"translucent view in a container without a colour",
         [&](platform::Window& w, View&) {
             auto box = plain(all, std::nullopt);
             box->addSubview(plain(all, Color::blackColor(0.3)));
             w.addSubview(box);
         },
         "MMMMMMMM"},
        {"translucent view in an opaque container",
         [&](platform::Window& w, View&) {
             auto box = plain(all, Color::whiteColor());
             box->addSubview(plain(all, Color::blackColor(0.3)));
             w.addSubview(box);
         },
         "MMMMMM.."},
        {"translucent view in a presentation's transition view without a colour",
         [&](platform::Window& w, View&) {
             auto transition = plain(all, std::nullopt);
             transition->setClass(transitionClass);
             transition->addSubview(plain(all, Color::blackColor(0.3)));
             w.addSubview(transition);
         },
         "MMMMMMMM"},
        {"opaque presentation's transition view (what is drawn decides, not the class)",
         [&](platform::Window& w, View&) {
             auto transition = plain(all, Color::whiteColor());
             transition->setClass(transitionClass);
             w.addSubview(transition);
         },
         "MMMMMM.."},
        {"opaque view drawn at half strength",
         [&](platform::Window& w, View&) {
             auto veil = plain(all, Color::fromBytes(90, 160, 90));
             veil->setAlpha(0.5);
             w.addSubview(veil);
         },
         "MMMMMMMM"},
        {"opaque view inside a container drawn at half strength",
         [&](platform::Window& w, View&) {
             auto box = plain(all, Color::whiteColor());
             box->setAlpha(0.5);
             box->addSubview(plain(all, Color::fromBytes(90, 160, 90)));
             w.addSubview(box);
         },
         "MMMMMMMM"},
        {"opaque sibling drawn after it in its own superview",
         [&](platform::Window&, View& superview) { superview.addSubview(plain(all, Color::whiteColor())); }, "MMMMMM.."},
        {"opaque sibling drawn before it in its own superview",
         [&](platform::Window&, View& superview) { superview.insertSubview(plain(all, Color::whiteColor()), 0); },
         "MMMMMMMM"},
        {"opaque label (it takes no touches, but it is drawn)",
         [&](platform::Window& w, View&) {
             auto label = std::make_shared<platform::Label>(all);
             label->setBackgroundColor(Color::whiteColor());
             w.addSubview(label);
         },
         "MMMMMM.."},
        {"opaque view that takes no touches",
         [&](platform::Window& w, View&) {
             auto v = plain(all, Color::fromBytes(90, 160, 90));
             v->setUserInteractionEnabled(false);
             w.addSubview(v);
         },
         "MMMMMM.."},
        {"clear view that takes touches over an opaque container drawn before the field",
         [&](platform::Window&, View& superview) {
             superview.setBackgroundColor(Color::whiteColor());
             superview.addSubview(plain(all, std::nullopt));
         },
         "MMMMMMMM"},
        {"opaque cover one pixel short of the field's right edge",
         [&](platform::Window& w, View&) { w.addSubview(plain(Rect(0, 0, 139, kHeight), Color::whiteColor())); },
         "MMMMMMMM"},
        {"opaque cover short of the field by half a pixel",
         [&](platform::Window& w, View&) { w.addSubview(plain(Rect(0, 0, 139.5, kHeight), Color::whiteColor())); },
         "MMMMMMMM"},
        {"two opaque halves that meet over the field",
         [&](platform::Window& w, View&) {
             w.addSubview(plain(Rect(0, 0, 80, kHeight), Color::whiteColor()));
             w.addSubview(plain(Rect(80, 0, kWidth - 80, kHeight), Color::whiteColor()));
         },
         "MMMMMM.."},
        {"opaque strips with gaps between them",
         [&](platform::Window& w, View&) {
             for (int x = 0; x < kWidth; x += 10) w.addSubview(plain(Rect(x, 0, 9, kHeight), Color::whiteColor()));
         },
         "MMMMMMMM"},
        {"rounded opaque cover whose corner lies over the field",
         [&](platform::Window& w, View&) {
             auto card = plain(Rect(15, 35, 130, 40), Color::whiteColor());
             card->layer().cornerRadius = 12;
             w.addSubview(card);
         },
         "MMMMMMMM"},
        {"rounded opaque cover whose corners lie outside the field",
         [&](platform::Window& w, View&) {
             auto card = plain(Rect(0, 20, kWidth, 70), Color::whiteColor());
             card->layer().cornerRadius = 12;
             w.addSubview(card);
         },
         "MMMMMM.."},
        {"opaque cover clipped by its container so that a strip of the field shows",
         [&](platform::Window& w, View&) {
             auto box = plain(Rect(0, 0, 130, kHeight), std::nullopt);
             box->setClipsToBounds(true);
             box->addSubview(plain(all, Color::whiteColor()));
             w.addSubview(box);
         },
         "MMMMMMMM"},
        {"opaque cover moved by a transform",
         [&](platform::Window& w, View&) {
             auto v = plain(all, Color::whiteColor());
             v->setTransform(platform::AffineTransform::scale(0.5, 0.5));
             w.addSubview(v);
         },
         "MMMMMMMM"},
        {"field partly clipped by its container, the part in sight covered",
         [&](platform::Window& w, View& superview) {
             auto box = plain(Rect(0, 0, 100, kHeight), std::nullopt);
             box->setClipsToBounds(true);
             superview.addSubview(box);
             box->addSubview(field);  // the field reaches 40 points past the container's edge
             w.addSubview(plain(Rect(0, 0, 100, kHeight), Color::fromBytes(90, 160, 90)));
         },
         "MMMMMM.."},
        {"field partly clipped by its container, the part in sight not covered",
         [&](platform::Window& w, View& superview) {
             auto box = plain(Rect(0, 0, 100, kHeight), std::nullopt);
             box->setClipsToBounds(true);
             superview.addSubview(box);
             box->addSubview(field);
             w.addSubview(plain(Rect(0, 0, 99, kHeight), Color::fromBytes(90, 160, 90)));
         },
         "MMMMMMMM"},
        {"opaque cover inside a hidden container",
         [&](platform::Window& w, View&) {
             auto box = plain(all, std::nullopt);
             box->setHidden(true);
             box->addSubview(plain(all, Color::whiteColor()));
             w.addSubview(box);
         },
         "MMMMMMMM"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        auto rec = recorder();
        r.cover(*window, *field->superview());
        Movie movie("cover");
        movie.frames(*rec, 8);
        EXPECT_EQ(pattern(movie.finish(), field->frame()), r.frames);
    }
}

TEST_F(MaskPass, ImageViewsConfiguredClassesAndNativeInputsArePaintedEvenWhenCovered) {
    auto* balanceClass = platform::Runtime::registerClass("BalanceView", View::staticClass());
    auto* nativeInput = platform::Runtime::registerClass("RCTUITextField", platform::TextField::staticClass());
    configure({{"maskedClasses", {"BalanceView"}}});
    auto image = std::make_shared<platform::ImageView>(Rect(10, 90, 50, 50));
    auto balance = std::make_shared<View>(Rect(70, 90, 50, 50));
    balance->setClass(balanceClass);
    auto native = std::make_shared<platform::TextField>(Rect(130, 90, 50, 50));
    native->setClass(nativeInput);
    for (const auto& v : std::vector<ViewPtr>{image, balance, native}) screen->view()->addSubview(v);
    registry->masked = {field, image, balance, native};
    auto rec = recorder();
    opaqueCover();
    Movie movie("always");
    movie.frames(*rec, 9);
    const auto video = movie.finish();
    // The field acts as the control: under the same cover and the same passes it drops out after 6
    // frames, while the other three are painted in all 9.
    EXPECT_EQ(pattern(video, field->frame()), "MMMMMM...");
    for (const auto& v : std::vector<ViewPtr>{image, balance, native})
        EXPECT_EQ(pattern(video, v->frame()), "MMMMMMMMM") << v->className();
}

TEST_F(MaskPass, AHiddenAncestorStillPaintsAHiddenRemovedOrExemptViewDoesNot) {
    auto container = std::make_shared<View>(Rect(0, 80, kWidth, 80));
    screen->view()->addSubview(container);
    auto inContainer = std::make_shared<platform::TextField>(Rect(20, 10, 120, 30));
    container->addSubview(inContainer);
    auto hidden = std::make_shared<platform::TextField>(Rect(150, 40, 40, 30));
    hidden->setHidden(true);
    screen->view()->addSubview(hidden);
    // Listed in the registry but added to no view. It shares its rectangle with the hidden field,
    // so one '..' rules out paint from both.
    auto removed = std::make_shared<platform::TextField>(Rect(150, 40, 40, 30));
    registry->masked = {field, inContainer, hidden, removed};
    container->setHidden(true);
    auto rec = recorder();
    Movie movie("hidden");
    movie.frame(*rec);
    registry->exempt = {screen->view()};  // the field lies inside an exempt view
    movie.frame(*rec);
    const auto video = movie.finish();
    const Rect containerFieldInWindow(20, 90, 120, 30);
    EXPECT_EQ(pattern(video, containerFieldInWindow), "M.") << "the ancestor's hidden flag is not looked at";
    EXPECT_EQ(pattern(video, field->frame()), "M.");
    EXPECT_EQ(pattern(video, Rect(150, 40, 40, 30)), "..") << "a hidden view and one in no window are not painted";
}

TEST_F(MaskPass, ThePreviewSeesEachPaintedViewOncePerPassAndItsAlertDoesNotPauseThePainting) {
    auto& preview = OnDeviceMaskingPreview::sharedInstance();
    auto second = std::make_shared<platform::TextField>(Rect(20, 100, 120, 30));
    screen->view()->addSubview(second);
    auto hidden = std::make_shared<platform::TextField>(Rect(150, 100, 40, 30));
    hidden->setHidden(true);
    screen->view()->addSubview(hidden);
    registry->masked = {field, second, hidden};
    auto rec = recorder();
    auto overlayWindow = std::make_shared<platform::Window>(Rect(0, 0, kWidth, kHeight));
    overlayWindow->setHidden(false);

    Movie movie("preview");
    auto handled = preview.handledViewCount();
    movie.frame(*rec);
    EXPECT_EQ(preview.handledViewCount() - handled, 4u) << "two painted views, two windows, preview off";

    preview.toggleMaskingPreview();
    handled = preview.handledViewCount();
    movie.frame(*rec);
    EXPECT_EQ(preview.handledViewCount() - handled, 4u) << "the same with the preview on";
    for (const auto& v : {field, second}) {
        auto overlay = v->viewWithTag(OnDeviceMaskingPreview::kOverlayTag);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->frame(), v->bounds());
        EXPECT_EQ(overlay->backgroundColor(), TovikRecorder::maskColor());
    }
    EXPECT_EQ(hidden->viewWithTag(OnDeviceMaskingPreview::kOverlayTag), nullptr);
    preview.toggleMaskingPreview();
    movie.frame(*rec);
    EXPECT_EQ(field->viewWithTag(OnDeviceMaskingPreview::kOverlayTag), nullptr) << "off: removed at the next pass";

    // The information alert is on screen: the masks go on being painted (and reach the preview) while
    // it shows and after it is gone.
    auto press = std::find_if(field->gestureRecognizers().begin(), field->gestureRecognizers().end(),
                              [](const auto& r) { return r->isKindOfClass("UILongPressGestureRecognizer"); });
    ASSERT_NE(press, field->gestureRecognizers().end());
    (*press)->fire(platform::GestureRecognizerState::Began);
    platform::RunLoop::main().drain();
    ASSERT_TRUE(preview.isShowingAlert());
    handled = preview.handledViewCount();
    movie.frames(*rec, 2);
    EXPECT_EQ(preview.handledViewCount() - handled, 8u) << "no pause while the alert shows";
    ASSERT_TRUE(platform::TouchDriver::tapAlertAction("Continue"));
    EXPECT_FALSE(preview.isShowingAlert());
    handled = preview.handledViewCount();
    movie.frame(*rec);
    EXPECT_EQ(preview.handledViewCount() - handled, 4u);
    EXPECT_EQ(pattern(movie.finish(), second->frame()), "MMMMMM");
}

TEST_F(MaskPass, TheMasksGoOnWhileTheDeveloperMenuIsOnScreen) {
    auto rec = recorder();
    Movie movie("menu");
    movie.frame(*rec);
    TovikDevToolManager::sharedManager().showTovikToolAlert();
    platform::RunLoop::main().drain();
    ASSERT_TRUE(TovikDevToolManager::sharedManager().isShowing());
    const auto handled = OnDeviceMaskingPreview::sharedInstance().handledViewCount();
    movie.frame(*rec);
    EXPECT_EQ(OnDeviceMaskingPreview::sharedInstance().handledViewCount() - handled, 1u) << "the field was painted";
    ASSERT_TRUE(platform::TouchDriver::tapAlertAction("Cancel"));
    ASSERT_FALSE(TovikDevToolManager::sharedManager().isShowing());
    movie.frame(*rec);
    EXPECT_EQ(pattern(movie.finish(), field->frame()), "MMM");
}

TEST_F(MaskPass, TheCoveredPassLimitComesFromTheConfigurationAtCreation) {
    struct Row {
        long framesBeforeSkipMask;
        const char* frames;
    };
    // 0 and -4 aren't taken as limits; both give the same 6 as an empty configuration. 1 and 3 are
    // used as they are.
    const Row rows[] = {{0, "MMMMMM.."}, {-4, "MMMMMM.."}, {1, "M......."}, {3, "MMM....."}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.framesBeforeSkipMask);
        configure({{"framesBeforeSkipMask", r.framesBeforeSkipMask}});
        auto rec = recorder();
        configure({{"framesBeforeSkipMask", 100}});  // read once, when the recorder was made
        auto cover = opaqueCover();
        Movie movie("limit");
        movie.frames(*rec, 8);
        EXPECT_EQ(pattern(movie.finish(), field->frame()), r.frames);
        // The rows share one window here, so the cover goes before the next row adds its own. The
        // count needs no reset, as it starts over with the new recorder.
        cover->removeFromSuperview();
    }
}

// The same pass on the recorder's own road: display-link ticks, the render queue, the draw step on the
// main thread, the encoder; at full and at half scale the field is masked in every frame written.
class MaskPassInTheRecorder : public rectest::RecorderFixture {};

TEST_F(MaskPassInTheRecorder, ASecureFieldIsMaskedInEveryFrameAtEveryScale) {
    auto field = std::make_shared<platform::TextField>(Rect(40, 300, 300, 44));
    field->setSecureTextEntry(true);
    field->setText("correct horse");
    field->setBackgroundColor(Color::whiteColor());
    window_->addSubview(field);
    auto registry = std::make_shared<Registry>();
    registry->masked = {field};
    for (double scale : {1.0, 0.5}) {
        SCOPED_TRACE(scale);
        const std::string name = scale == 1.0 ? "full.mp4" : "half.mp4";
        auto recorder = makeRecorder(name, 10, scale);
        recorder->setDelegate(registry);
        ASSERT_TRUE(recorder->startRecording());
        platform::RunLoop::main().runFor(1.0);
        ASSERT_EQ(stopAndWait(recorder), 1);
        const auto video = testing::decodeVideo(dir_ / name);
        // Without this lower bound an empty video would pass, because its empty pattern equals a
        // string of no letters.
        ASSERT_GE(video.frames.size(), 4u);
        // At scale 0.5 the field at (40, 300), 300 by 44, becomes (20, 150), 150 by 22, in video
        // pixels.
        const Rect inPixels(40 * scale, 300 * scale, 300 * scale, 44 * scale);
        EXPECT_EQ(pattern(video, inPixels), std::string(video.frames.size(), 'M'));
        for (const auto& frame : video.frames) {
            // The two points lie 20 to the left and 20 to the right of the field, which spans x 40
            // to 340. White there shows that the mask doesn't spread that far sideways at either
            // scale.
            EXPECT_TRUE(testing::near(frame.at(static_cast<int>(20 * scale), static_cast<int>(320 * scale)), rectest::kWhite));
            EXPECT_TRUE(testing::near(frame.at(static_cast<int>(360 * scale), static_cast<int>(320 * scale)), rectest::kWhite));
        }
    }
}

}  // namespace
}  // namespace tovik
