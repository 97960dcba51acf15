// The facade's lifecycle rules on the manual clock, driven through the platform's lifecycle driver:
// the background idle end, the return from an inactive state, orientation events, low-power mode,
// termination, manual lifecycle mode and the first activation's set-up.
#include <gtest/gtest.h>

#include "core/events/DeviceOrientationEvent.h"
#include "devtools/TovikDevToolManager.h"
#include "facade/FacadeTestSupport.h"
#include "platform/ui/LongPressGestureRecognizer.h"

namespace tovik::facadetest {
namespace {

using nlohmann::json;
using platform::Application;
using platform::RunLoop;

// Drives the facade through the platform's Application object, or through the static Tovik
// forwards in manual mode, and reads the outcome from the session's events, the configuration and
// the archive file. Time is the manual clock: pumping the run loop fires timers when they are due,
// while advancing the clock alone leaves them overdue. Most outcomes appear only after pumping;
// the archive written on termination or disable is checked without it.
class LifecycleTest : public FacadeFixture {
protected:
    Application& app() { return Application::shared(); }
};

TEST_F(LifecycleTest, BackgroundIdleTimerEndsTheSessionOnlyWhenItFiresInTime) {
    // endedByTimer is read while the app is still away, newSessionOnReturn after it is back,
    // because a session can be replaced on return without the timer having ended it.
    struct Case {
        const char* name;
        long long maxBackgroundTime;
        double awaySeconds;  // pumped: timers fire at their due times
        bool suspended;      // the clock jumps without pumping: the timer fires late
        bool endedByTimer;
        bool newSessionOnReturn;
    };
    // With a limit of 300 s, 100 s away keeps the session and 301 s lets the timer end it at 300.
    // After a 400 s jump the timer runs 100 s late and must not end the session, but the return
    // still starts a new one. With a limit of 0 no timer ends it, yet 1 s away is enough for a new
    // session.
    const Case cases[] = {
        {"back before the idle time", 300, 100, false, false, false},
        {"idle time passed", 300, 301, false, true, true},
        {"fired late after a suspension", 300, 400, true, false, true},
        {"no idle time", 0, 1, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        initialize();
        useMaxBackgroundTime(c.maxBackgroundTime);
        // Holding the pointer keeps the old session readable after another has taken its place.
        SessionPtr before = sessions().currentSession();
        ASSERT_TRUE(before);

        app().enterBackground();
        EXPECT_EQ(facade().lastBackgroundTime(), static_cast<std::int64_t>(nowMs()));
        if (c.suspended) {
            // Moves the clock without running anything, as when the process is suspended. The
            // zero-length pump then runs the overdue timer at the late time.
            clock_->advance(c.awaySeconds);
            RunLoop::main().runFor(0);
        } else {
            RunLoop::main().runFor(c.awaySeconds);
        }
        EXPECT_EQ(before->finished(), c.endedByTimer);

        app().enterForeground();
        RunLoop::main().runFor(0.2);
        SessionPtr after = sessions().currentSession();
        ASSERT_TRUE(after);
        EXPECT_EQ(after != before, c.newSessionOnReturn);
        // The timer is gone once the app is back: staying long does not end the session.
        RunLoop::main().runFor(500);
        // 500 s is well past the 300 s limit, so a timer left over from the background stay would
        // have ended the session by now.
        EXPECT_FALSE(after->finished());
        TearDown();
    }
}

TEST_F(LifecycleTest, IdleEndDropsTheConfigurationFiveSecondsLaterAndTheNextActivationFetchesIt) {
    initialize();
    app().enterBackground();
    RunLoop::main().runFor(300.5);  // the idle end
    EXPECT_TRUE(SDKConfigManager::sharedInstance().currentConfiguration());
    // The idle end comes at 300 s, so the drop is due at 305 s. This pump stops at 304.5 s with
    // the configuration still there, the next one at 305.5 s with it gone.
    RunLoop::main().runFor(4.0);
    EXPECT_TRUE(SDKConfigManager::sharedInstance().currentConfiguration()) << "kept for 5 s";
    RunLoop::main().runFor(1.0);
    EXPECT_FALSE(SDKConfigManager::sharedInstance().currentConfiguration());

    SessionPtr old = sessions().currentSession();
    app().enterForeground();
    // The fetch finishes on a later turn of the run loop, so the test pumps until the
    // configuration is there, for at most 30 s.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [] { return SDKConfigManager::sharedInstance().currentConfiguration() != nullptr; }, 30));
    RunLoop::main().runFor(1.0);
    ASSERT_TRUE(sessions().currentSession());
    EXPECT_NE(sessions().currentSession(), old) << "a new session after the idle end";
}

TEST_F(LifecycleTest, ReturnFromAnInactiveStateChecksTwoSecondsLater) {
    struct Case {
        const char* name;
        bool inactiveAgainWithinTwoSeconds;
    };
    for (const auto& c : {Case{"inactive again", true}, Case{"stays active", false}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        initialize();
        SessionPtr session = sessions().currentSession();
        ASSERT_TRUE(session);
        app().resignActive();
        app().becomeActive();
        // Nothing is decided on the return itself; the answer comes from the check two seconds
        // later.
        EXPECT_FALSE(facade().appInNotificationCenter());
        // Counted after the return, so that only a page view made by the delayed check shows up in
        // the difference.
        const auto pageViewsBefore = countOfType(events(session), EventType::NativePageView);
        RunLoop::main().runFor(1.0);
        // Goes inactive at 1 s, before the check at 2 s; the pump that follows ends at 2.5 s, past
        // it. Being inactive at the check gives the "nc" report and no page view, staying active
        // gives the reverse.
        if (c.inactiveAgainWithinTwoSeconds) app().resignActive();
        RunLoop::main().runFor(1.5);

        const auto all = events(session);
        EXPECT_EQ(countProperty(all, {{"al", "nc"}}), c.inactiveAgainWithinTwoSeconds ? 1u : 0u);
        EXPECT_EQ(countOfType(all, EventType::NativePageView) - pageViewsBefore, c.inactiveAgainWithinTwoSeconds ? 0u : 1u);
        EXPECT_EQ(sessions().currentSession(), session) << "a return from an inactive state resumes";
        TearDown();
    }
}

TEST_F(LifecycleTest, OrientationChangesCloserThan300MillisecondsGiveOneEvent) {
    struct Case {
        double gapSeconds;
        std::size_t events;
    };
    // The two gaps lie on either side of the 0.3 s limit: 0.2 s merges the changes into one event,
    // 0.4 s leaves two.
    for (const auto& c : {Case{0.2, 1}, Case{0.4, 2}}) {
        SCOPED_TRACE(c.gapSeconds);
        SetUp();
        initialize();
        // Orientation events recorded before the changes are left out: the difference gives the
        // new ones, and this count is also the index of the first of them.
        const auto before = countOfType(currentEvents(), EventType::DeviceOrientation);
        const double changedAt = nowMs();
        app().setStatusBarOrientation(platform::kInterfaceOrientationLandscapeLeft);
        RunLoop::main().runFor(c.gapSeconds);
        app().setStatusBarOrientation(platform::kInterfaceOrientationPortrait);
        RunLoop::main().runFor(0.5);

        std::vector<std::shared_ptr<DeviceOrientationEvent>> recorded;
        for (const auto& e : currentEvents()) {
            if (auto o = std::dynamic_pointer_cast<DeviceOrientationEvent>(e)) recorded.push_back(o);
        }
        ASSERT_EQ(recorded.size() - before, c.events);
        const auto& first = recorded[before];
        // Holds for the merged case too: the first change is the one recorded, and the return to
        // portrait 0.2 s later adds nothing.
        EXPECT_EQ(first->orientation(), "LEFT");
        EXPECT_EQ(first->t(), static_cast<std::int64_t>(changedAt - 1500)) << "stamped 1.5 s in the past";
        TearDown();
    }
}

TEST_F(LifecycleTest, OrientationTexts) {
    EXPECT_EQ(TovikPrivate::deviceOrientationString(0), "UNKNOWN");
    EXPECT_EQ(TovikPrivate::deviceOrientationString(1), "PORTRAIT");
    EXPECT_EQ(TovikPrivate::deviceOrientationString(2), "DOWN");
    EXPECT_EQ(TovikPrivate::deviceOrientationString(3), "RIGHT");
    EXPECT_EQ(TovikPrivate::deviceOrientationString(4), "LEFT");
    // A value outside the known orientations falls back to portrait, whereas 0 has a text of its
    // own.
    EXPECT_EQ(TovikPrivate::deviceOrientationString(7), "PORTRAIT");
}

TEST_F(LifecycleTest, LowPowerModeTwiceRecordsVideoRecordingStoppedOnce) {
    initialize();
    // On, off and on again gives two true reports, but the stop of the recording is told once per
    // session, not once per switch. The short pump after each switch lets it be handled before the
    // next.
    auto& power = platform::ProcessInfo::processInfo();
    power.setLowPowerModeEnabled(true);
    RunLoop::main().runFor(0.1);
    power.setLowPowerModeEnabled(false);
    RunLoop::main().runFor(0.1);
    power.setLowPowerModeEnabled(true);
    RunLoop::main().runFor(0.1);

    const auto all = currentEvents();
    const auto stopped = customEvents(all, "Video Recording Stopped");
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0]->value(), (json{{"Reason:", "Device in low battery mode."}}));
    EXPECT_EQ(countProperty(all, {{"lbm", true}}), 2u);
    EXPECT_GE(countProperty(all, {{"lbm", false}}), 1u);
    // The process information is shared, so the flag is put back for the tests that follow.
    power.setLowPowerModeEnabled(false);
}

// Termination's reports are in the archive: sent the asynchronous way they would land after it.
TEST_F(LifecycleTest, TerminationArchivesTheSessionWithItsTerminationReports) {
    initialize();
    SessionPtr session = sessions().currentSession();
    ASSERT_TRUE(session);
    app().terminate();
    // Checked with no pumping after terminate(): the archive has to be written within the call,
    // since a terminating process gets no further turn of the run loop.
    ASSERT_TRUE(std::filesystem::exists(archivePath()));

    // Plays a relaunch: what is held in memory is dropped first, so the session found afterwards
    // can only come from what was stored.
    sessions().resetForRelaunch();
    platform::UserDefaults::resetStandardForRelaunch();
    sessions().restoreSession();
    const auto queued = sessions().peekConcurrentSessions();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->sessionId(), session->sessionId());
    const auto all = events(queued[0]);
    // -1 means not found. The three checks at the end form a chain: wt must be at least 0 and each
    // later index greater than the one before, so they prove both that all three events are there
    // and that they stand in this order.
    std::ptrdiff_t wt = -1, at = -1, end = -1;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // One event is passed at a time to tie the property to its position; an event without
        // internal properties gives an empty list.
        const auto props = internalProperties({all[i]});
        if (!props.empty() && props[0] == json{{"al", "wt"}}) wt = static_cast<std::ptrdiff_t>(i);
        if (!props.empty() && props[0] == json{{"re", "at"}}) at = static_cast<std::ptrdiff_t>(i);
        if (all[i]->eventType() == EventType::SessionEnd) end = static_cast<std::ptrdiff_t>(i);
    }
    EXPECT_GE(wt, 0);
    EXPECT_GT(at, wt);
    EXPECT_GT(end, at);
}

