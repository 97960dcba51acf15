#pragma once
// What the device-information event reads of the device, gathered in one place so that the event
// does not depend on how the platform layer exposes the device.
#include <functional>
#include <optional>
#include <string>

namespace tovik {

struct DeviceFacts {
    std::optional<std::string> model;             // the device's model ("iPhone", "iPad")
    std::optional<std::string> modelDescription;  // short model description from the device-model lookup
    std::optional<std::string> systemName;
    std::optional<std::string> systemVersion;
    bool isSimulator = false;

    // The facts of the running device.
    static DeviceFacts current();
    // Tests (and hosts without a device layer) may answer for the device; nullptr restores the default.
    static void setProvider(std::function<DeviceFacts()> provider);
};

}  // namespace tovik
