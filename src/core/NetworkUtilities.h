#pragma once
#include <string>

namespace tovik {

class NetworkUtilities {
public:
    // "wifi" when the shared reachability monitor reports Wi-Fi; otherwise from the radio access
    // technology: LTE or eHRPD "4g", WCDMA, HSDPA or HSUPA "3g", anything else or none "2g".
    static std::string currentNetworkType();
};

}  // namespace tovik