// The same holds for +disable: its {"rs": "dis"} is in the session it archives, ahead of the end.
TEST_F(LifecycleTest, DisableArchivesTheSessionWithItsReport) {
    initialize();
    SessionPtr session = sessions().currentSession();
    ASSERT_TRUE(session);
    Tovik::disable();
    // As with termination, nothing is pumped between the call and this check, so the archive must
    // be written before disable() returns.
    ASSERT_TRUE(std::filesystem::exists(archivePath()));

    sessions().resetForRelaunch();
    platform::UserDefaults::resetStandardForRelaunch();
    sessions().restoreSession();
    const auto queued = sessions().peekConcurrentSessions();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->sessionId(), session->sessionId());
    EXPECT_EQ(countProperty(events(queued[0]), {{"rs", "dis"}}), 1u);
}

TEST_F(LifecycleTest, ManualLifecycleModeObservesNothingAndTakesTheFourForwards) {
    // Called before initialize(), this selects manual mode, in which the platform's own
    // notifications must leave no trace.
    facade().didFinishLaunchingWithOptions();
    initialize();
    SessionPtr session = sessions().currentSession();
    ASSERT_TRUE(session);
    // A full round of platform transitions, none of which may reach the facade; the pump gives any
    // wrongly observed one time to be recorded.
    app().enterBackground();
    app().enterForeground();
    app().setStatusBarOrientation(platform::kInterfaceOrientationLandscapeRight);
    app().terminate();
    RunLoop::main().runFor(1.0);
    for (const auto& p : internalProperties(events(session))) {
        EXPECT_FALSE(p.contains("al") || p.contains("lbm") || p.contains("re")) << p.dump() << " was observed";
    }
    EXPECT_FALSE(std::filesystem::exists(archivePath())) << "termination is not observed";

    Tovik::applicationWillResignActiveWithNotification();
    Tovik::applicationDidEnterBackgroundWithNotification();
    Tovik::applicationWillEnterForegroundWithNotification();
    Tovik::applicationDidBecomeActiveWithNotification();
    RunLoop::main().runFor(0.1);
    const auto all = events(sessions().currentSession());
    // One code for each of the four forwards, each recorded exactly once.
    for (const char* code : {"wra", "deb", "wef", "dba"}) {
        EXPECT_EQ(countProperty(all, {{"al", code}}), 1u) << code;
    }
}

