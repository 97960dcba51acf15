/*
 * Exercises the main, serial, concurrent and global queues: order, mutual exclusion, nested sync,
 * delays, the shared worker pool, and exceptions that leave a block. Tests on the fixture get a
 * fresh manual clock, so delays pass when the clock is advanced or the main run loop is pumped,
 * while background blocks run on real threads. Blocks sent asynchronously to the main queue wait
 * until the main thread pumps. Background results are awaited with semaphores or with a sync on
 * the same serial queue, which also makes plain variables readable afterwards. The death and exit
 * tests do without the fixture, as their statements end the process they run in.
 */
#include "platform/dispatch/DispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/Timer.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/foundation/Exception.h"
#include "ManualClockFixture.h"

namespace tovik::platform {
namespace {

using testing::ManualClockTest;

class DispatchQueueTest : public ManualClockTest {};

// Real-time safety net for waits on background threads (never a timing assertion).
constexpr double kGenerous = 20.0;

TEST_F(DispatchQueueTest, MainQueueSyncFromAWorkerWaitsForThePump) {
    std::atomic<bool> returned{false};
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> ranBeforeReturn{false};
    auto worker = DispatchQueue::serial("test.sync-caller");
    worker->async([&] {
        // The worker blocks here until the main thread has run the block, so returned must still
        // be false inside it.
        DispatchQueue::main()->sync([&] {
            ranOnMain = RunLoop::isMainThread() && DispatchQueue::main()->isCurrent();
            ranBeforeReturn = !returned.load();
        });
        returned = true;
    });
    // The main thread has to pump while it waits. Blocking it on a semaphore instead would
    // deadlock, since the worker waits for a block that only this thread can run. The 5.0 is
    // simulated time.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return returned.load(); }, 5.0));
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_EQ(elapsed(), 0) << "the answer came at the same simulated instant";
}

TEST_F(DispatchQueueTest, APumpLooksAgainWhenAWorkerMeetsItsPredicateAsItFinishes) {
    // The block sets its result directly (not through the main queue) and finishes right after a
    // check of the pump found nothing: the pump must look again before it moves simulated time on.
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
    auto worker = DispatchQueue::serial("test.finisher");
    worker->async([&] {
        while (!release) std::this_thread::yield();
        done = true;
    });
    int checks = 0;
    // The first check returns false, then the second lets the worker finish but still returns
    // false, as if it had looked just before. Only a third check sees done. A pump that moved time
    // on instead would leave elapsed() above 0.
    auto predicate = [&] {
        if (done) return true;
        if (++checks == 2) {  // the first check is runUntil's own, before it pumps
            release = true;
            // Measured on the real clock, because the manual one stands still here; the limit
            // turns a hang into a failure.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kGenerous);
            // Seeing done is not enough: the block may still be returning. Waiting for the pool to
            // count no outstanding blocks makes sure that its end falls inside this check.
            while (WorkerPool::shared().outstandingBlocks() > 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
        return false;
    };
    EXPECT_TRUE(RunLoop::main().runUntil(predicate, 5.0));
    EXPECT_EQ(elapsed(), 0) << "the predicate held at the first instant";
}

TEST_F(DispatchQueueTest, MainQueueSyncFromTheMainThreadRunsInline) {
    std::vector<int> order;
    DispatchQueue::main()->async([&] { order.push_back(2); });
    // sync from the main thread does not queue behind the block above. It runs at once, so 1 and
    // 11 come before 2, which has to wait for the drain.
    DispatchQueue::main()->sync([&] {
        order.push_back(1);
        DispatchQueue::main()->sync([&] { order.push_back(11); });  // nested: still no deadlock
    });
    EXPECT_EQ(order, (std::vector<int>{1, 11}));
    RunLoop::main().drain();
    EXPECT_EQ(order, (std::vector<int>{1, 11, 2}));
}

TEST_F(DispatchQueueTest, SerialQueueRunsOneBlockAtATimeInSubmissionOrderUnderConcurrentSubmission) {
    auto queue = DispatchQueue::serial("test.serial");
    constexpr int kThreads = 8, kPerThread = 500;
    // One list per submitting thread, because submission order is defined only among the blocks of
    // one thread; how the eight threads interleave is left open.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> submitters;
    for (int t = 0; t < kThreads; ++t)
        submitters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                queue->async([&, t, i] {
                    // fetch_add returns the value before the addition, so anything but 0 means
                    // that another block has entered and not yet left.
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    seen[t].push_back(i);  // unsynchronised on purpose: TSan sees any overlap
                    inside.fetch_sub(1);
                });
        });
    // All submitters must be done before the sync below; only then are all 8 * 500 = 4000 blocks
    // queued ahead of it.
    for (auto& s : submitters) s.join();
    // Starts at -1 so that a sync block that never ran cannot be mistaken for one that counted
    // nothing.
    int total = -1;
    queue->sync([&] {
        total = 0;
        for (auto& v : seen) total += static_cast<int>(v.size());
    });
    EXPECT_EQ(total, kThreads * kPerThread) << "sync waits for every block queued before it";
    EXPECT_FALSE(overlapped);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST_F(DispatchQueueTest, SyncOnASerialQueueRunsBetweenItsAsyncNeighbours) {
    auto queue = DispatchQueue::serial("test.sync-order");
    std::vector<std::string> order;  // touched only by the queue's blocks
    // Holds the first block, and with it the whole serial queue, so that the blocks submitted next
    // have to line up behind it.
    DispatchSemaphore gate(0);
    queue->async([&] {
        gate.wait();
        order.push_back("async 1");
    });
    std::thread caller([&] { queue->sync([&] { order.push_back("sync"); }); });
    // The sync call must wait behind "async 1" even though it arrived while that block was blocked.
    queue->async([&] {});  // no-op spacer keeps the race honest: it may land before or after the sync
    gate.signal();
    caller.join();
    // By now the caller has been joined, so its sync is complete and this block is certain to be
    // the last.
    queue->sync([&] { order.push_back("last"); });
    // An assertion that stops the test, because front() and back() on an empty vector are
    // undefined.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order.front(), "async 1");
    EXPECT_EQ(order.back(), "last");
}

TEST_F(DispatchQueueTest, SyncOnTheSerialQueueYouAreOnRunsInlineInsteadOfHanging) {
    auto queue = DispatchQueue::serial("test.self-sync");
    std::vector<int> order;
    ::testing::internal::CaptureStderr();
    queue->async([&] {
        order.push_back(1);
        // The queue is busy with the very block that makes this call, so waiting for a turn would
        // never end. Running inline puts 2 between 1 and 3, and ahead of the queued 4.
        queue->sync([&] { order.push_back(2); });
        order.push_back(3);
    });
    queue->async([&] { order.push_back(4); });
    // Waits for both blocks, so that order is complete and their output is written before the
    // capture is closed.
    queue->sync([] {});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    // Running inline is not silent: a message that names the queue is expected on stderr.
    EXPECT_NE(err.find("test.self-sync"), std::string::npos) << err;
}

TEST_F(DispatchQueueTest, AfterOnABackgroundQueueHonoursTheManualClock) {
    for (auto queue : {DispatchQueue::serial("test.after"), DispatchQueue::concurrent("test.after-c"),
                       DispatchQueue::global()}) {
        SCOPED_TRACE(queue->label());
        DispatchSemaphore ran(0);
        std::atomic<double> ranAt{-1};
        auto clock = this->clock;
        // Read anew for each queue, since every earlier pass has moved the shared clock on by 5 s.
        const double base = clock->uptimeSeconds();
        queue->after(5.0, [&, clock] {
            ranAt = clock->uptimeSeconds();
            ran.signal();
        });
        clock->advance(4.9);
        // The semaphore waits in real time, so this gives the scheduler 50 ms in which to run the
        // block too early.
        EXPECT_FALSE(ran.wait(0.05)) << "not due yet";
        clock->advance(0.1);  // no pump: the scheduler notices the advance by itself
        ASSERT_TRUE(ran.wait(kGenerous));
        // Sums of decimal steps such as 4.9 + 0.1 need not be exact in binary, hence the
        // tolerance.
        EXPECT_NEAR(ranAt - base, 5.0, 1e-9);
    }
}

TEST_F(DispatchQueueTest, BackgroundDelayedBlocksRunInDueOrder) {
    auto queue = DispatchQueue::serial("test.after-order");
    std::vector<int> order;
    DispatchSemaphore done(0);
    queue->after(0.3, [&] { order.push_back(3); });
    queue->after(0.1, [&] { order.push_back(1); });
    queue->after(0.2, [&] { order.push_back(2); });
    queue->after(0.2, [&] { order.push_back(22); });
    // Due last and on the same serial queue, so its signal means that the four blocks before it
    // have finished with order.
    queue->after(0.4, [&] { done.signal(); });
    // A single jump makes all five blocks due together, so their order must come from the due
    // times. 2 and 22 share 0.2 and keep their submission order.
    clock->advance(1.0);
    ASSERT_TRUE(done.wait(kGenerous));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 22, 3}));
}

