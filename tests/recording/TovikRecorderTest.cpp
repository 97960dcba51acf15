// The frame recorder on the manual clock, checked by decoding what it wrote: the every-second-tick
// cadence and its frame times, frames dropped by a busy stage, what lands where in the picture, the
// encoder settings, the orientation news, the keyboard window, and the ways a segment is finished.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/media/DisplayLink.h"
#include "platform/runtime/Runtime.h"
#include "platform/foundation/Exception.h"
#include "recording/RecorderTestSupport.h"
#include "recording/VideoAsset.h"
#include "core/VideoFiles.h"

namespace tovik {
namespace {

using namespace rectest;
using platform::RunLoop;
using testing::decodeVideo;
using testing::near;

class TovikRecorderTest : public RecorderFixture {};

// A delegate that answers no views and counts the orientation news; like the controller it may end
// the segment and start the next one.
class CountingDelegate : public TovikRecorderDelegate {
public:
    std::vector<std::shared_ptr<platform::View>> maskableViews() override { return {}; }
    std::vector<std::shared_ptr<platform::View>> unMaskedViews() override { return {}; }
    void videoCaptureSizeDidChange() override {
        ++sizeChanges;
        if (onSizeChange) onSizeChange();
    }
    int sizeChanges = 0;
    std::function<void()> onSizeChange;
};

TEST_F(TovikRecorderTest, TwentyTicksAtTenPerSecondGiveTenFramesStampedWithTheirTicks) {
    auto recorder = makeRecorder("cadence.mp4");
    ASSERT_TRUE(recorder->startRecording());
    EXPECT_EQ(recorder->lastCapturedFrameTimeStamp(), 0u);
    RunLoop::main().runFor(0.1);  // the first tick
    EXPECT_EQ(recorder->lastCapturedFrameTimeStamp(), static_cast<std::uint64_t>(clock_->wallMilliseconds()));
    RunLoop::main().runFor(1.9);  // ticks 2 to 20
    EXPECT_TRUE(VideoFiles::isFileHeld(dir_ / "cadence.mp4"));  // the left-over scan keeps away
    ASSERT_EQ(stopAndWait(recorder), 1);
    EXPECT_FALSE(VideoFiles::isFileHeld(dir_ / "cadence.mp4"));

    auto video = decodeVideo(dir_ / "cadence.mp4", false);
    ASSERT_TRUE(video.opened);
    EXPECT_EQ(frameTimesMs(video), everyMs(0, 1800, 200));
    EXPECT_EQ(recorder->appendedFrameCount(), 10u);
    EXPECT_EQ(recorder->droppedFrameCount(), 0u);
    EXPECT_FALSE(recorder->isRecording());
    // The finish went out as "pss" then "psc".
    const std::vector<std::map<std::string, std::string>> expected{{{"rs", "pss"}}, {{"rs", "psc"}}};
    EXPECT_EQ(properties(), expected);
}

// A tick that finds a stage busy loses its frame; the cadence goes on afterwards. A busy render stage
// drops the tick before the every-second-tick rule counts it; a busy append stage drops a frame that
// was already drawn (the first drawn frame still fixes the time origin).
TEST_F(TovikRecorderTest, TicksThatFindAStageBusyAreDroppedAndTheCadenceResumes) {
    struct Case {
        const char* name;
        bool holdRenderStage;
        std::vector<int64_t> frameTimes;
        std::uint64_t dropped;
    };
    const std::vector<Case> cases{
        // Ticks 1-3 dropped at the permit; tick 4 is the first to pass, then 6, 8, ... 20.
        {"render stage", true, everyMs(0, 1600, 200), 3},
        // Ticks 1, 3 and 5 drawn and dropped; 7, 9, ... 19 appended, timed from tick 1.
        {"append stage", false, everyMs(600, 1800, 200), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.holdRenderStage ? "render" : "append") + ".mp4";
        auto recorder = makeRecorder(file);
        ASSERT_TRUE(recorder->startRecording());
        auto& permit = c.holdRenderStage ? recorder->frameRenderingSemaphoreForTesting()
                                         : recorder->pixelAppendSemaphoreForTesting();
        ASSERT_TRUE(permit.tryWait());
        RunLoop::main().runFor(c.holdRenderStage ? 0.3 : 0.6);
        permit.signal();
        RunLoop::main().runFor(c.holdRenderStage ? 1.7 : 1.4);
        ASSERT_EQ(stopAndWait(recorder), 1);

        auto video = decodeVideo(dir_ / file, false);
        EXPECT_EQ(frameTimesMs(video), c.frameTimes);
        EXPECT_EQ(recorder->droppedFrameCount(), c.dropped);
        // Every permit came back: both can be taken once more.
        EXPECT_TRUE(recorder->frameRenderingSemaphoreForTesting().tryWait());
        EXPECT_TRUE(recorder->pixelAppendSemaphoreForTesting().tryWait());
    }
}

TEST_F(TovikRecorderTest, AViewAtTheWindowsTopLeftIsAtTheTopLeftOfTheFrame) {
    auto recorder = makeRecorder("picture.mp4");
    ASSERT_TRUE(recorder->startRecording());
    RunLoop::main().runFor(0.5);
    ASSERT_EQ(stopAndWait(recorder), 1);

    auto video = decodeVideo(dir_ / "picture.mp4");
    ASSERT_FALSE(video.frames.empty());
    EXPECT_EQ(video.width, 390);
    EXPECT_EQ(video.height, 844);
    const auto& frame = video.frames.front();
    EXPECT_TRUE(near(frame.at(5, 5), kRed));
    EXPECT_TRUE(near(frame.at(94, 44), kRed));
    EXPECT_TRUE(near(frame.at(110, 20), kWhite));  // right of the view
    EXPECT_TRUE(near(frame.at(50, 60), kWhite));   // below it
    EXPECT_TRUE(near(frame.at(380, 834), kWhite));  // the far corner
}

TEST_F(TovikRecorderTest, AtHalfScaleTheFrameIsHalfTheWindowAndStillUpright) {
    auto recorder = makeRecorder("half.mp4", 10, 0.5);
    ASSERT_TRUE(recorder->startRecording());
    RunLoop::main().runFor(0.5);
    ASSERT_EQ(stopAndWait(recorder), 1);
    auto video = decodeVideo(dir_ / "half.mp4");
    ASSERT_FALSE(video.frames.empty());
    EXPECT_EQ(video.width, 194);  // 195 rounded down to even by the encoder
    EXPECT_EQ(video.height, 422);
    EXPECT_TRUE(near(video.frames.front().at(4, 4), kRed));
    EXPECT_TRUE(near(video.frames.front().at(4, 30), kWhite));
}

TEST_F(TovikRecorderTest, TheKeyboardWindowIsNeverDrawn) {
    platform::Class* keyboardClass = platform::Runtime::registerClass("UIRemoteKeyboardWindow", "UIWindow");
    ASSERT_TRUE(keyboardClass);
    auto keyboard = std::make_shared<platform::Window>(platform::Rect(0, 0, 390, 844));
    keyboard->setClass(keyboardClass);
    keyboard->setBackgroundColor(platform::Color::greenColor());
    keyboard->setWindowLevel(10);
    keyboard->setHidden(false);
    ASSERT_EQ(platform::Application::shared().windows().size(), 2u);

    auto recorder = makeRecorder("keyboard.mp4");
    ASSERT_TRUE(recorder->startRecording());
    RunLoop::main().runFor(0.5);
    ASSERT_EQ(stopAndWait(recorder), 1);
    auto video = decodeVideo(dir_ / "keyboard.mp4");
    ASSERT_FALSE(video.frames.empty());
    EXPECT_TRUE(near(video.frames.back().at(200, 600), kWhite));
    EXPECT_TRUE(near(video.frames.back().at(5, 5), kRed));
}

// Each window is drawn where it lies on the screen: a floating panel at the bottom stays there and the
// key window's content above it shows.
TEST_F(TovikRecorderTest, AWindowSmallerThanTheScreenIsDrawnAtItsOwnFrame) {
    auto panel = std::make_shared<platform::Window>(platform::Rect(0, 600, 390, 200));
    panel->setBackgroundColor(platform::Color::greenColor());
    panel->setWindowLevel(1);
    panel->setHidden(false);
    auto recorder = makeRecorder("panel.mp4");
    ASSERT_TRUE(recorder->startRecording());
    RunLoop::main().runFor(0.5);
    ASSERT_EQ(stopAndWait(recorder), 1);
    auto video = decodeVideo(dir_ / "panel.mp4");
    ASSERT_FALSE(video.frames.empty());
    for (const auto& frame : video.frames) {
        EXPECT_TRUE(near(frame.at(5, 5), kRed));
        EXPECT_TRUE(near(frame.at(200, 300), kWhite));
        EXPECT_TRUE(near(frame.at(200, 590), kWhite));
        EXPECT_TRUE(near(frame.at(200, 610), kGreen));
        EXPECT_TRUE(near(frame.at(200, 790), kGreen));
        EXPECT_TRUE(near(frame.at(200, 830), kWhite));
    }
}

// A window whose drawing throws leaves a drawing half done and without that window's masks: the
// frame is drawn again into a fresh buffer without that window, written, and the window reported
// once. Once the window draws again, frames hold every window. The time of the last frame moves
// only with a frame that is written.
TEST_F(TovikRecorderTest, AWindowThatThrowsIsLeftOutOfARedrawnFrameAndReportedOnce) {
    class Throwing : public platform::View {
    public:
        using View::View;
        void drawContent(platform::GraphicsContext&) override {
            if (broken) platform::Exception::raise("Broken", "cannot draw");
        }
        bool broken = true;
    };
    auto brokenWindow = std::make_shared<platform::Window>(platform::Rect(0, 0, 390, 844));
    auto throwing = std::make_shared<Throwing>(platform::Rect(0, 0, 390, 844));
    brokenWindow->addSubview(throwing);
    brokenWindow->setWindowLevel(-1);  // drawn before the key window
    brokenWindow->setHidden(false);
    auto top = std::make_shared<platform::Window>(platform::Rect(0, 0, 390, 844));
    auto badge = std::make_shared<platform::View>(platform::Rect(200, 600, 100, 100));
    badge->setBackgroundColor(platform::Color::greenColor());
    top->addSubview(badge);
    top->setWindowLevel(5);  // drawn last
    top->setHidden(false);
    ASSERT_EQ(platform::Application::shared().windows().size(), 3u);

    auto recorder = makeRecorder("throwing.mp4");
    // Frames dropped for a busy append stage do not move the time of the last frame.
    ASSERT_TRUE(recorder->pixelAppendSemaphoreForTesting().tryWait());
    ASSERT_TRUE(recorder->startRecording());
    RunLoop::main().runFor(0.4);
    EXPECT_GT(recorder->droppedFrameCount(), 0u);
    EXPECT_EQ(recorder->lastCapturedFrameTimeStamp(), 0u);
    recorder->pixelAppendSemaphoreForTesting().signal();
    const std::uint64_t droppedBusy = recorder->droppedFrameCount();

    RunLoop::main().runFor(1.0);  // every drawing of the broken window given up, its frames written without it
    const std::uint64_t writtenWhileBroken = recorder->appendedFrameCount();
    EXPECT_GE(writtenWhileBroken, 4u);
    EXPECT_GT(recorder->lastCapturedFrameTimeStamp(), 0u);
    throwing->broken = false;
    RunLoop::main().runFor(1.0);
    ASSERT_EQ(stopAndWait(recorder), 1);
    EXPECT_EQ(recorder->droppedFrameCount(), droppedBusy) << "no frame is lost to the broken window";
    EXPECT_GE(recorder->windowsLeftOutCount(), writtenWhileBroken);
    auto video = decodeVideo(dir_ / "throwing.mp4");
    ASSERT_EQ(video.frames.size(), recorder->appendedFrameCount());
    ASSERT_GE(video.frames.size(), 8u);
    for (const auto& frame : video.frames) {
        EXPECT_TRUE(near(frame.at(5, 5), kRed));
        EXPECT_TRUE(near(frame.at(200, 300), kWhite));
        EXPECT_TRUE(near(frame.at(250, 650), kGreen));
    }
    std::size_t leftOutReports = 0;
    for (const auto& r : properties())
        if (r.at("rs") == "fwo") {
            ++leftOutReports;
            EXPECT_EQ(r.at("re"), "a window could not be drawn: UIWindow");
        }
    EXPECT_EQ(leftOutReports, 1u) << "once for the window in the segment";
}

// The bit rate is the truncated point area times the scale (once), times the factor, bounded by the
// maximum when one is set; the encoder size is the window in points times the scale.
TEST_F(TovikRecorderTest, BitRateAndEncoderSizeFollowTheQualitySettings) {
    struct Case {
        float scale;
        std::int64_t bitRateMax;
        float bitRateFactor;
        platform::Size size;
        int width, height;
    };
    const std::vector<Case> cases{
        {1.0f, 0, 2.0f, {390, 844}, 390, 844},
        {1.0f, 500000, 2.0f, {390, 844}, 390, 844},
        {0.5f, 0, 1.7f, {390, 844}, 195, 422},
        {0.35f, 2000000, 3.3f, {844, 390}, 295, 136},
        {0.35f, 100000, 3.3f, {844, 390}, 295, 136},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.bitRateMax));
        auto recorder = TovikRecorder::create();
        recorder->setConfig(10, c.scale, static_cast<double>(c.bitRateMax), c.bitRateFactor, std::nullopt);
        const double scale = c.scale, factor = c.bitRateFactor;
        double rate = static_cast<double>(static_cast<std::int64_t>(c.size.width * c.size.height * scale)) * factor;
        if (c.bitRateMax != 0) rate = std::min(static_cast<double>(c.bitRateMax), rate);
        const auto settings = recorder->encoderSettingsForViewSize(c.size);
        EXPECT_EQ(settings.averageBitRate, static_cast<std::int64_t>(rate));
        EXPECT_EQ(settings.width, c.width);
        EXPECT_EQ(settings.height, c.height);
    }
    auto recorder = TovikRecorder::create();
    recorder->setConfig(10, 1.0, 0, 2.0, std::nullopt);
    EXPECT_EQ(recorder->encoderSettingsForViewSize({390, 844}).averageBitRate, 658320);
    recorder->setConfig(10, 1.0, 500000, 2.0, std::nullopt);
    EXPECT_EQ(recorder->encoderSettingsForViewSize({390, 844}).averageBitRate, 500000);
}

