/*
 * Checks who receives a posted notification, in what order and on which thread, and that observers
 * may change the center while it is delivering. Most tests use a local center, whose observers
 * capture local variables by reference. The power state test goes through the shared default
 * center and the shared process info object, so it sets a known starting state and removes its
 * observer at the end.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/ProcessInfo.h"

namespace tovik::platform {
namespace {

TEST(NotificationCenterTest, DeliversInOrderFilteredByNameAndSender) {
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    std::vector<std::string> log;
    center.addObserver("N", [&](const Notification& n) { log.push_back("any:" + std::any_cast<std::string>(n.userInfo.at("k"))); });
    // The sender is matched by address, so the value of the integer plays no part. This observer
    // misses the first post, which comes from senderB.
    center.addObserver("N", [&](const Notification&) { log.push_back("fromA"); }, &senderA);
    center.addObserver("Other", [&](const Notification&) { log.push_back("other"); });
    center.addObserver("", [&](const Notification& n) { log.push_back("all:" + n.name); });

    // The value is wrapped as std::string on purpose. A bare literal would be stored as a
    // character pointer, and the any_cast in the observer would throw.
    center.post("N", &senderB, {{"k", std::string("1")}});
    center.post("N", &senderA, {{"k", std::string("2")}});
    EXPECT_EQ(log, (std::vector<std::string>{"any:1", "all:N", "any:2", "fromA", "all:N"}));
}

TEST(NotificationCenterTest, ObserversMayRemoveAndPostFromInsideADelivery) {
    NotificationCenter center;
    int laterCalls = 0, nestedCalls = 0;
    // Declared before the first observer, which captures it by reference, and filled once the
    // second is registered. The removal therefore sees the real token by the time the post runs.
    NotificationCenter::Token later = 0;
    center.addObserver("N", [&](const Notification&) {
        center.removeObserver(later);  // removes the one after it, during this very post
        center.post("Nested");         // no lock is held while observers run
    });
    later = center.addObserver("N", [&](const Notification&) { ++laterCalls; });
    center.addObserver("Nested", [&](const Notification&) { ++nestedCalls; });
    center.post("N");
    EXPECT_EQ(laterCalls, 0);
    EXPECT_EQ(nestedCalls, 1);
}

TEST(NotificationCenterTest, QueueObserversRunOnTheirQueue) {
    NotificationCenter center;
    auto queue = DispatchQueue::serial("com.tovik.test.notifications");
    DispatchSemaphore done(0);
    std::atomic<bool> onQueue{false};
    center.addObserver("N", [&](const Notification&) {
        // Stored before the signal, so the value is already there when the waiting test thread
        // wakes and reads it.
        onQueue = queue->isCurrent();
        done.signal();
    }, nullptr, queue);
    center.post("N");
    // The wait is bounded, so a lost delivery shows up as a failed test instead of a hang.
    ASSERT_TRUE(done.wait(10));
    EXPECT_TRUE(onQueue);
}

TEST(ProcessInfoTest, PostsPowerStateChangesOnlyWhenTheModeChanges) {
    auto& info = ProcessInfo::processInfo();
    // Sets a known state before the observer exists, so a change made here is not counted. Of the
    // three later calls, the second repeats the current state and posts nothing, which leaves two.
    info.setLowPowerModeEnabled(false);
    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        NSProcessInfoPowerStateDidChangeNotification, [&](const Notification&) { ++posts; }, &info);
    info.setLowPowerModeEnabled(true);
    EXPECT_TRUE(info.isLowPowerModeEnabled());
    info.setLowPowerModeEnabled(true);
    info.setLowPowerModeEnabled(false);
    // The observer writes to a local counter and the default center outlives this test, so leaving
    // it registered would let later posts write to a dead variable.
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posts, 2);
    EXPECT_FALSE(info.isLowPowerModeEnabled());
}

}  // namespace
}  // namespace tovik::platform
