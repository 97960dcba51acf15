/*
 * Checks how the main run loop orders work and moves time. With the fixture's manual clock, a pump
 * runs what is due, waits for background work in progress, then jumps the clock to the next due
 * time, so simulated times can be compared closely. Blocks write to the fixture's log, which
 * stamps each entry with the simulated time. Drain leaves the clock alone, while runFor and
 * runUntil may move it. The main loop is shared by the whole process, so repeating timers are
 * invalidated and chains ended before a test returns. The last two suites use no fixture; one of
 * them waits in real time.
 */
#include "platform/dispatch/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/dispatch/BackgroundActivity.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/Timer.h"
#include "ManualClockFixture.h"

namespace tovik::platform {
namespace {

using testing::ManualClockTest;

class RunLoopTest : public ManualClockTest {};

TEST_F(RunLoopTest, TimersAndDelayedBlocksFireAtTheirOwnDueTimesInDueOrder) {
    auto& loop = RunLoop::main();
    // A local copy of the shared pointer, because a lambda cannot capture a member by name. Blocks
    // then own the log and do not depend on the test object.
    auto log = this->log;
    loop.enqueueAfter(0.3, [log, &loop] {
        log->add("a");
        loop.enqueueAfter(0.1, [log] { log->add("a2"); });  // scheduled by a firing block, due in the window
    });
    auto once = Timer::scheduledTimer(0.2, false, [log](Timer&) { log->add("t"); });
    loop.enqueueAfter(0.2, [log] { log->add("b"); });  // same due time as "t", scheduled after it
    loop.enqueueAfter(0.5, [log] { log->add("c"); });  // scheduled before the repeating timer's 0.5 slot
    auto repeating = Timer::scheduledTimer(0.25, true, [log](Timer&) { log->add("r"); });
    loop.enqueue([log] { log->add("now"); });

    // The end of the window is included: the repeating timer fires at 0.25, 0.5, 0.75 and also at
    // 1.0. "a" runs at 0.3 and schedules "a2" for 0.3 + 0.1 = 0.4, still inside the same call.
    loop.runFor(1.0);

    const std::vector<std::pair<std::string, double>> expected = {
        {"now", 0.0}, {"t", 0.2}, {"b", 0.2}, {"r", 0.25}, {"a", 0.3}, {"a2", 0.4},
        {"c", 0.5},   {"r", 0.5}, {"r", 0.75}, {"r", 1.0}};
    auto entries = log->entries();
    ASSERT_EQ(entries.size(), expected.size()) << ::testing::PrintToString(log->names());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].first) << "at " << i;
        EXPECT_NEAR(entries[i].time, expected[i].second, 1e-9) << entries[i].name;
    }
    EXPECT_NEAR(elapsed(), 1.0, 1e-9);
    // A timer that does not repeat becomes invalid by firing.
    EXPECT_FALSE(once->isValid());
    repeating->invalidate();
}

TEST_F(RunLoopTest, RunForZeroFiresOnlyWhatIsAlreadyDue) {
    auto log = this->log;
    RunLoop::main().enqueueAfter(0.0, [log] { log->add("due"); });
    RunLoop::main().enqueueAfter(0.001, [log] { log->add("later"); });
    // A window of no length still runs a block due right now, but not one that is 1 ms away.
    RunLoop::main().runFor(0);
    EXPECT_EQ(log->names(), std::vector<std::string>{"due"});
    EXPECT_EQ(elapsed(), 0);
    RunLoop::main().runFor(0.001);
    EXPECT_EQ(log->count("later"), 1u);
}

TEST_F(RunLoopTest, DrainRunsQueuedBlocksAndDueWorkWithoutMovingTheClock) {
    auto log = this->log;
    DispatchQueue::main()->async([log] {
        log->add("first");
        DispatchQueue::main()->async([log] { log->add("chained"); });
    });
    RunLoop::main().enqueueAfter(1.0, [log] { log->add("delayed"); });
    // Also runs the block that "first" adds during the drain, but does not jump to the delayed one
    // at 1.0.
    RunLoop::main().drain();
    EXPECT_EQ(log->names(), (std::vector<std::string>{"first", "chained"}));
    clock->advance(1.0);  // advance() alone runs nothing on the main thread...
    EXPECT_EQ(log->count("delayed"), 0u);
    RunLoop::main().drain();  // ...the next pump does
    EXPECT_EQ(log->count("delayed"), 1u);
    EXPECT_NEAR(elapsed(), 1.0, 1e-9);
}