TEST_F(TovikRecorderTest, InterpolationQualityNamesAreComparedExactly) {
    const std::vector<std::pair<std::optional<std::string>, platform::InterpolationQuality>> cases{
        {"high", platform::InterpolationQuality::High},     {"medium", platform::InterpolationQuality::Medium},
        {"low", platform::InterpolationQuality::Low},       {"Medium", platform::InterpolationQuality::None},
        {"", platform::InterpolationQuality::None},         {std::nullopt, platform::InterpolationQuality::None},
    };
    for (const auto& [name, quality] : cases) {
        auto recorder = TovikRecorder::create();
        recorder->setConfig(10, 1, 0, 1, name);
        EXPECT_EQ(recorder->quality(), quality) << name.value_or("(none)");
    }
}

// A quarter turn: the delegate hears it once; the next segment (started as the controller does) is
// written landscape, in the window's new shape, and with no display rotation: the window's bounds
// follow the orientation, so what it captures is upright already.
TEST_F(TovikRecorderTest, AQuarterTurnIsReportedOnceAndTheNextSegmentIsWrittenUprightInTheNewShape) {
    auto delegate = std::make_shared<CountingDelegate>();
    auto first = makeRecorder("portrait.mp4");
    std::shared_ptr<TovikRecorder> second;
    first->setDelegate(delegate);
    delegate->onSizeChange = [&] {
        first->stopRecordingWithCompletion([&] {
            second = makeRecorder("landscape.mp4");
            second->setDelegate(delegate);
            EXPECT_TRUE(second->startRecording());
        });
    };
    ASSERT_TRUE(first->startRecording());
    RunLoop::main().runFor(0.6);
    EXPECT_EQ(delegate->sizeChanges, 0);  // the first tick only fills the cached orientation
    platform::Application::shared().setStatusBarOrientation(platform::kInterfaceOrientationLandscapeRight);
    RunLoop::main().runUntil([&] { return second != nullptr; }, 5);
    ASSERT_TRUE(second);
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(delegate->sizeChanges, 1);
    ASSERT_EQ(stopAndWait(second), 1);
    EXPECT_EQ(delegate->sizeChanges, 1);

    auto portrait = decodeVideo(dir_ / "portrait.mp4", false);
    EXPECT_EQ(portrait.width, 390);
    EXPECT_EQ(portrait.height, 844);
    auto landscape = decodeVideo(dir_ / "landscape.mp4", false);
    EXPECT_EQ(landscape.width, 844);
    EXPECT_EQ(landscape.height, 390);
    if (landscape.displayMatrix) {
        const auto& m = *landscape.displayMatrix;
        // a, b, c, d of the 16.16 matrix: the identity.
        EXPECT_EQ(m[0], 1 << 16);
        EXPECT_EQ(m[1], 0);
        EXPECT_EQ(m[3], 0);
        EXPECT_EQ(m[4], 1 << 16);
    }
    EXPECT_FALSE(landscape.frames.empty());
}

