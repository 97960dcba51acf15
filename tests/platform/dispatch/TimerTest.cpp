/*
 * Checks when run loop timers fire, when they hold back and when they let go of their blocks,
 * against a clock the test moves by hand. A test schedules a timer whose block writes to the
 * fixture's log, then pumps the main run loop with runFor or drain and compares the logged counts
 * with the elapsed time. Firing times are read relative to the fixture's start. The main run loop
 * and its current mode are shared state, so repeating timers that are still valid at the end of a
 * test are invalidated there.
 */
#include "platform/dispatch/Timer.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/dispatch/DispatchQueue.h"
#include "ManualClockFixture.h"

namespace tovik::platform {
namespace {

using testing::ManualClockTest;

class TimerTest : public ManualClockTest {};

// One combination of the mode a timer is registered in and the mode the loop runs in, with the
// expected outcome. Common is used for timers alone; the loop itself runs in Default or Tracking.
struct ModeCase {
    RunLoopMode timerMode;
    RunLoopMode loopMode;
    bool fires;
};

class TimerModeTest : public ManualClockTest, public ::testing::WithParamInterface<ModeCase> {};

// A 0.1 s timer run for 0.3 s is due at 0.1, 0.2 and 0.3, so a matching mode gives three ticks and
// any other gives none. The two queue blocks are the control: they show that the loop was really
// pumping in the cases where the timer stays silent.
TEST_P(TimerModeTest, FiresOnlyWhileTheLoopRunsInItsMode) {
    const auto param = GetParam();
    // A lambda cannot capture a member by name, so the log handle is copied into a local first.
    // The blocks then hold the log itself and not the fixture.
    auto log = this->log;
    RunLoop::main().setCurrentMode(param.loopMode);
    auto timer = Timer::scheduledTimer(0.1, true, [log](Timer&) { log->add("tick"); }, param.timerMode);
    DispatchQueue::main()->async([log] { log->add("block"); });
    DispatchQueue::main()->after(0.05, [log] { log->add("delayed block"); });
    RunLoop::main().runFor(0.3);
    EXPECT_EQ(log->count("tick"), param.fires ? 3u : 0u);
    EXPECT_EQ(log->count("block"), 1u) << "blocks run in every mode";
    EXPECT_EQ(log->count("delayed block"), 1u) << "blocks run in every mode";
    timer->invalidate();
}

INSTANTIATE_TEST_SUITE_P(Modes, TimerModeTest,
                         ::testing::Values(ModeCase{RunLoopMode::Default, RunLoopMode::Default, true},
                                           ModeCase{RunLoopMode::Default, RunLoopMode::Tracking, false},
                                           ModeCase{RunLoopMode::Tracking, RunLoopMode::Tracking, true},
                                           ModeCase{RunLoopMode::Tracking, RunLoopMode::Default, false},
                                           ModeCase{RunLoopMode::Common, RunLoopMode::Default, true},
                                           ModeCase{RunLoopMode::Common, RunLoopMode::Tracking, true}));

// The firings due at 0.1 to 0.5 pass while the loop is in Tracking. Back in Default, a zero-length
// run delivers a single late tick at 0.55, and the next firing is 0.6, not 0.65: the grid counts
// from the original schedule and not from the late delivery. The last 0.05 s reaches 0.6 and gives
// the second tick.
TEST_F(TimerTest, ADefaultTimerHeldBackWhileTrackingFiresOnceWhenTheDragEnds) {
    auto log = this->log;
    auto timer = Timer::scheduledTimer(0.1, true, [log](Timer&) { log->add("tick"); });
    RunLoop::main().setCurrentMode(RunLoopMode::Tracking);
    RunLoop::main().runFor(0.55);  // five firings missed
    EXPECT_EQ(log->count("tick"), 0u);
    RunLoop::main().setCurrentMode(RunLoopMode::Default);
    RunLoop::main().runFor(0);
    EXPECT_EQ(log->count("tick"), 1u) << "missed firings are skipped, not stacked";
    EXPECT_NEAR(timer->fireTime() - start, 0.6, 1e-9) << "stays on its own grid";
    RunLoop::main().runFor(0.05);
    EXPECT_EQ(log->count("tick"), 2u);
    timer->invalidate();
}

// The timer starts in the default mode, which alone would keep it silent during Tracking. Adding
// it to Common lets it tick at 0.1 and 0.2, and the count of two also shows that repeated
// registration does not double the firings.
TEST_F(TimerTest, AddingATimerToASecondModeMakesItFireInBoth) {
    auto log = this->log;
    auto timer = Timer::scheduledTimer(0.1, true, [log](Timer&) { log->add("tick"); });
    RunLoop::main().addTimer(timer, RunLoopMode::Common);
    RunLoop::main().addTimer(timer, RunLoopMode::Default);  // again: nothing changes
    RunLoop::main().setCurrentMode(RunLoopMode::Tracking);
    RunLoop::main().runFor(0.2);
    EXPECT_EQ(log->count("tick"), 2u);
    timer->invalidate();
}

// Each one-shot timer schedules its successor from inside its block, so attempts fall at 0.5, 1.0,
// 1.5 and 2.0. The returned timers are not kept here, so scheduling alone has to keep a pending
// one alive.
TEST_F(TimerTest, ARetryThatReschedulesItselfEveryHalfSecondFiresFourTimesInTwoSeconds) {
    auto attempts = std::make_shared<int>(0);
    // The function is held through a shared pointer so that the closure can refer to itself
    // weakly. A strong capture would make the function own itself, and resetting retry would then
    // not end the chain.
    auto retry = std::make_shared<std::function<void()>>();
    *retry = [attempts, weak = std::weak_ptr(retry)] {
        Timer::scheduledTimer(0.5, false, [attempts, weak](Timer&) {
            ++*attempts;
            if (auto again = weak.lock()) (*again)();
        });
    };
    (*retry)();
    RunLoop::main().runFor(2.0);
    EXPECT_EQ(*attempts, 4);
    retry.reset();  // the pending fifth attempt finds no chain to continue
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(*attempts, 5);
}

TEST_F(TimerTest, RepeatingTimerSkipsFiringsMissedWhileThePumpWasAway) {
    auto log = this->log;
    auto timer = Timer::scheduledTimer(1.0, true, [log](Timer&) { log->add("tick"); });
    // Moves time without pumping, so the firings due at 1, 2 and 3 are all overdue when drain
    // runs. They collapse into one tick, and the next firing is the following grid point, 4.0.
    clock->advance(3.5);
    RunLoop::main().drain();
    EXPECT_EQ(log->count("tick"), 1u);
    EXPECT_NEAR(timer->fireTime() - start, 4.0, 1e-9);
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(log->count("tick"), 2u);
    timer->invalidate();
}

TEST_F(TimerTest, InvalidationFromOutsideFromItsOwnBlockAndFromAnotherThread) {
    auto log = this->log;
    auto outside = Timer::scheduledTimer(0.5, true, [log](Timer&) { log->add("outside"); });
    auto self = Timer::scheduledTimer(0.1, true, [log](Timer& t) {
        log->add("self");
        t.invalidate();
        EXPECT_FALSE(t.isValid());
    });
    auto other = Timer::scheduledTimer(0.3, true, [log](Timer&) { log->add("other"); });
    outside->invalidate();
    // Joining at once means the invalidation has finished before the loop is pumped, so the
    // expected count of zero does not depend on thread timing.
    std::thread([other] { other->invalidate(); }).join();
    RunLoop::main().runFor(2.0);
    EXPECT_EQ(log->count("outside"), 0u);
    EXPECT_EQ(log->count("self"), 1u);
    EXPECT_EQ(log->count("other"), 0u);
    for (auto& t : {outside, self, other}) EXPECT_FALSE(t->isValid());
}

// After token.reset() the block's capture is the only owner of the value, so the weak pointer
// tells exactly when the block is destroyed. The test still holds the timer at the end, which
// means that expiry comes from the invalidation and not from the timer's own destruction.
TEST_F(TimerTest, InvalidatingReleasesTheBlockButNeverWhileItRuns) {
    auto token = std::make_shared<int>(7);
    std::weak_ptr<int> watch = token;
    auto timer = Timer::scheduledTimer(0.1, true, [token](Timer& t) {
        t.invalidate();
        EXPECT_EQ(*token, 7);  // still alive after invalidating from inside
    });
    token.reset();
    RunLoop::main().runFor(0.1);
    EXPECT_TRUE(watch.expired()) << "an invalid timer lets go of what its block holds";
}

TEST_F(TimerTest, FireRunsTheBlockNowAndEndsAOneShotTimer) {
    auto log = this->log;
    auto repeating = Timer::scheduledTimer(1.0, true, [log](Timer&) { log->add("repeating"); });
    auto once = Timer::scheduledTimer(1.0, false, [log](Timer&) { log->add("once"); });
    // Both timers fire by hand at time zero. The repeating one keeps its 1.0 firing and reaches
    // two ticks after the run, while the one-shot is spent and stays at one.
    repeating->fire();
    once->fire();
    EXPECT_EQ(log->count("repeating"), 1u);
    EXPECT_EQ(log->count("once"), 1u);
    EXPECT_TRUE(repeating->isValid());
    EXPECT_FALSE(once->isValid());
    EXPECT_NEAR(repeating->fireTime() - start, 1.0, 1e-9) << "fire() leaves the schedule alone";
    once->fire();  // an invalid timer does nothing
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(log->count("repeating"), 2u);
    EXPECT_EQ(log->count("once"), 1u);
    repeating->invalidate();
}

TEST_F(TimerTest, UnscheduledTimerWaitsForAddTimerAndSetFireTimeMovesIt) {
    auto log = this->log;
    auto timer = Timer::timer(0.2, false, [log](Timer&) { log->add("fired"); });
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(log->count("fired"), 0u);
    // The fire time is an absolute uptime, not a delay. The clock stands at 0.5 here, so the timer
    // is due at 1.5: a run of 0.9 stops short at 1.4 and the final 0.1 reaches it.
    timer->setFireTime(clock->uptimeSeconds() + 1.0);
    RunLoop::main().addTimer(timer, RunLoopMode::Default);
    RunLoop::main().runFor(0.9);
    EXPECT_EQ(log->count("fired"), 0u);
    RunLoop::main().runFor(0.1);
    ASSERT_EQ(log->count("fired"), 1u);
    EXPECT_NEAR(log->entries()[0].time, 1.5, 1e-9);
}

TEST_F(TimerTest, NonPositiveIntervalsAreClampedInsteadOfSpinning) {
    auto log = this->log;
    auto timer = Timer::scheduledTimer(0.0, true, [log](Timer&) { log->add("tick"); });
    EXPECT_GT(timer->interval(), 0.0);
    RunLoop::main().runFor(0.001);
    // One millisecond divided into 0.1 ms steps gives ten ticks. The tolerance of one allows for
    // rounding when the last firing falls on the edge of the run.
    EXPECT_NEAR(static_cast<double>(log->count("tick")), 10.0, 1.0);  // 0.1 ms apart, not endlessly
    timer->invalidate();
}

// The block owns the holder, the holder owns the timer, and the timer owns the block. Resetting
// the holder inside the block breaks that cycle while the timer is running, so the caller must
// keep the timer alive until the block returns. The logged "valid" also shows that a one-shot
// timer is invalidated after its block, not before.
TEST_F(TimerTest, ABlockThatDropsTheLastReferenceToItsTimerIsSafe) {
    auto holder = std::make_shared<std::shared_ptr<Timer>>();
    auto log = this->log;
    *holder = Timer::scheduledTimer(0.1, false, [holder, log](Timer& t) {
        holder->reset();
        log->add(t.isValid() ? "valid" : "invalid");
    });
    RunLoop::main().runFor(0.1);
    EXPECT_EQ(log->names(), std::vector<std::string>{"valid"});
}

}  // namespace
}  // namespace tovik::platform
