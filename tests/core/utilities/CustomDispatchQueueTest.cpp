/*
 * Runs labelled work and its completion on background threads and checks their order, their
 * thread, empty callbacks and thread reuse. Each test blocks on a semaphore that the queued
 * callbacks signal, so the checks come after the background work has reported back. What the
 * callbacks record is shared with the test thread under a mutex.
 */
#include "core/CustomDispatchQueue.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/RunLoop.h"

namespace tovik {
namespace {

using platform::DispatchSemaphore;

TEST(CustomDispatchQueueTest, RunsWorkThenCompletionInTheBackground) {
    platform::RunLoop::main();  // this thread is the main thread
    std::mutex mutex;
    std::vector<std::string> order;
    // Starts at the failing value, so the last check passes only if the work ran and stored its
    // thread.
    bool workOnMain = true;
    DispatchSemaphore done(0);
    CustomDispatchQueue::dispatchQueueLabel(
        "UPLOAD_QUEUE",
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            workOnMain = platform::RunLoop::isMainThread();
            order.push_back("work");
        },
        [&] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back("completion");
            }
            // Signalled after the inner block has released the mutex, so the woken test thread can
            // lock it at once.
            done.signal();
        });
    ASSERT_TRUE(done.wait(10));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"work", "completion"}));
    EXPECT_FALSE(workOnMain);
}

TEST(CustomDispatchQueueTest, EitherCallbackMayBeEmpty) {
    DispatchSemaphore done(0);
    CustomDispatchQueue::dispatchQueueLabel("q", nullptr, [&] { done.signal(); });
    CustomDispatchQueue::dispatchQueueLabel("caf\xC3\xA9", [&] { done.signal(); }, nullptr);  // label not ASCII
    // This call signals nothing, so three calls are matched by two waits.
    CustomDispatchQueue::dispatchQueueLabel("q", nullptr, nullptr);
    EXPECT_TRUE(done.wait(10));
    EXPECT_TRUE(done.wait(10));
}

TEST(CustomDispatchQueueTest, ManyCallsShareTheBoundedPool) {
    constexpr int kCalls = 300;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    DispatchSemaphore done(0);
    for (int i = 0; i < kCalls; ++i) {
        CustomDispatchQueue::dispatchQueueLabel("q", [&] {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        }, [&] { done.signal(); });
    }
    // One wait per call: with every completion in, no work is still inserting into the set.
    for (int i = 0; i < kCalls; ++i) ASSERT_TRUE(done.wait(10));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_LT(threads.size(), 100u);  // not a thread per call
}

}  // namespace
}  // namespace tovik