TEST_F(RunLoopTest, BlocksThatRequeueThemselvesForeverDoNotHangAPump) {
    auto count = std::make_shared<std::atomic<int>>(0);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto again = std::make_unique<std::function<void()>>();  // outlives the chain: the last drain ends it
    // The function refers to itself through a raw pointer; an owning one would form a cycle and
    // never be freed.
    auto* againPtr = again.get();
    *againPtr = [count, stop, againPtr] {
        ++*count;
        if (!*stop) RunLoop::main().enqueue(*againPtr);
    };
    RunLoop::main().enqueue(*againPtr);
    // Each run queues a successor, so the queue is never empty. The drain has to limit its own
    // work to return at all.
    RunLoop::main().drain();
    EXPECT_GT(*count, 1);
    // Time must still reach 0.5 although there is always another block ready to run.
    RunLoop::main().runFor(0.5);
    *stop = true;
    RunLoop::main().drain();
    EXPECT_NEAR(elapsed(), 0.5, 1e-9);
}

TEST_F(RunLoopTest, NestedPumpingFromABlockRunsLaterWorkWithoutDeadlock) {
    auto log = this->log;
    auto& loop = RunLoop::main();
    loop.enqueue([log, &loop] {
        log->add("outer begins");
        loop.enqueue([log] { log->add("queued behind"); });
        loop.enqueueAfter(0.5, [log] { log->add("delayed inside"); });
        // The outer block has not returned yet, so a pump that refused to be entered again, or
        // held a lock while running blocks, would get stuck here.
        loop.drain();
        loop.runFor(1.0);  // as a modal alert pumps the loop
        DispatchQueue::main()->sync([log] { log->add("sync inside"); });
        log->add("outer ends");
    });
    // Asked for no time at all, yet the clock ends at 1.0, because the nested runFor moved it.
    loop.runFor(0);
    EXPECT_EQ(log->names(), (std::vector<std::string>{"outer begins", "queued behind", "delayed inside",
                                                      "sync inside", "outer ends"}));
    EXPECT_NEAR(elapsed(), 1.0, 1e-9);
}

TEST_F(RunLoopTest, RunReturnsWhenStoppedFromABlockOrAnotherThread) {
    auto log = this->log;
    DispatchQueue::main()->async([log] {
        log->add("ran");
        RunLoop::main().stop();
    });
    // No timeout is given: it is the stop() from the queued block that ends this call.
    RunLoop::main().run();
    EXPECT_EQ(log->count("ran"), 1u);

    // stop() from another thread can land before run() starts (then it is a no-op), so keep asking.
    std::atomic<bool> done{false};
    std::thread nagger([&] {
        while (!done) {
            RunLoop::main().stop();
            std::this_thread::yield();
        }
    });
    RunLoop::main().run();
    // Set only after run() has returned, so the other thread keeps calling stop() for as long as
    // it could be needed.
    done = true;
    nagger.join();
}

TEST_F(RunLoopTest, StopWithoutARunningLoopDoesNotStopTheNextRun) {
    // If this call were remembered, the run below could return before "first" had run.
    RunLoop::main().stop();
    auto log = this->log;
    DispatchQueue::main()->async([log] { log->add("first"); });
    DispatchQueue::main()->async([] { RunLoop::main().stop(); });
    DispatchQueue::main()->async([log] { log->add("after stop"); });
    RunLoop::main().run();
    EXPECT_EQ(log->count("first"), 1u);
    // Whether the last block ran before run() returned is left open. After this drain it must have
    // run exactly once, neither lost nor repeated.
    RunLoop::main().drain();
    EXPECT_EQ(log->count("after stop"), 1u);
}

