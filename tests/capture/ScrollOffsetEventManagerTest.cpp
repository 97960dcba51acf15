// Scroll tracking on the manual clock: the 0.02 s poll on the default run-loop mode, one offset at most
// every 200 ms, the frame-capture gate, the events of an arriving scroll view, and which scroll view
// is followed.
#include <gtest/gtest.h>

#include <limits>

#include "capture/CaptureTestSupport.h"
#include "capture/ScrollOffsetEventManager.h"
#include "core/events/ResizeEvent.h"
#include "core/events/ScrollOffsetEvent.h"
#include "platform/ui/ScrollView.h"

namespace tovik {
namespace {

using capturetest::CaptureFixture;
using platform::Rect;
using platform::RunLoop;
using platform::ScrollView;

// Builds a detached 390 by 844 scroll view. With automatic inset adjustment off, the adjusted top
// inset equals `insetTop`, so a test can predict the recorded y as `offsetY` + `insetTop`: 100 and
// 20 give 120.
std::shared_ptr<ScrollView> makeScrollView(double offsetY, double insetTop, platform::Size content = {390, 3000}) {
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 390, 844));
    scroll->setContentSize(content);
    scroll->contentInsetAdjustmentBehavior = ScrollView::InsetAdjustment::Never;
    scroll->setContentInset({insetTop, 0, 0, 0});
    scroll->setContentOffset({0, offsetY});
    return scroll;
}

class Scrolls : public CaptureFixture {
protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        RecorderBridge::Providers frames;
        // Reads the member on every call, so a test moves the frame gate by assigning `frameTime`
        // and need not register the providers again.
        frames.lastCapturedFrameTimeStamp = [this] { return frameTime; };
        RecorderBridge::setProviders(frames);
        screen = capturetest::controllerOfClass("CaptureFeedViewController");
        scroll = makeScrollView(100, 20);
        // Added before the screen is shown, the scroll view reaches the window through `show` and
        // not through a superview change on screen. That leaves one resize event from set-up,
        // which a later test counts on.
        screen->view()->addSubview(scroll);
        show(screen);
        ASSERT_EQ(tracker().currentScrollView(), scroll);
    }

    static ScrollOffsetEventManager& tracker() { return ScrollOffsetEventManager::sharedInstance(); }

    // The offset events recorded from `from` on.
    static std::vector<std::shared_ptr<ScrollOffsetEvent>> offsetsFrom(std::size_t from) {
        auto all = recordedAs<ScrollOffsetEvent>(EventType::ScrollOffset);
        // `from` is a count taken earlier and serves as the index of the first newer event; the
        // `min` keeps the range valid when fewer events exist.
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    static std::size_t offsetCount() { return recorded(EventType::ScrollOffset).size(); }

    std::uint64_t frameTime = static_cast<std::uint64_t>(capturetest::kStartMs) - 1;  // a frame was captured
    std::shared_ptr<platform::ViewController> screen;
    std::shared_ptr<ScrollView> scroll;
};

// Ten offsets fit in 2 s at one per 200 ms. The bounds leave room for the poll: if a tick falls
// just short of 200 ms the next comes at 220 ms, which still gives 9, and an offset at both ends
// gives 11.
TEST_F(Scrolls, ScrollViewOnScreenYieldsAnOffsetAtMostEvery200Milliseconds) {
    const std::size_t before = offsetCount();
    RunLoop::main().runFor(2.0);
    auto timed = offsetsFrom(before);
    ASSERT_GE(timed.size(), 9u);
    ASSERT_LE(timed.size(), 11u);
    for (std::size_t i = 1; i < timed.size(); ++i) EXPECT_GE(timed[i]->t() - timed[i - 1]->t(), 200) << i;
    EXPECT_EQ(*timed.back()->position(), (nlohmann::json{{"x", 0}, {"y", 100 + 20}})) << "the adjusted top inset is added";
}

