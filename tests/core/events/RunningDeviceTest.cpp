// What the events and the video quality choice read of the running device and network: the platform's
// current device (model from its hardware identifier, system, simulator or not), the current network
// type and the configuration in force, not texts fixed in the library.
#include <gtest/gtest.h>

#include "core/SDKConfigManager.h"
#include "core/config/ConfigurationModel.h"
#include "core/support/DeviceFacts.h"
#include "core/events/DeviceInformationEvent.h"
#include "core/events/SessionInternalPropertyEvent.h"
#include "platform/net/Reachability.h"
#include "platform/net/Telephony.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "support/ConfigurationDocuments.h"

namespace tovik {
namespace {

using nlohmann::json;

// Drives the platform's process-wide state (device, network, radio, main screen) and the current
// configuration, then checks what two events serialise and which video quality entry is chosen.
// Each case sets all of that state through the `use...` helpers before it builds an event or asks
// for the quality, because the results are read from the singletons and not passed in. The fixture
// clears the substitutes for device facts and environment before a test, and puts the shared state
// back afterwards so that it doesn't reach other tests.
class RunningDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With no provider and an empty environment in place, the values must come from the
        // platform objects set below; a substitute left by another test would hide them.
        DeviceFacts::setProvider(nullptr);
        SessionInternalPropertyEvent::setEnvironment({});
        platform::Reachability::shared().reset();
        platform::Reachability::shared().startMonitoring();
        // The width of 1024 is what the test expects back as `sw`. The scale of 2 doesn't enter
        // into it, otherwise the text would be 2048.
        platform::Screen::setMainScreen(std::make_shared<platform::Screen>(platform::Rect(0, 0, 1024, 1366), 2));
    }
    void TearDown() override {
        // These are singletons that outlive the fixture, so a simulated iPad or an LTE radio would
        // otherwise still be in force for the next test in the process.
        platform::Device::currentDevice().reset();
        platform::Reachability::shared().reset();
        platform::Telephony::setCurrentRadioAccessTechnology(std::nullopt);
        platform::Screen::resetMainScreen();
        SDKConfigManager::sharedInstance().setCurrentConfiguration(nullptr);
    }
    static void useDevice(const std::string& model, const std::string& hardware, const std::string& system,
                          const std::string& version, bool simulator) {
        auto& device = platform::Device::currentDevice();
        device.setModel(model);
        device.setHardwareIdentifier(hardware);
        device.setSystemName(system);
        device.setSystemVersion(version);
        device.setSimulator(simulator);
    }
    static void useNetwork(platform::ReachabilityStatus status, std::optional<std::string> radio) {
        platform::Reachability::shared().setSimulatedStatus(status);
        // The radio is written even when it is empty, so the LTE of the first case can't linger
        // into the Wi-Fi case.
        platform::Telephony::setCurrentRadioAccessTechnology(std::move(radio));
    }
    static void useConfiguration(std::optional<std::string> videoQuality) {
        // The three entries differ in their number (10, 20, 30), which comes back as `fps` and so
        // tells which entry was chosen.
        json replay = {{"videoQualityParams",
                        {{"name", "standard"},
                         {"params",
                          {{"default", json::array({testsupport::videoQualityEntry({"iphone"}, 10),
                                                    testsupport::videoQualityEntry({"ipad pro"}, 20),
                                                    testsupport::videoQualityEntry({"any"}, 30)})}}}}}};
        // Without a value the key is left out altogether, not set to null; the third case relies
        // on this and expects the letter M.
        if (videoQuality) replay["videoQuality"] = *videoQuality;
        auto model = ConfigurationModel::initWithDictionary(testsupport::configurationDocumentWith({{"replayConfig", replay}}));
        ASSERT_TRUE(model);
        SDKConfigManager::sharedInstance().setCurrentConfiguration(model);
    }
    static json deviceInformation() {
        // A new event is built and serialised on each call, so no values from an earlier case are
        // reused.
        return DeviceInformationEvent(0, "", 0).asJsonDictionary().at("d");
    }
    static json sessionInformation() {
        return SessionInternalPropertyEvent(0).asJsonDictionary().at("d").at("payload");
    }
};

TEST_F(RunningDeviceTest, EventsAndQualityChoiceFollowThePlatformsDeviceAndNetwork) {
    struct Case {
        const char* name;
        std::string model, hardware, system, version;
        bool simulator;
        platform::ReachabilityStatus reachability;
        std::optional<std::string> radio;
        std::optional<std::string> quality;
        json device;  // dt, dm, on, ov
        std::string network, letter;
        long fps;  // of the chosen video quality entry
    };
    // The device name and the entry's name need not be equal: "ipad pro simulator" gets the "ipad
    // pro" entry (20) and "iphone 11 pro" the "iphone" one (10), while "ipod touch" fits neither
    // and falls to "any" (30).
    const Case cases[] = {
        {"tablet on LTE, simulated", "iPad", "iPad13,4", "iPadOS", "16.1", true,
         platform::ReachabilityStatus::ReachableViaWWAN, platform::CTRadioAccessTechnologyLTE, "low",
         {{"dt", "Tablet"}, {"dm", "ipad pro simulator"}, {"on", "iPadOS"}, {"ov", "iPadOS 16.1"}}, "4g", "L", 20},
        {"phone on Wi-Fi", "iPhone", "iPhone12,3", "iOS", "15.4", false,
         platform::ReachabilityStatus::ReachableViaWiFi, std::nullopt, "High",
         {{"dt", "Smartphone"}, {"dm", "iphone 11 pro"}, {"on", "iOS"}, {"ov", "iOS 15.4"}}, "wifi", "H", 10},
        {"unknown hardware on WCDMA: the generic model", "iPod touch", "iPod99,9", "iOS", "14.0", false,
         platform::ReachabilityStatus::ReachableViaWWAN, platform::CTRadioAccessTechnologyWCDMA, std::nullopt,
         {{"dt", "Smartphone"}, {"dm", "ipod touch"}, {"on", "iOS"}, {"ov", "iOS 14.0"}}, "3g", "M", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useDevice(c.model, c.hardware, c.system, c.version, c.simulator);
        useNetwork(c.reachability, c.radio);
        useConfiguration(c.quality);
        const json d = deviceInformation();
        // Only the four listed keys are compared, so other fields may be added to the event
        // freely; a missing key makes `at` throw, which fails the test.
        for (const auto& [key, value] : c.device.items()) EXPECT_EQ(d.at(key), value) << key;
        EXPECT_EQ(d.at("sw"), "1024");
        const json payload = sessionInformation();
        EXPECT_EQ(payload.at("Network"), c.network);
        EXPECT_EQ(payload.at("Mp4 Quality"), c.letter);
        auto chosen = SDKConfigManager::sharedInstance().currentConfiguration()->replayConfig->defaultVideoQualityForCurrentDevice();
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->fps, c.fps);
    }
}

}  // namespace
}  // namespace tovik
