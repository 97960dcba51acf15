#pragma once
// The platform's telephony network information: the radio access technology of the cellular
// connection, or none (no cellular radio, airplane mode). Settable by tests and the demo; every
// Telephony object reads the same process-wide value. Thread-safe.
#include "TovikSDK/TovikExport.h"
#include <optional>
#include <string>

namespace tovik::platform {

inline constexpr const char* CTRadioAccessTechnologyGPRS = "CTRadioAccessTechnologyGPRS";
inline constexpr const char* CTRadioAccessTechnologyEdge = "CTRadioAccessTechnologyEdge";
inline constexpr const char* CTRadioAccessTechnologyWCDMA = "CTRadioAccessTechnologyWCDMA";
inline constexpr const char* CTRadioAccessTechnologyHSDPA = "CTRadioAccessTechnologyHSDPA";
inline constexpr const char* CTRadioAccessTechnologyHSUPA = "CTRadioAccessTechnologyHSUPA";
inline constexpr const char* CTRadioAccessTechnologyCDMA1x = "CTRadioAccessTechnologyCDMA1x";
inline constexpr const char* CTRadioAccessTechnologyCDMAEVDORev0 = "CTRadioAccessTechnologyCDMAEVDORev0";
inline constexpr const char* CTRadioAccessTechnologyCDMAEVDORevA = "CTRadioAccessTechnologyCDMAEVDORevA";
inline constexpr const char* CTRadioAccessTechnologyCDMAEVDORevB = "CTRadioAccessTechnologyCDMAEVDORevB";
inline constexpr const char* CTRadioAccessTechnologyeHRPD = "CTRadioAccessTechnologyeHRPD";
inline constexpr const char* CTRadioAccessTechnologyLTE = "CTRadioAccessTechnologyLTE";
inline constexpr const char* CTRadioAccessTechnologyNRNSA = "CTRadioAccessTechnologyNRNSA";
inline constexpr const char* CTRadioAccessTechnologyNR = "CTRadioAccessTechnologyNR";

class TOVIK_EXPORT Telephony {
public:
    Telephony() = default;
    std::optional<std::string> currentRadioAccessTechnology() const;

    // The simulated radio (none by default).
    static void setCurrentRadioAccessTechnology(std::optional<std::string> technology);
};

}  // namespace tovik::platform
