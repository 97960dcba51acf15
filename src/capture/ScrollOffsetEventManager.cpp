/*
 * Samples the current scroll view and turns its position into replay events. handleScroll and the
 * timer's ticks both enter sendScrollEventIfNeeded, which applies the throttle and passes on to
 * sendScrollOffsetEvent, where the app state, the last video frame, the session and the window are
 * tested. The two sendInitial methods go straight to the event manager after recordingGuardHolds
 * and leave the throttle's state untouched. The current scroll view is held by a strong reference
 * until another one replaces it or the state is reset.
 */
#include "capture/ScrollOffsetEventManager.h"

#include "TovikSDK/Tovik.h"
#include "capture/CheckedConversion.h"
#include "capture/RecorderBridge.h"
#include "core/DateUtilities.h"
#include "core/EventManager.h"
#include "core/SessionManager.h"
#include "core/events/ResizeEvent.h"
#include "core/events/ScrollOffsetEvent.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace tovik {

namespace {

using capture::checkedInt64;
using capture::checkedUInt64;

std::uint64_t nowMilliseconds() { return checkedUInt64(DateUtilities::getCurrentTimeStamp()); }

platform::Size keyWindowSize() {
    auto window = platform::Application::shared().keyWindow();
    return window ? window->bounds().size : platform::Size{};
}

// The offset as the replay places it: the adjusted top inset is added, so a table at rest under a bar
// (offset y = minus its top inset) reads 0.
std::shared_ptr<ScrollOffsetEvent> offsetEvent(const platform::ScrollView& scrollView) {
    const platform::Point offset = scrollView.contentOffset();
    // The inset is added before truncation. With y = -47.3 and a top inset of 88 the sum is 40.7,
    // recorded as 40; truncating y first would give 41.
    return std::make_shared<ScrollOffsetEvent>(checkedInt64(offset.x),
                                               checkedInt64(offset.y + scrollView.adjustedContentInset().top));
}

}  // namespace

ScrollOffsetEventManager& ScrollOffsetEventManager::sharedInstance() {
    static ScrollOffsetEventManager* instance = new ScrollOffsetEventManager();
    return *instance;
}

ScrollOffsetEventManager::ScrollOffsetEventManager() { startTimer(); }

void ScrollOffsetEventManager::startTimer() {
    try {
        // Never two timers at once.
        if (currentTimer_) currentTimer_->invalidate();
        // The callback goes through sharedInstance(), which must not be re-entered while the
        // constructor is still running. This holds because a scheduled timer fires later, from the
        // run loop.
        currentTimer_ = platform::Timer::scheduledTimer(
            kTimerInterval, true, [](platform::Timer& timer) { sharedInstance().handleScrollTimer(timer); },
            platform::RunLoopMode::Default);
    } catch (...) {
    }
}

void ScrollOffsetEventManager::stopTimer() {
    try {
        if (currentTimer_) currentTimer_->invalidate();
        // handleScroll restarts the timer only when this pointer is null, so invalidating alone
        // would leave sampling stopped.
        currentTimer_.reset();
    } catch (...) {
    }
}

bool ScrollOffsetEventManager::timerRunning() const { return currentTimer_ && currentTimer_->isValid(); }

void ScrollOffsetEventManager::handleScroll(const std::shared_ptr<platform::ScrollView>& scrollView) {
    try {
        // A view outside a window is ignored and the previous one stays current.
        if (!scrollView || !scrollView->window()) return;
        if (!currentTimer_) startTimer();
        currentScrollView_ = scrollView;
        sendScrollEventIfNeeded();
    } catch (...) {
    }
}

void ScrollOffsetEventManager::handleScrollTimer(platform::Timer&) { sendScrollEventIfNeeded(); }

void ScrollOffsetEventManager::sendScrollEventIfNeeded() {
    try {
        auto scrollView = currentScrollView_;
        // Tested again because the view may have left its window since handleScroll stored it.
        if (!scrollView || !scrollView->window()) return;
        const std::uint64_t now = nowMilliseconds();
        // After an attempt at 1000, a tick at 1199 is skipped and one at 1200 goes through. A
        // clock set back to 900 also goes through, and the throttle then counts from 900.
        if (lastEventSent_ == 0 || now < lastEventSent_ || now - lastEventSent_ >= kThrottleMilliseconds) {
            // The attempt counts even when nothing is recorded below.
            lastEventSent_ = now;
            sendScrollOffsetEvent(scrollView);
        }
    } catch (...) {
    }
}

void ScrollOffsetEventManager::sendScrollOffsetEvent(const std::shared_ptr<platform::ScrollView>& scrollView) {
    try {
        if (!scrollView || facadeSuppresses()) return;
        // The same reading is compared with the frame time and stamped on the event, so a recorded
        // event is always later than the frame it follows.
        const std::uint64_t now = nowMilliseconds();
        if (!canSendScrollForTime(now)) return;
        if (!SessionManager::sharedManager().currentSession() || !scrollView->window()) return;
        EventManager::sharedManager().addEvent(offsetEvent(*scrollView), now);
    } catch (...) {
    }
}

bool ScrollOffsetEventManager::canSendScrollForTime(std::uint64_t time) const {
    try {
        const std::uint64_t frame = RecorderBridge::lastCapturedFrameTimeStamp();
        // For a frame at 5000, time 5000 is refused and 5001 accepted. The frame's age has no
        // limit.
        return frame != 0 && frame < time;
    } catch (...) {
        // A provider that throws counts as having no frame, so nothing is recorded.
        return false;
    }
}

void ScrollOffsetEventManager::sendInitialScrollOffset(const std::shared_ptr<platform::ScrollView>& scrollView) {
    try {
        if (!scrollView || !recordingGuardHolds(*scrollView)) return;
        EventManager::sharedManager().addEvent(offsetEvent(*scrollView), nowMilliseconds());
    } catch (...) {
    }
}

void ScrollOffsetEventManager::sendInitialFrameSize(const std::shared_ptr<platform::ScrollView>& scrollView) {
    try {
        if (!scrollView || !recordingGuardHolds(*scrollView)) return;
        // The offset passed here is the raw one, without the top inset that offsetEvent adds.
        auto event = std::make_shared<ResizeEvent>(scrollView->contentSize(), keyWindowSize(), scrollView->contentOffset());
        EventManager::sharedManager().addEvent(event, nowMilliseconds());
    } catch (...) {
    }
}

bool ScrollOffsetEventManager::facadeSuppresses() {
    const Tovik& facade = Tovik::mainInstance();
    return facade.paused() || facade.appInBackground() || facade.appInNotificationCenter();
}

bool ScrollOffsetEventManager::recordingGuardHolds(const platform::ScrollView& scrollView) {
    return !facadeSuppresses() && SessionManager::sharedManager().currentSession() && scrollView.window();
}

// Zero marks "no attempt yet", so the next sample passes the throttle at once.
void ScrollOffsetEventManager::resetForTesting() {
    currentScrollView_.reset();
    lastEventSent_ = 0;
    startTimer();
}

}  // namespace tovik
