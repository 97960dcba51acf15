/*
 * Checks the process-wide clock: which time source is installed, how a manually driven source
 * moves, and who is told when time changes. Wall time is read in milliseconds, uptime in seconds.
 * The installed source is shared state, so tests that put in a manual clock go back to the system
 * source with install(nullptr), and listeners are removed by the token they were given.
 */
#include "platform/dispatch/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <thread>

namespace tovik::platform {
namespace {

TEST(ClockTest, SystemClockReadsWallTimeSince1970AndAMonotonicUptime) {
    Clock::install(nullptr);
    EXPECT_FALSE(Clock::current()->isManual());
    const double wall = Clock::nowMilliseconds();
    // time() counts whole seconds, so the milliseconds are divided by 1000; the 5 second margin
    // covers the lost fraction and a slow machine.
    EXPECT_NEAR(wall / 1000.0, static_cast<double>(std::time(nullptr)), 5.0);
    const double a = Clock::uptime();
    const double b = Clock::uptime();
    EXPECT_LE(a, b);
}

TEST(ClockTest, ManualClockMovesOnlyWhenToldAndNeverBackwards) {
    auto clock = std::make_shared<ManualClock>(1000.0, 50.0);
    Clock::install(clock);
    EXPECT_EQ(Clock::current(), clock);
    EXPECT_EQ(Clock::nowMilliseconds(), 1000.0);
    EXPECT_EQ(Clock::uptime(), 50.0);
    // One step moves both readings: 1000 ms + 1500 ms = 2500 ms of wall time, and 50 s + 1.5 s =
    // 51.5 s of uptime.
    clock->advance(1.5);
    EXPECT_EQ(Clock::nowMilliseconds(), 2500.0);
    EXPECT_EQ(Clock::uptime(), 51.5);
    // NaN compares false with everything, so a check such as "step <= 0" alone would let it
    // through and spoil both readings.
    for (double ignored : {-1.0, 0.0, std::nan("")}) clock->advance(ignored);
    clock->advanceUptimeTo(10.0);  // backwards: ignored
    EXPECT_EQ(Clock::uptime(), 51.5);
    // This is a step of 0.5 s from 51.5, so wall time follows by 500 ms, from 2500 to 3000.
    clock->advanceUptimeTo(52.0);
    EXPECT_EQ(Clock::uptime(), 52.0);
    EXPECT_EQ(Clock::nowMilliseconds(), 3000.0);
    clock->setWallMilliseconds(100.0);  // the user changed the date: uptime is unaffected
    EXPECT_EQ(Clock::nowMilliseconds(), 100.0);
    EXPECT_EQ(Clock::uptime(), 52.0);
    Clock::install(nullptr);
    EXPECT_FALSE(Clock::current()->isManual());
}

TEST(ClockTest, ListenersHearInstallsAndManualChangesUntilRemoved) {
    std::atomic<int> calls{0};
    const int token = Clock::addChangeListener([&] { ++calls; });
    auto clock = std::make_shared<ManualClock>();
    Clock::install(clock);
    clock->advance(1);
    clock->setWallMilliseconds(5);
    clock->advance(-1);  // no change, no notification
    Clock::install(nullptr);
    // The four are the install, advance(1), setWallMilliseconds(5) and the return to the system
    // clock.
    EXPECT_EQ(calls, 4);
    Clock::removeChangeListener(token);
    Clock::notifyChanged();
    EXPECT_EQ(calls, 4);
}

TEST(ClockTest, ListenerMayRemoveItselfAndRemovalWaitsForARunningNotification) {
    // Declared before the listener, which reads it by reference: the token is known only once
    // addChangeListener has returned.
    int token = 0;
    std::atomic<int> calls{0};
    token = Clock::addChangeListener([&] {
        ++calls;
        Clock::removeChangeListener(token);
    });
    Clock::notifyChanged();
    Clock::notifyChanged();
    // The first notification removes the listener from inside its own call. A removal that waited
    // for that call to end would hang here.
    EXPECT_EQ(calls, 1);

    // A listener running on another thread: removal returns only after it finished.
    std::atomic<bool> entered{false}, finished{false}, release{false};
    const int slow = Clock::addChangeListener([&] {
        entered = true;
        while (!release) std::this_thread::yield();
        finished = true;
    });
    std::thread notifier([] { Clock::notifyChanged(); });
    while (!entered) std::this_thread::yield();
    // The listener is already spinning on release, so this removal can meet a call in progress. It
    // must not return before that call has set finished.
    std::thread remover([&] {
        Clock::removeChangeListener(slow);
        EXPECT_TRUE(finished);
    });
    release = true;
    remover.join();
    notifier.join();
}

}  // namespace
}  // namespace tovik::platform