TEST_F(DispatchQueueTest, ManyQueuesShareOneBoundedPool) {
    auto& pool = WorkerPool::shared();
    constexpr int kQueues = 300;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0}, peak{0}, finished{0};
    DispatchSemaphore allDone(0);
    std::vector<std::shared_ptr<DispatchQueue>> queues;
    for (int i = 0; i < kQueues; ++i)
        queues.push_back(i % 2 ? DispatchQueue::serial("test.many." + std::to_string(i))
                               : DispatchQueue::concurrent("test.many." + std::to_string(i)));
    for (auto& q : queues)
        q->async([&] {
            const int now = running.fetch_add(1) + 1;
            // Raises peak to now unless it is already as high. A failed exchange reloads seen with
            // the current peak, so the loop ends as soon as this block or another has stored a
            // value at least as large.
            for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {}
            {
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // lets blocks overlap
            running.fetch_sub(1);
            // Only the block that finishes last gets 299 back and reaches 300, so allDone is
            // signalled once.
            if (finished.fetch_add(1) + 1 == kQueues) allDone.signal();
        });
    ASSERT_TRUE(allDone.wait(kGenerous));
    // threads can be read without the mutex here: allDone comes only after all 300 blocks have
    // inserted their id.
    EXPECT_LE(threads.size(), pool.workerLimit());
    EXPECT_LE(static_cast<std::size_t>(peak.load()), pool.workerLimit());
    EXPECT_GE(pool.workerLimit(), 4u);
}

