/*
 * Checks how the semaphore counts, times out and may be destroyed. Signals add to a count that
 * successful waits take from, whether they poll, wait for a limited time or wait without limit.
 */
#include "platform/dispatch/DispatchSemaphore.h"

#include <gtest/gtest.h>

#include <thread>

namespace tovik::platform {
namespace {

TEST(DispatchSemaphoreTest, TryWaitTakesOnlyWhatIsAvailable) {
    struct Case {
        long initial;
        int signals;
        int expectedTakes;
    };
    // The last case shows that a negative start counts as 0: one signal then allows one take,
    // where -5 + 1 = -4 would allow none.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{3, 0, 3}, Case{0, 2, 2}, Case{-5, 1, 1}}) {
        DispatchSemaphore semaphore(c.initial);
        for (int i = 0; i < c.signals; ++i) semaphore.signal();
        int takes = 0;
        while (takes < 10 && semaphore.tryWait()) ++takes;
        EXPECT_EQ(takes, c.expectedTakes) << "initial " << c.initial << ", signals " << c.signals;
        EXPECT_FALSE(semaphore.wait(0)) << "a zero timeout does not wait";
    }
}

TEST(DispatchSemaphoreTest, WaitTimesOutOrWakesForASignalFromAnotherThread) {
    DispatchSemaphore semaphore(0);
    EXPECT_FALSE(semaphore.wait(0.01));
    std::thread signaller([&] { semaphore.signal(); });
    EXPECT_TRUE(semaphore.wait(-1));  // forever, until the signal
    signaller.join();
    EXPECT_FALSE(semaphore.tryWait()) << "the signal was consumed once";
}

TEST(DispatchSemaphoreTest, TheWaiterMayDestroyTheSemaphoreAsSoonAsItWakes) {
    for (int i = 0; i < 200; ++i) {
        auto* semaphore = new DispatchSemaphore(0);
        std::thread signaller([semaphore] { semaphore->signal(); });
        semaphore->wait();
        // Deleted before the join, so signal() may still be returning. It must not touch the
        // semaphore once the waiter can proceed; 200 rounds give that race many chances to show.
        delete semaphore;
        signaller.join();
    }
}

}  // namespace
}  // namespace tovik::platform