TEST_F(RunLoopTest, RunUntilReturnsAsSoonAsThePredicateHoldsOrTheSimulatedTimeoutPasses) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    RunLoop::main().enqueueAfter(0.7, [flag] { *flag = true; });
    // The clock jumps to 0.7, where the flag is set, and stays there instead of going on to 5.0.
    EXPECT_TRUE(RunLoop::main().runUntil([flag] { return flag->load(); }, 5.0));
    EXPECT_NEAR(elapsed(), 0.7, 1e-9);

    // The timeout counts from the current instant, so the clock ends at 0.7 + 3.0 = 3.7.
    EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 3.0));
    EXPECT_NEAR(elapsed(), 3.7, 1e-9);
}

TEST_F(RunLoopTest, SimulatedTimeWaitsForBackgroundWorkStartedByTheLoop) {
    // A block hands work to a background queue that answers on the main queue: the answer comes at
    // the same simulated instant, however long the background takes in real time.
    auto log = this->log;
    auto worker = DispatchQueue::serial("test.worker");
    RunLoop::main().enqueueAfter(0.2, [log, worker] {
        worker->async([log] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            DispatchQueue::main()->async([log] { log->add("answer"); });
        });
    });
    worker->after(0.3, [log] { DispatchQueue::main()->async([log] { log->add("background after"); }); });
    auto tick = Timer::scheduledTimer(0.25, true, [log](Timer&) { log->add("tick"); });
    // At 0.2 the worker sleeps for 20 ms of real time. The pump must hold the clock there until
    // the answer has been queued and run; otherwise the tick at 0.25 would be logged first.
    RunLoop::main().runFor(0.5);
    tick->invalidate();
    auto entries = log->entries();
    const std::vector<std::pair<std::string, double>> expected = {
        {"answer", 0.2}, {"tick", 0.25}, {"background after", 0.3}, {"tick", 0.5}};
    ASSERT_EQ(entries.size(), expected.size()) << ::testing::PrintToString(log->names());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].first);
        EXPECT_NEAR(entries[i].time, expected[i].second, 1e-9) << entries[i].name;
    }
}

TEST_F(RunLoopTest, SimulatedTimeWaitsForActivityOnOtherThreads) {
    auto log = this->log;
    BackgroundActivity transfer;  // e.g. an HTTP transfer on the client's own thread
    // The activity is created on the main thread and moved into this one, so it is already counted
    // when the pump starts, even if the thread has not begun to run.
    std::thread worker([log, transfer = std::move(transfer)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        DispatchQueue::main()->async([log] { log->add("response"); });
        // Ended only after the response has been queued. The other way round, the pump could see
        // nothing outstanding and move on to the tick at 0.1.
        transfer.end();
    });
    auto tick = Timer::scheduledTimer(0.1, true, [log](Timer&) { log->add("tick"); });
    RunLoop::main().runFor(0.2);
    tick->invalidate();
    worker.join();
    ASSERT_EQ(log->names(), (std::vector<std::string>{"response", "tick", "tick"}));
    EXPECT_EQ(log->entries()[0].time, 0.0);
}

TEST(RunLoopSystemClockTest, WaitingPumpWakesForWorkFromAnotherThreadAndForDelayedBlocks) {
    Clock::install(nullptr);
    std::atomic<bool> posted{false};
    std::thread poster([&] { DispatchQueue::main()->async([&] { posted = true; }); });
    // Simulated time cannot be skipped here: the pump waits on the real clock, and the 10 s limit
    // matters only if the other thread's block fails to wake it.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return posted.load(); }, 10.0));
    poster.join();

    std::atomic<bool> delayed{false};
    DispatchQueue::main()->after(0.01, [&] { delayed = true; });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return delayed.load(); }, 10.0));
}

TEST(RunLoopMainThreadTest, TheMainThreadIsTheOneThatLoadedThePlatform) {
    EXPECT_TRUE(RunLoop::isMainThread());
    // Starts as true, so the false seen below must have been written by the other thread.
    bool onOther = true;
    std::thread([&] { onOther = RunLoop::isMainThread(); }).join();
    EXPECT_FALSE(onOther);

    std::thread([] { RunLoop::main().adoptCurrentThreadAsMain(); }).join();
    EXPECT_FALSE(RunLoop::isMainThread());
    // The role had passed to a thread that has since ended. It must be taken back, as later tests
    // rely on this thread being the main one.
    RunLoop::main().adoptCurrentThreadAsMain();
    EXPECT_TRUE(RunLoop::isMainThread());
}

}  // namespace
}  // namespace tovik::platform