TEST_F(DispatchQueueTest, WorkersBlockedOnWorkStillQueuedDoNotStarveThePool) {
    // More blocks wait than there are workers, for work queued behind them: the pool lends threads.
    auto& pool = WorkerPool::shared();
    // Three more than the pool's limit: with a limit of 4, seven blocks would wait. The block that
    // releases them is queued last and could never start if blocked workers kept their places.
    const int waiters = static_cast<int>(pool.workerLimit()) + 3;
    auto concurrent = DispatchQueue::concurrent("test.waiters");
    auto serial = DispatchQueue::serial("test.target");
    DispatchSemaphore release(0), finished(0);
    std::atomic<int> syncs{0};
    for (int i = 0; i < waiters; ++i)
        concurrent->async([&] {
            release.wait();
            // A second kind of wait: once released, the blocks compete for one serial queue and
            // need a thread to get through it.
            serial->sync([&] { ++syncs; });
            finished.signal();
        });
    concurrent->async([&] {
        for (int i = 0; i < waiters; ++i) release.signal();
    });
    for (int i = 0; i < waiters; ++i) ASSERT_TRUE(finished.wait(kGenerous)) << "pool starved";
    EXPECT_EQ(syncs, waiters);
}

TEST_F(DispatchQueueTest, CurrentQueueIsKnownInsideBlocksAndThroughNestedSync) {
    auto a = DispatchQueue::serial("test.a");
    auto b = DispatchQueue::serial("test.b");
    auto c = DispatchQueue::concurrent("test.c");
    EXPECT_EQ(DispatchQueue::current(), DispatchQueue::main()) << "the main thread outside a block";
    EXPECT_TRUE(DispatchQueue::main()->isCurrent());
    EXPECT_FALSE(a->isCurrent());

    // Plain fields filled on the queues and read after a sync on them. mainCurrent starts as true
    // because false is expected, so a block that never ran would show.
    struct Seen {
        bool currentIsA = false, aCurrent = false, bCurrent = false, mainCurrent = true;
        bool nestedCurrentIsB = false, nestedACurrent = false, nestedBCurrent = false;
        bool concurrentCurrent = false;
    } seen;
    a->sync([&] {});
    a->async([&] {
        seen.currentIsA = DispatchQueue::current() == a;
        seen.aCurrent = a->isCurrent();
        seen.bCurrent = b->isCurrent();
        seen.mainCurrent = DispatchQueue::main()->isCurrent();
        // current() names the innermost queue, b, while isCurrent() holds for both, since the
        // caller's block on a is still in progress.
        b->sync([&] {
            seen.nestedCurrentIsB = DispatchQueue::current() == b;
            seen.nestedACurrent = a->isCurrent();  // still holds a: code checking it may run inline
            seen.nestedBCurrent = b->isCurrent();
        });
    });
    // Waits for the block above, nested sync included, so that its fields of seen can be read
    // without a lock.
    a->sync([] {});
    c->sync([&] { seen.concurrentCurrent = c->isCurrent() && DispatchQueue::current() == c; });
    EXPECT_TRUE(seen.currentIsA);
    EXPECT_TRUE(seen.aCurrent);
    EXPECT_FALSE(seen.bCurrent);
    EXPECT_FALSE(seen.mainCurrent);
    EXPECT_TRUE(seen.nestedCurrentIsB);
    EXPECT_TRUE(seen.nestedACurrent);
    EXPECT_TRUE(seen.nestedBCurrent);
    EXPECT_TRUE(seen.concurrentCurrent);

    // Starts as a real queue, so the null found afterwards must come from current() on a thread
    // that runs no queue's block.
    std::shared_ptr<DispatchQueue> onPlainThread = DispatchQueue::main();
    std::thread([&] { onPlainThread = DispatchQueue::current(); }).join();
    EXPECT_EQ(onPlainThread, nullptr);
}