TEST_F(Scrolls, TheThrottleOpensAtExactly200Milliseconds) {
    tracker().resetForTesting();
    // `handleScroll` stamps `lastEventSent` with the current time, the zero point for the 199 ms
    // and 200 ms steps below.
    tracker().handleScroll(scroll);
    const std::uint64_t first = tracker().lastEventSent();
    ASSERT_EQ(first, static_cast<std::uint64_t>(nowMs()));
    const std::size_t before = offsetCount();
    clock_->advance(0.199);
    tracker().sendScrollEventIfNeeded();
    EXPECT_EQ(tracker().lastEventSent(), first);
    EXPECT_EQ(offsetCount(), before);
    clock_->advance(0.001);
    tracker().sendScrollEventIfNeeded();
    EXPECT_EQ(tracker().lastEventSent(), first + 200);
    EXPECT_EQ(offsetCount(), before + 1);
}

TEST_F(Scrolls, TimedOffsetsNeedAFrameCapturedBeforeNow) {
    struct Row {
        const char* name;
        std::uint64_t frame;
        bool recorded;
    };
    const std::uint64_t future = static_cast<std::uint64_t>(capturetest::kStartMs) + 3'600'000;
    // The braced list is built once, before the loop body first assigns `frameTime`, so the third
    // row keeps the fixture's value of 1 ms before the start. The future stamp lies an hour ahead,
    // beyond the 3 s the rows run in total.
    for (const Row& r : {Row{"no frame captured", 0, false}, Row{"frame stamped later", future, false},
                         Row{"frame captured earlier", frameTime, true}}) {
        SCOPED_TRACE(r.name);
        frameTime = r.frame;
        const std::size_t before = offsetCount();
        RunLoop::main().runFor(1.0);
        EXPECT_EQ(offsetCount() > before, r.recorded);
        EXPECT_GT(tracker().lastEventSent(), 0u) << "the attempts go on";
    }
}

TEST_F(Scrolls, AnArrivingScrollViewRecordsItsSizeAndOffsetEvenWithoutFrames) {
    frameTime = 0;
    const std::size_t offsetsBefore = offsetCount();
    const std::size_t resizesBefore = recorded(EventType::Resize).size();
    auto list = makeScrollView(40, 10, {390, 1500});
    screen->view()->addSubview(list);
    EXPECT_EQ(tracker().currentScrollView(), list) << "the last scroll view that reached a window is followed";

    auto resizes = recordedAs<ResizeEvent>(EventType::Resize);
    // The window hook and the superview hook each report it.
    ASSERT_EQ(resizes.size(), resizesBefore + 2);
    for (std::size_t i = resizesBefore; i < resizes.size(); ++i) {
        EXPECT_EQ(*resizes[i]->sizeData(), (nlohmann::json{{"w", 390}, {"h", 1500}, {"cw", 390}, {"ch", 844}}));
        EXPECT_EQ(*resizes[i]->position(), (nlohmann::json{{"x", 0}, {"y", 40}})) << "no inset in the position";
        EXPECT_EQ(resizes[i]->t(), nowMs());
    }
    auto arrivals = offsetsFrom(offsetsBefore);
    // Both are recorded at the same clock time, so the 200 ms throttle does not hold back
    // arrivals, and with `frameTime` at 0 neither does the frame gate. Here the inset is added: 40
    // + 10 = 50.
    ASSERT_EQ(arrivals.size(), 2u);
    for (const auto& offset : arrivals) EXPECT_EQ(*offset->position(), (nlohmann::json{{"x", 0}, {"y", 50}}));
}

