#pragma once
// Process information: the device's low-power mode (settable by the host, a test or the demo). A
// change posts NSProcessInfoPowerStateDidChangeNotification on the default centre, on the thread that
// made the change, with the process info as its object.
#include "TovikSDK/TovikExport.h"
#include <atomic>

namespace tovik::platform {

class TOVIK_EXPORT ProcessInfo {
public:
    static ProcessInfo& processInfo();

    bool isLowPowerModeEnabled() const { return lowPowerMode_.load(); }
    // Posts only when the value changes.
    void setLowPowerModeEnabled(bool enabled);

private:
    ProcessInfo() = default;
    std::atomic<bool> lowPowerMode_{false};
};

}  // namespace tovik::platform
