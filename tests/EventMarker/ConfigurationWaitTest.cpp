// start() before the first configuration waits for it in 2 s steps on the main queue (manual clock);
// a stop or a newer start during the wait makes the pending retry do nothing.
#include <gtest/gtest.h>

#include "EventMarker/Connection/EventMarkerConnectionManager.h"
#include "EventMarkerTestSupport.h"
#include "platform/dispatch/ManualClockFixture.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace tovik::eventmarkertest {
namespace {

using platform::RunLoop;

class ConfigurationWaitTest : public platform::testing::ManualClockTest {
protected:
    void SetUp() override {
        ManualClockTest::SetUp();
        RunLoop::main().adoptCurrentThreadAsMain();
        platform::Application::shared().resetForTesting();
        manager().resetForTesting();
        auto& config = SDKConfigManager::sharedInstance();
        config.setSiteId(kSiteId);
        config.setAuthToken(kAccessToken);
        config.setCurrentConfiguration(nullptr);
        // Behind the portal's name a listener that never answers: a connection that opens stays
        // connecting (it neither fails nor opens while the test looks).
        listener_.open(boost::asio::ip::tcp::v4());
        listener_.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
        listener_.listen();
        platform::NetworkSettings::shared().setHostOverride(
            "portal.tovik.com:8443", "127.0.0.1:" + std::to_string(listener_.local_endpoint().port()));
    }
    void TearDown() override {
        manager().resetForTesting();
        platform::NetworkSettings::shared().removeHostOverride("portal.tovik.com:8443");
        auto& config = SDKConfigManager::sharedInstance();
        config.setCurrentConfiguration(nullptr);
        config.setSiteId(std::nullopt);
        config.setAuthToken(std::nullopt);
        RunLoop::main().drain();
        ManualClockTest::TearDown();
    }
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor listener_{io_};
    static EventMarkerConnectionManager& manager() { return EventMarkerConnectionManager::sharedInstance(); }
    void advance(double seconds) {
        clock->advance(seconds);
        RunLoop::main().drain();
    }
};

TEST_F(ConfigurationWaitTest, ConnectsWithinTwoSecondsAfterTheConfigurationArrives) {
    manager().start();
    EXPECT_FALSE(manager().isRunning());
    advance(2.0);
    advance(2.0);
    EXPECT_FALSE(manager().isRunning()) << "still waiting, silently";
    advance(1.0);
    SDKConfigManager::sharedInstance().setCurrentConfiguration(portalConfiguration());
    advance(0.9);
    EXPECT_FALSE(manager().isRunning());
    advance(0.1);  // the retry due 6 s after start, 1 s after the configuration came
    EXPECT_TRUE(manager().isRunning());
}

TEST_F(ConfigurationWaitTest, StopOrANewerStartDuringTheWaitLeavesNoStrayRetry) {
    struct Case {
        const char* name;
        bool restart;  // a newer start instead of stop
    };
    for (const Case c : {Case{"stop", false}, Case{"newer_start", true}}) {
        SCOPED_TRACE(c.name);
        manager().resetForTesting();
        SDKConfigManager::sharedInstance().setCurrentConfiguration(nullptr);
        manager().start();
        advance(1.0);
        if (c.restart)
            manager().start();  // its own retry is due 2 s from now
        else
            manager().stop();
        SDKConfigManager::sharedInstance().setCurrentConfiguration(portalConfiguration());
        advance(1.5);
        EXPECT_FALSE(manager().isRunning()) << "the earlier start's retry did nothing";
        advance(1.0);
        EXPECT_EQ(manager().isRunning(), c.restart);
        if (!c.restart) {
            advance(10.0);
            EXPECT_FALSE(manager().isRunning()) << "stop ended the wait for good";
        }
    }
}

}  // namespace
}  // namespace tovik::eventmarkertest