TEST_F(TovikRecorderTest, WithoutAKeyWindowStartAnswersNoAndStopCompletesAtOnce) {
    platform::Application::shared().resetForTesting();
    window_.reset();
    red_.reset();
    auto recorder = makeRecorder("none.mp4");
    EXPECT_FALSE(recorder->startRecording());
    ASSERT_TRUE(recorder->displayLinkForTesting());
    EXPECT_TRUE(recorder->displayLinkForTesting()->isScheduled());
    RunLoop::main().runFor(0.5);  // ticks find the input not ready
    EXPECT_EQ(recorder->appendedFrameCount(), 0u);
    int calls = 0;
    recorder->stopRecordingWithCompletion([&] { ++calls; });
    EXPECT_EQ(calls, 1);  // at once, not posted
    EXPECT_FALSE(recorder->displayLinkForTesting()->isScheduled());
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(properties().empty());
}

// Whether a live session exists is decided when the finish is asked for: a session that goes away
// right afterwards still gets its file finished, and without one the file is left as it is while
// the completion still runs once on the main thread.
TEST_F(TovikRecorderTest, TheFinishDependsOnTheSessionAtTheMomentItIsAskedFor) {
    struct Case {
        const char* name;
        bool aliveAtRequest;
        bool finished;
    };
    for (const Case& c : {Case{"session ends right after", true, true}, Case{"no session", false, false}}) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.finished ? "finished" : "unfinished") + ".mp4";
        auto recorder = makeRecorder(file);
        setSessionAlive(true);
        ASSERT_TRUE(recorder->startRecording());
        RunLoop::main().runFor(0.5);
        setSessionAlive(c.aliveAtRequest);
        auto calls = std::make_shared<int>(0);
        auto onMain = std::make_shared<bool>(false);
        recorder->completeRecordingSession([calls, onMain] {
            *onMain = RunLoop::isMainThread();
            ++*calls;
        });
        setSessionAlive(false);
        RunLoop::main().runUntil([calls] { return *calls > 0; }, 30);
        RunLoop::main().runFor(0.2);
        EXPECT_EQ(*calls, 1);
        EXPECT_TRUE(*onMain);
        auto video = decodeVideo(dir_ / file, false);
        EXPECT_EQ(video.opened && !video.frames.empty(), c.finished);
        // A later stop joins the finish already done: its completion runs once too.
        EXPECT_EQ(stopAndWait(recorder), 1);
        EXPECT_EQ(*calls, 1);
    }
}

