#pragma once
// The device's network interfaces and their IPv4 addresses (getifaddrs), for the event marker's
// "deviceIP". Tests and the demo may replace the list (the stand-in device has no "en0").
#include "TovikSDK/TovikExport.h"
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovik::platform {

class TOVIK_EXPORT NetworkInterfaces {
public:
    // (interface name, dotted IPv4 address) in the order the system lists them.
    static std::vector<std::pair<std::string, std::string>> ipv4Addresses();
    // Replaces the system's list (none: the system's again). Thread-safe.
    TOVIK_INTREE_ONLY static void setAddressesForTesting(
        std::optional<std::vector<std::pair<std::string, std::string>>> addresses);
};

}  // namespace tovik::platform
