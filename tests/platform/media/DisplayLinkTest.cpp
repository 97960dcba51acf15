/*
 * Checks how a display link ticks on the main run loop: at what rate, with what timestamps, and
 * when it stops. The fixture installs a ManualClock before a test, and the test then lets time
 * pass with runFor and compares the ticks it saw with what the period predicts. A link has to be
 * added to the loop before it ticks, and its first tick comes one period later.
 */
#include "platform/media/DisplayLink.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"

using namespace tovik::platform;

class DisplayLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main();
        clock_ = std::make_shared<ManualClock>();
        Clock::install(clock_);
    }
    void TearDown() override { Clock::install(nullptr); }
    std::shared_ptr<ManualClock> clock_;
};

TEST_F(DisplayLinkTest, TicksAtThePreferredRateWithTheirTimestamps) {
    struct Case {
        int preferred;
        int ticksPerSecond;
    } cases[] = {{10, 10}, {30, 30}, {0, 60}, {-5, 60}};
    for (const auto& c : cases) {
        std::vector<double> stamps;
        auto link = DisplayLink::create([&](DisplayLink& l) { stamps.push_back(l.timestamp()); });
        link->setPreferredFramesPerSecond(c.preferred);
        // The clock runs on from one case to the next, so stamps are measured from the uptime at
        // which this link is added.
        const double start = Clock::uptime();
        link->addToRunLoop(RunLoop::main(), RunLoopMode::Common);
        // Half a period of slack: at 10 a second the loop runs 1.05 s, taking in the tick at 1.0
        // but not the one at 1.1.
        RunLoop::main().runFor(1.0 + 0.5 / c.ticksPerSecond);
        // The loop keeps an added link alive, so without this it would still tick in the next
        // case, after stamps is gone.
        link->invalidate();
        ASSERT_EQ(static_cast<int>(stamps.size()), c.ticksPerSecond) << "preferred " << c.preferred;
        for (size_t i = 0; i < stamps.size(); ++i)
            EXPECT_NEAR(stamps[i], start + (i + 1.0) / c.ticksPerSecond, 1e-9) << "preferred " << c.preferred;
    }
}

TEST_F(DisplayLinkTest, RemovedPausedOrInvalidatedLinksDoNotTick) {
    int ticks = 0;
    auto link = DisplayLink::create([&](DisplayLink&) { ++ticks; });
    link->setPreferredFramesPerSecond(10);
    link->addToRunLoop(RunLoop::main(), RunLoopMode::Common);
    RunLoop::main().runFor(0.35);
    EXPECT_EQ(ticks, 3);

    link->setPaused(true);
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(ticks, 3);
    link->setPaused(false);

    link->removeFromRunLoop(RunLoop::main(), RunLoopMode::Common);
    EXPECT_FALSE(link->isScheduled());
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(ticks, 3);

    link->addToRunLoop(RunLoop::main(), RunLoopMode::Common);
    // Timing starts afresh at the addition: ticks at 0.1 and 0.2 s raise the count from 3 to 5.
    RunLoop::main().runFor(0.25);
    EXPECT_EQ(ticks, 5);

    link->invalidate();
    link->addToRunLoop(RunLoop::main(), RunLoopMode::Common);
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(ticks, 5);
}

TEST_F(DisplayLinkTest, ACallbackMayRemoveItsOwnLinkAndTheLoopThenLetsGoOfIt) {
    int ticks = 0;
    std::weak_ptr<DisplayLink> weak;
    {
        // The callback reaches the link through its parameter. Capturing the shared pointer would
        // make the link own itself, and weak would not expire.
        auto link = DisplayLink::create([&](DisplayLink& l) {
            ++ticks;
            l.removeFromRunLoop(RunLoop::main(), RunLoopMode::Default);
        });
        link->addToRunLoop(RunLoop::main(), RunLoopMode::Default);
        weak = link;
    }
    EXPECT_FALSE(weak.expired()) << "the loop keeps an added link alive";
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(weak.expired());
}
