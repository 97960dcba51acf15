/*
 * Checks that the helper's registry of background tasks and the application's list of open tasks
 * stay in step: a start adds to both, while an end or an expiration removes the same task from
 * both. The application object is shared by the process and is reset before each test, whereas the
 * helper is new each time. The last test covers the debug settings, the gesture setup and the
 * touch image of the console visualizer.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/BackgroundTasksHelper.h"
#include "core/ConsoleVisualizer.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

using namespace tovik;
using namespace tovik::platform;

namespace {
class BackgroundTasksHelperTest : public ::testing::Test {
protected:
    void SetUp() override { Application::shared().resetForTesting(); }
    BackgroundTasksHelper helper;  // a fresh registry per test
};
}  // namespace

TEST_F(BackgroundTasksHelperTest, NamesCountRegisteredTasksAndNeverCollide) {
    std::string a = helper.startBackgroundTask();
    std::string b = helper.startBackgroundTask();
    EXPECT_EQ(a, "com.background.process.task.0");
    EXPECT_EQ(b, "com.background.process.task.1");
    EXPECT_EQ(Application::shared().openBackgroundTasks().size(), 2u);

    helper.endBackgroundTask(a);
    // One task registered: the count gives 1, which task b still holds; the new task takes the next
    // free number instead of overwriting b's identifier.
    std::string c = helper.startBackgroundTask();
    EXPECT_EQ(c, "com.background.process.task.2");
    helper.endBackgroundTask(b);
    EXPECT_TRUE(helper.isRegistered(c));
    EXPECT_EQ(Application::shared().openBackgroundTasks().size(), 1u) << "b's own task was ended";
    helper.endBackgroundTask("com.background.process.task.99");  // unknown: nothing happens
    EXPECT_EQ(helper.registeredTaskCount(), 1u);
    helper.endBackgroundTask(c);
    EXPECT_TRUE(Application::shared().openBackgroundTasks().empty());
}

TEST_F(BackgroundTasksHelperTest, AnExpiringTaskEndsAndForgetsItsOwnEntryOnly) {
    auto clock = std::make_shared<ManualClock>();
    Clock::install(clock);
    Application::shared().setBackgroundTimeAllowance(30);
    std::string early = helper.startBackgroundTask();
    Application::shared().enterBackground();
    // Running the loop moves the manual clock too. 10 of the 30 seconds are used up, which leaves
    // the 20 checked below.
    RunLoop::main().runFor(10);
    std::string late = helper.startBackgroundTask();  // opened while in the background
    EXPECT_NEAR(Application::shared().backgroundTimeRemaining(), 20, 1e-6);
    helper.endBackgroundTask(early);
    // One task is registered, under number 1, so the count gives a number in use and this task
    // becomes number 2.
    std::string third = helper.startBackgroundTask();
    // 10 + 25 = 35 seconds in the background exceed the allowance of 30.
    RunLoop::main().runFor(25);  // the allowance runs out: every open task expires
    EXPECT_FALSE(helper.isRegistered(late));
    EXPECT_FALSE(helper.isRegistered(third));
    EXPECT_TRUE(Application::shared().openBackgroundTasks().empty());
    Application::shared().enterForeground();
    Clock::install(nullptr);
}

TEST_F(BackgroundTasksHelperTest, ExpirationOfOneTaskLeavesTheOthersRunning) {
    std::string a = helper.startBackgroundTask();
    std::string b = helper.startBackgroundTask();
    auto open = Application::shared().openBackgroundTasks();
    ASSERT_EQ(open.size(), 2u);
    BackgroundTaskIdentifier idOfB = 0;
    // The application lists open tasks by its own identifiers, so the one of b has to be found
    // through its name.
    for (auto& [id, name] : open)
        if (name == b) idOfB = id;
    // Only b runs out of time: b ends and is forgotten, a (the lowest-numbered) keeps running.
    Application::shared().expireBackgroundTask(idOfB);
    EXPECT_FALSE(helper.isRegistered(b));
    EXPECT_TRUE(helper.isRegistered(a));
    auto left = Application::shared().openBackgroundTasks();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.begin()->second, a);
    helper.endBackgroundTask(a);
    EXPECT_TRUE(Application::shared().openBackgroundTasks().empty());
}

TEST_F(BackgroundTasksHelperTest, RegistryIsSafeAcrossThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Four threads run 200 pairs each, 800 in all. If two live tasks got the same name,
            // one entry would be overwritten and its application task left open, which the checks
            // after the joins would show.
            for (int i = 0; i < 200; ++i) helper.endBackgroundTask(helper.startBackgroundTask());
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(helper.registeredTaskCount(), 0u);
    EXPECT_TRUE(Application::shared().openBackgroundTasks().empty());
}

TEST(ConsoleVisualizerTest, DebugSettingsAndTouchImage) {
    Application::shared().resetForTesting();
    ConsoleVisualizer v;
    EXPECT_FALSE(v.getConfiguration()->showsLog());
    v.setShowLog(true);
    EXPECT_TRUE(v.getConfiguration()->showsLog());
    v.addGestures();
    EXPECT_FALSE(v.gestureAdded()) << "no key window yet";
    auto w = std::make_shared<Window>();
    w->makeKeyAndVisible();
    // A call without a key window is not remembered as done, so adding the gestures can be tried
    // again once there is one.
    v.addGestures();
    EXPECT_TRUE(v.gestureAdded());

    auto image = v.getConfiguration()->touchPointsImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{60, 60}));
    EXPECT_EQ(image->renderingMode(), ImageRenderingMode::AlwaysTemplate);
    // The centre is taken from the pixel size and not from the 60 points of size(), as the two
    // differ with the image scale.
    auto centre = image->pixelAt(image->pixelWidth() / 2, image->pixelHeight() / 2);
    EXPECT_NEAR(centre.a, 204, 1);            // alpha 0.8
    // Colour channels are stored multiplied by alpha, so a blue of 219 reads as 219 * 0.8 = 175.2;
    // the tolerance of 2 covers rounding.
    EXPECT_NEAR(centre.b, 219 * 0.8, 2);      // premultiplied blue
    EXPECT_EQ(image->pixelAt(0, 0).a, 0) << "transparent corners";
}