// The writer and its input are released at the clean-up while a tick's render step may still be
// queued behind the finish: that step drops its frame and gives its permit back.
TEST_F(TovikRecorderTest, ATickQueuedBehindTheFinishDropsItsFrame) {
    auto recorder = makeRecorder("behind.mp4");
    ASSERT_TRUE(recorder->startRecording());
    RunLoop::main().runFor(0.5);
    const auto appended = recorder->appendedFrameCount();
    auto done = std::make_shared<bool>(false);
    // Finish without stopping the ticks (as the termination path does), then keep ticking.
    recorder->completeRecordingSession([done] { *done = true; });
    RunLoop::main().runFor(1.0);
    EXPECT_TRUE(*done);
    EXPECT_EQ(recorder->appendedFrameCount(), appended);
    EXPECT_GT(recorder->droppedFrameCount(), 0u);
    EXPECT_TRUE(recorder->frameRenderingSemaphoreForTesting().tryWait());
    recorder->frameRenderingSemaphoreForTesting().signal();
    EXPECT_FALSE(decodeVideo(dir_ / "behind.mp4", false).frames.empty());
}

TEST_F(TovikRecorderTest, WithoutAVideoAddressTheFallbackFileIsReplaced) {
    const auto fallback = platform::AppContainer::root() / "tmp" / "screenCapture.mp4";
    std::filesystem::create_directories(fallback.parent_path());
    { std::ofstream(fallback) << "old recording"; }
    auto recorder = TovikRecorder::create();
    recorder->setConfig(10, 1, 0, 2, std::nullopt);
    ASSERT_TRUE(recorder->startRecording());
    RunLoop::main().runFor(0.5);
    ASSERT_EQ(stopAndWait(recorder), 1);
    EXPECT_FALSE(decodeVideo(fallback, false).frames.empty());
}

TEST(TovikRecorderColourTest, TheMaskColourIsTheSlateOfTheMasks) {
    const auto c = TovikRecorder::maskColor();
    EXPECT_DOUBLE_EQ(c.red, 41.0 / 255);
    EXPECT_DOUBLE_EQ(c.green, 46.0 / 255);
    EXPECT_DOUBLE_EQ(c.blue, 61.0 / 255);
    EXPECT_DOUBLE_EQ(c.alpha, 1.0);
}

}  // namespace
}  // namespace tovik
