#include "core/NetworkUtilities.h"

#include <gtest/gtest.h>

#include "platform/net/Reachability.h"
#include "platform/net/Telephony.h"

namespace tovik {
namespace {

using platform::ReachabilityStatus;

class NetworkTypeTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::Reachability::shared().reset();
        platform::Telephony::setCurrentRadioAccessTechnology(std::nullopt);
    }
};

TEST_F(NetworkTypeTest, WifiWinsThenTheRadioTechnologyDecides) {
    struct Case {
        ReachabilityStatus network;
        std::optional<std::string> radio;
        const char* type;
    } cases[] = {
        {ReachabilityStatus::ReachableViaWiFi, platform::CTRadioAccessTechnologyLTE, "wifi"},
        {ReachabilityStatus::ReachableViaWiFi, std::nullopt, "wifi"},
        {ReachabilityStatus::ReachableViaWWAN, platform::CTRadioAccessTechnologyLTE, "4g"},
        {ReachabilityStatus::ReachableViaWWAN, platform::CTRadioAccessTechnologyeHRPD, "4g"},
        {ReachabilityStatus::ReachableViaWWAN, platform::CTRadioAccessTechnologyWCDMA, "3g"},
        {ReachabilityStatus::ReachableViaWWAN, platform::CTRadioAccessTechnologyHSDPA, "3g"},
        {ReachabilityStatus::ReachableViaWWAN, platform::CTRadioAccessTechnologyHSUPA, "3g"},
        {ReachabilityStatus::ReachableViaWWAN, platform::CTRadioAccessTechnologyEdge, "2g"},
        {ReachabilityStatus::ReachableViaWWAN, platform::CTRadioAccessTechnologyGPRS, "2g"},
        {ReachabilityStatus::ReachableViaWWAN, platform::CTRadioAccessTechnologyCDMA1x, "2g"},
        {ReachabilityStatus::ReachableViaWWAN, std::string("something new"), "2g"},
        {ReachabilityStatus::NotReachable, std::nullopt, "2g"},  // airplane mode
    };
    platform::Reachability::shared().startMonitoring();
    for (const auto& c : cases) {
        platform::Reachability::shared().setSimulatedStatus(c.network);
        platform::Telephony::setCurrentRadioAccessTechnology(c.radio);
        EXPECT_EQ(NetworkUtilities::currentNetworkType(), c.type) << c.radio.value_or("(none)");
    }
}

TEST_F(NetworkTypeTest, ReachabilityReportsNothingUntilMonitoringStarts) {
    auto& reachability = platform::Reachability::shared();
    std::vector<ReachabilityStatus> seen;
    reachability.setReachabilityStatusChangeBlock([&](ReachabilityStatus s) { seen.push_back(s); });
    EXPECT_FALSE(reachability.isReachable());
    EXPECT_EQ(NetworkUtilities::currentNetworkType(), "2g");

    reachability.startMonitoring();
    EXPECT_TRUE(reachability.isReachableViaWiFi());
    reachability.setSimulatedStatus(ReachabilityStatus::ReachableViaWWAN);
    EXPECT_TRUE(reachability.isReachable());
    EXPECT_TRUE(reachability.isReachableViaWWAN());
    reachability.setSimulatedStatus(ReachabilityStatus::ReachableViaWWAN);  // no change, no call
    reachability.setSimulatedStatus(ReachabilityStatus::NotReachable);
    EXPECT_FALSE(reachability.isReachable());
    EXPECT_EQ(seen, (std::vector<ReachabilityStatus>{ReachabilityStatus::ReachableViaWiFi,
                                                     ReachabilityStatus::ReachableViaWWAN,
                                                     ReachabilityStatus::NotReachable}));
}

}  // namespace
}  // namespace tovik