TEST_F(Scrolls, AScrollViewOutsideAnyWindowRecordsNothingUntilItReachesOne) {
    auto container = std::make_shared<platform::View>(Rect(0, 0, 390, 844));
    auto list = makeScrollView(0, 0);
    const std::size_t before = recorded().size();
    container->addSubview(list);
    EXPECT_EQ(recorded().size(), before);
    EXPECT_EQ(tracker().currentScrollView(), scroll);

    // The list gains a window while its own superview stays the same, so one hook reports it, not
    // two: one resize from set-up plus this one makes 2.
    screen->view()->addSubview(container);
    EXPECT_EQ(tracker().currentScrollView(), list);
    EXPECT_EQ(recorded(EventType::Resize).size(), 2u) << "the screen's own and this one's window arrival";
}

TEST_F(Scrolls, TimedOffsetsStopWhileTheScrollViewIsOffScreenAndResumeWithTheNextArrival) {
    scroll->removeFromSuperview();
    RunLoop::main().runFor(0.1);
    std::size_t before = offsetCount();
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(offsetCount(), before);
    EXPECT_EQ(tracker().currentScrollView(), scroll) << "kept until another one arrives";

    screen->view()->addSubview(scroll);
    before = offsetCount();
    RunLoop::main().runFor(1.0);
    // A second holds about five 200 ms steps; four allows for where the first one falls. `before`
    // was read again after the arrival, so the arrival's own offsets do not count towards it.
    EXPECT_GE(offsetCount(), before + 4);
}

TEST_F(Scrolls, AStoppedTimerStaysStoppedUntilAScrollViewReachesAWindow) {
    tracker().stopTimer();
    EXPECT_FALSE(tracker().timerRunning());
    std::size_t before = offsetCount();
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(offsetCount(), before);

    auto list = makeScrollView(0, 0);
    screen->view()->addSubview(list);
    EXPECT_TRUE(tracker().timerRunning());
    before = offsetCount();
    RunLoop::main().runFor(1.0);
    EXPECT_GE(offsetCount(), before + 4);
}

TEST_F(Scrolls, ThePollPausesWhileTheRunLoopTracksADrag) {
    RunLoop::main().runFor(0.3);
    RunLoop::main().setCurrentMode(platform::RunLoopMode::Tracking);
    std::size_t before = offsetCount();
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(offsetCount(), before);
    // Back in the default mode the poll goes on without a new arrival.
    RunLoop::main().setCurrentMode(platform::RunLoopMode::Default);
    RunLoop::main().runFor(1.0);
    EXPECT_GE(offsetCount(), before + 4);
}

TEST_F(Scrolls, ANonFiniteOrHugeGeometryIsRecordedClampedNotUndefined) {
    // Converting a NaN, an infinity or a double beyond the 64-bit range to an integer is undefined
    // in C++. The infinite x is recorded as 0, the finite 1e300 as the largest `int64_t`.
    auto broken = makeScrollView(0, 0, {std::numeric_limits<double>::quiet_NaN(), 1e300});
    broken->setContentOffset({std::numeric_limits<double>::infinity(), 1e300});
    const std::size_t before = offsetCount();
    screen->view()->addSubview(broken);
    auto arrivals = offsetsFrom(before);
    ASSERT_FALSE(arrivals.empty());
    EXPECT_EQ(*arrivals.back()->position(),
              (nlohmann::json{{"x", 0}, {"y", std::numeric_limits<std::int64_t>::max()}}));
}

TEST_F(Scrolls, APausedFacadeRecordsNeitherKindButTheAttemptStillCounts) {
    platform::UserDefaults::standard().setBool("is_tovik_paused", true);
    const std::size_t before = recorded().size();
    auto list = makeScrollView(0, 0);
    screen->view()->addSubview(list);
    // Half a second opens the throttle, so the attempt moves `lastEventSent` to now although the
    // paused facade drops the event. After a resume the next timed offset therefore waits out 200
    // ms from the last attempt, not from the last recorded event.
    clock_->advance(0.5);
    tracker().sendScrollEventIfNeeded();
    EXPECT_EQ(tracker().lastEventSent(), static_cast<std::uint64_t>(nowMs()));
    EXPECT_EQ(recorded().size(), before);
}

}  // namespace
}  // namespace tovik