// With manual forwarding two did-enter-background may come without an activation between them: the
// first timer must not end the second background stay early.
TEST_F(LifecycleTest, ASecondBackgroundEntryReplacesTheIdleTimer) {
    facade().didFinishLaunchingWithOptions();
    initialize();
    SessionPtr session = sessions().currentSession();
    ASSERT_TRUE(session);
    Tovik::applicationDidEnterBackgroundWithNotification();
    RunLoop::main().runFor(200);
    Tovik::applicationDidEnterBackgroundWithNotification();
    // The second entry comes at 200 s and moves the end from 300 s to 500 s. At 310 s the session
    // must still be open, and at 510 s it must be finished.
    RunLoop::main().runFor(110);  // the first timer would have fired at 300 s
    EXPECT_FALSE(session->finished());
    RunLoop::main().runFor(200);  // the second one fires at 500 s
    EXPECT_TRUE(session->finished());
}

// The first activation's set-up waits for a key window: made without one, the shake hook and the
// developer gesture would never come in this process.
TEST_F(LifecycleTest, DeveloperGestureIsAddedAtTheFirstActivationWithAKeyWindow) {
    app().resetForTesting();  // no key window
    initialize();
    // An activation without a key window. It must not use up the one-time set-up, or the
    // activation with a window below would add no gesture.
    app().resignActive();
    app().becomeActive();

    auto window = std::make_shared<platform::Window>();
    window->setRootViewController(std::make_shared<platform::ViewController>());
    window->makeKeyAndVisible();
    app().resignActive();
    app().becomeActive();

    std::shared_ptr<platform::LongPressGestureRecognizer> press;
    for (const auto& r : window->gestureRecognizers()) {
        if (auto p = std::dynamic_pointer_cast<platform::LongPressGestureRecognizer>(r)) press = p;
    }
    ASSERT_TRUE(press);
    EXPECT_DOUBLE_EQ(press->minimumPressDuration, 6.0);
    EXPECT_EQ(press->numberOfTouchesRequired, 2u);

    auto& menu = TovikDevToolManager::sharedManager();
    // The manager is shared, so requests are compared with a count taken here and not with zero.
    const unsigned before = menu.alertRequests();
    press->fire(platform::GestureRecognizerState::Began);
    press->fire(platform::GestureRecognizerState::Ended);
    EXPECT_EQ(menu.alertRequests(), before + 1) << "only the began state opens the menu";
    Tovik::enableEventMarkerGesture(false);
    press->fire(platform::GestureRecognizerState::Began);
    EXPECT_EQ(menu.alertRequests(), before + 1) << "switched off, the gesture is silent";
    // The switch is set through a static call and would otherwise stay off for later tests.
    Tovik::enableEventMarkerGesture(true);

    // One set-up per process: a later activation adds no second recognizer.
    const auto count = window->gestureRecognizers().size();
    app().resignActive();
    app().becomeActive();
    EXPECT_EQ(window->gestureRecognizers().size(), count);
}

}  // namespace
}  // namespace tovik::facadetest
