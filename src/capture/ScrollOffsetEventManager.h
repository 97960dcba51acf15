#pragma once
// Follows scrolling for the replay: the last scroll view that reached a window is the current one; a
// repeating 0.02 s timer on the main run loop's default mode (so it pauses while the user drags)
// samples its content offset and records a ScrollOffsetEvent at most every 200 ms while video frames
// are being captured. Each scroll view that arrives also gets an immediate offset event and a
// ResizeEvent with its content size against the key window's size.
//
// Main thread only: the scroll-view hooks, the timer's ticks and the facade's calls. No lock.
#include <cstdint>
#include <memory>

namespace tovik::platform {
class ScrollView;
class Timer;
}  // namespace tovik::platform

namespace tovik {

class ScrollOffsetEventManager {
public:
    static constexpr double kTimerInterval = 0.02;              // seconds
    static constexpr std::uint64_t kThrottleMilliseconds = 200;

    // Created on first use (which starts the timer), never destroyed.
    static ScrollOffsetEventManager& sharedInstance();

    void startTimer();
    // The facade stops the timer when the app enters the background; the next scroll view that
    // reaches a window starts it again.
    void stopTimer();

    // Makes `scrollView` current when it is in a window (starting the timer when there is none).
    void handleScroll(const std::shared_ptr<platform::ScrollView>& scrollView);
    void handleScrollTimer(platform::Timer& timer);
    // The throttle: an attempt when none was made yet or 200 ms or more have passed since the last one.
    void sendScrollEventIfNeeded();
    void sendScrollOffsetEvent(const std::shared_ptr<platform::ScrollView>& scrollView);
    // YES when the current frame recorder captured a frame before `time` (ms since 1970).
    bool canSendScrollForTime(std::uint64_t time) const;

    // The events of an arriving scroll view (no throttle, no frame test).
    void sendInitialScrollOffset(const std::shared_ptr<platform::ScrollView>& scrollView);
    void sendInitialFrameSize(const std::shared_ptr<platform::ScrollView>& scrollView);

    std::shared_ptr<platform::ScrollView> currentScrollView() const { return currentScrollView_; }
    bool timerRunning() const;
    std::uint64_t lastEventSent() const { return lastEventSent_; }
    // Drops the current scroll view and the throttle's memory, and restarts the timer. For tests.
    void resetForTesting();

    ScrollOffsetEventManager(const ScrollOffsetEventManager&) = delete;
    ScrollOffsetEventManager& operator=(const ScrollOffsetEventManager&) = delete;

private:
    ScrollOffsetEventManager();
    // Not paused, not in the background or the notification centre, a current session, and the
    // scroll view in a window.
    static bool recordingGuardHolds(const platform::ScrollView& scrollView);
    static bool facadeSuppresses();

    std::shared_ptr<platform::ScrollView> currentScrollView_;
    std::shared_ptr<platform::Timer> currentTimer_;
    std::uint64_t lastEventSent_ = 0;
};

}  // namespace tovik
