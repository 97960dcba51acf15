// The gates and choices that read the running device and network: the capture gate with the OS
// version, the video quality for this device, and the upload network rule.
#include <gtest/gtest.h>

#include "core/config/ConfigDocuments.h"
#include "core/config/ConfigurationModel.h"
#include "core/config/LogCapture.h"
#include "core/support/DeviceFacts.h"
#include "platform/net/Reachability.h"
#include "platform/net/Telephony.h"

namespace tovik {
namespace {

using nlohmann::json;

// Runs decisions that depend on the current device or network against values chosen by the test.
// One helper replaces the process-wide device facts; the network test instead sets the shared
// reachability status and radio technology directly. The models read these at call time, so a test
// can change the device between two calls on the same model and see the answer change. Teardown
// clears all three overrides, or they would leak into later tests in the process.
class CurrentDevice : public ::testing::Test {
protected:
    void TearDown() override {
        DeviceFacts::setProvider(nullptr);
        platform::Reachability::shared().reset();
        platform::Telephony::setCurrentRadioAccessTechnology(std::nullopt);
    }
    static void runOn(std::optional<std::string> model, std::optional<std::string> description,
                      std::string systemVersion) {
        // The lambda captures by value because it outlives this call: the provider runs later,
        // when a model asks for the device.
        DeviceFacts::setProvider([=] {
            DeviceFacts facts;
            facts.model = model;
            facts.modelDescription = description;
            facts.systemName = "iOS";
            facts.systemVersion = systemVersion;
            return facts;
        });
    }
};

TEST_F(CurrentDevice, CaptureGateFollowsTheDevicesSystemVersion) {
    auto m = ConfigurationModel::initWithDictionary(testsupport::validConfigurationDocument());
    ASSERT_TRUE(m);
    // The maximum is inclusive: 13.3 is refused and 13.2.9 itself passes.
    m->baseConfig->platformVersionMax = "13.2.9";
    m->setSampling();
    testsupport::LogCapture log;
    runOn("iPhone", std::nullopt, "13.3");
    EXPECT_FALSE(m->canStartUBA());
    EXPECT_FALSE(m->isBaseConfigurationEnabled());
    runOn("iPhone", std::nullopt, "13.2.9");
    EXPECT_TRUE(m->canStartUBA());
    // Two gates refused on 13.3, yet the message is expected once, so a second line from either
    // gate would fail here.
    EXPECT_EQ(log.count("Tovik is not available for iOS version 13.3."), 1u);
}

TEST_F(CurrentDevice, VideoQualityUsesTheLookupNameElseTheGenericModel) {
    json doc = testsupport::validConfigurationDocument();
    doc["replayConfig"]["videoQualityParams"]["params"] = {
        {"ios_12", json::array({testsupport::videoQualityEntry({"ipad"}, 1),
                                testsupport::videoQualityEntry({"iphone 11 pro"}, 2)})},
        {"default", json::array({testsupport::videoQualityEntry({"iphone"}, 3)})}};
    auto m = ConfigurationModel::initWithDictionary(doc);
    ASSERT_TRUE(m);
    struct Row {
        std::optional<std::string> model;
        std::optional<std::string> description;
        const char* version;
        long fps;
    };
    // The version picks the list, then the name picks the entry. On 12.4 "iPhone 11 Pro" matches
    // its own entry (2), while an absent or empty description falls back to the model "iPad" (1).
    // 16.1 has no list of its own and uses "default" (3). With no names at all, 12.0 also ends at
    // 3, although an "ios_12" list exists.
    for (const Row& r : {Row{"iPhone", "iPhone 11 Pro", "12.4", 2}, Row{"iPad", std::nullopt, "12.4", 1},
                         Row{"iPad", "", "12.4", 1}, Row{"iPhone", "iPhone 11 Pro", "16.1", 3},
                         Row{std::nullopt, std::nullopt, "12.0", 3}}) {
        runOn(r.model, r.description, r.version);
        auto chosen = m->replayConfig->defaultVideoQualityForCurrentDevice();
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->fps, r.fps) << r.model.value_or("-") << " / " << r.description.value_or("-");
        EXPECT_TRUE(m->replayConfig->currentIOSVideoQualityConfig().has_value());
    }
}

TEST_F(CurrentDevice, UploadNetworkRuleReadsTheCurrentNetwork) {
    ReplayConfigurationModel replay;
    replay.replayUploadConfig = "Cellular";
    auto& reachability = platform::Reachability::shared();
    reachability.setSimulatedStatus(platform::ReachabilityStatus::ReachableViaWiFi);
    EXPECT_TRUE(replay.canUploadSessionsInCurrentNetwork());
    reachability.setSimulatedStatus(platform::ReachabilityStatus::ReachableViaWWAN);
    // On a cellular connection the radio technology is set as well, so both inputs are defined
    // before the rule is asked.
    platform::Telephony::setCurrentRadioAccessTechnology(platform::CTRadioAccessTechnologyLTE);
    EXPECT_TRUE(replay.canUploadSessionsInCurrentNetwork());
    replay.replayUploadConfig = "wifi";
    EXPECT_FALSE(replay.canUploadSessionsInCurrentNetwork());
}

}  // namespace
}  // namespace tovik