TEST_F(DispatchQueueTest, GlobalQueuesAreSharedAndConcurrent) {
    EXPECT_EQ(DispatchQueue::global(), DispatchQueue::global(QualityOfService::Default));
    EXPECT_NE(DispatchQueue::global(QualityOfService::Background), DispatchQueue::global());
    EXPECT_FALSE(DispatchQueue::global()->isSerial());
    EXPECT_TRUE(DispatchQueue::serial("x")->isSerial());
    EXPECT_TRUE(DispatchQueue::main()->isSerial());
    EXPECT_EQ(DispatchQueue::serial("tovik.label")->label(), "tovik.label");

    // Two blocks of a concurrent queue can run at the same time: each waits for the other.
    auto queue = DispatchQueue::concurrent("test.together");
    // Run one after the other, the first block would wait forever for a signal that only the
    // second one gives. Both reach done only if they overlap.
    DispatchSemaphore first(0), second(0), done(0);
    queue->async([&] {
        first.signal();
        second.wait();
        done.signal();
    });
    queue->async([&] {
        second.signal();
        first.wait();
        done.signal();
    });
    EXPECT_TRUE(done.wait(kGenerous));
    EXPECT_TRUE(done.wait(kGenerous));
}

TEST_F(DispatchQueueTest, AQueueOutlivesItsLastReferenceUntilItsBlocksRan) {
    DispatchSemaphore done(0);
    std::atomic<int> count{0};
    {
        auto queue = DispatchQueue::serial("test.dropped");
        for (int i = 0; i < 10; ++i) queue->async([&] { ++count; });
        // The delayed block goes to the same serial queue and is due only after the clock moves,
        // so when it signals, the ten blocks before it have run.
        queue->after(0.5, [&] { done.signal(); });
    }
    // The test's only reference is gone by now; pending and delayed blocks must keep the queue
    // alive by themselves.
    clock->advance(0.5);
    ASSERT_TRUE(done.wait(kGenerous));
    EXPECT_EQ(count, 10);
}

// Prints to stderr, where the death tests look for their pattern. It returns normally, so ending
// the process is left to the code that called it.
void printingHandler(const Exception& e) { std::fprintf(stderr, "handler saw %s: %s\n", e.name().c_str(), e.reason().c_str()); }

TEST(DispatchQueueDeathTest, APlatformExceptionEscapingABlockGoesToTheUncaughtExceptionHandler) {
    // In this style the child process starts the test binary afresh instead of carrying on from a
    // bare fork, which matters when worker threads may already exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            setUncaughtExceptionHandler(&printingHandler);
            auto queue = DispatchQueue::serial("test.fatal");
            queue->sync([] { Exception::raise(kInternalInconsistencyException, "bad state"); });
        },
        "handler saw NSInternalInconsistencyException: bad state");
    // The same rule on the other path: this block runs on the main thread, so the exception leaves
    // it inside the drain.
    EXPECT_DEATH(
        {
            setUncaughtExceptionHandler(&printingHandler);
            DispatchQueue::main()->async([] { Exception::raise(kRangeException, "out of range"); });
            RunLoop::main().drain();
        },
        "handler saw NSRangeException: out of range");
}

// An ordinary C++ exception is no more swallowed than a platform one: wherever the block ran, the
// handler sees it (named after its type, its message as the reason) and the process aborts.
TEST(DispatchQueueDeathTest, AnOrdinaryExceptionEscapingABlockIsUncaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* what;
        std::function<void()> run;
        // A regular expression matched against what the child wrote to stderr.
        const char* expected;
    } cases[] = {
        {"a serial queue",
         [] {
             auto queue = DispatchQueue::serial("test.throws");
             queue->async([] { throw std::runtime_error("boom in a block"); });
             // Keeps the child alive while the block runs on a worker; otherwise it could exit
             // before the exception is thrown.
             DispatchSemaphore never(0);
             never.wait(5.0);  // the abort comes first; the wait ends only if the block was swallowed
         },
         "test.throws.*handler saw std::runtime_error: boom in a block"},
        {"a global queue",
         [] {
             DispatchSemaphore never(0);
             DispatchQueue::global()->async([] { throw std::out_of_range("boom on a global queue"); });
             never.wait(5.0);
         },
         "handler saw std::out_of_range: boom on a global queue"},
        {"a sync block",
         [] { DispatchQueue::serial("test.sync")->sync([] { throw std::logic_error("boom in sync"); }); },
         "handler saw std::logic_error: boom in sync"},
        {"the main queue",
         [] {
             // An int has no what(), so the handler gets the type's name and a fixed sentence as
             // the reason.
             DispatchQueue::main()->async([] { throw 42; });
             RunLoop::main().drain();
         },
         "handler saw int: an exception that is not a std::exception"},
        {"a timer",
         [] {
             auto timer = Timer::timer(0, false, [](Timer&) { throw std::runtime_error("boom in a timer"); });
             // Fired by hand, so the callback throws on the calling thread without any run loop.
             timer->fire();
         },
         "handler saw std::runtime_error: boom in a timer"},
    };
    for (const auto& c : cases) {
        // If the exception were swallowed, the child would print "survived" and exit with 0.
        // EXPECT_DEATH does not accept exit code 0 as a death, so the case would fail.
        EXPECT_DEATH(
            {
                setUncaughtExceptionHandler(&printingHandler);
                c.run();
                std::fprintf(stderr, "survived\n");
                std::exit(0);
            },
            c.expected)
            << c.what;
    }
}

}  // namespace
}  // namespace tovik::platform

namespace tovik::platform {
namespace {

TEST(DispatchQueueExitTest, TheProcessExitsCleanlyWithBackgroundWorkInFlight) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exits with work pending in several forms: about 20 ms of queued serial blocks, delays on a
    // global and the main queue, a worker blocked for good and a repeating timer. Shutdown must
    // not wait for these: joining the blocked worker, for one, would hang. std::exit runs static
    // destructors but does not unwind the locals here.
    EXPECT_EXIT(
        {
            auto serial = DispatchQueue::serial("test.exit");
            for (int i = 0; i < 200; ++i)
                serial->async([] { std::this_thread::sleep_for(std::chrono::microseconds(100)); });
            DispatchQueue::global()->after(60, [] {});
            auto never = std::make_shared<DispatchSemaphore>(0);
            DispatchQueue::concurrent("test.exit-blocked")->async([never] { never->wait(); });
            Timer::scheduledTimer(1, true, [](Timer&) {});
            DispatchQueue::main()->after(1, [] {});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tovik::platform
