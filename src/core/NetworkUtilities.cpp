/*
 * Turns the current connection into a short label, asking about Wi-Fi first and about the cellular
 * radio only if that fails. With neither present the answer is still "2g", so the label is no
 * proof of a connection.
 */
#include "core/NetworkUtilities.h"

#include "platform/net/Reachability.h"
#include "platform/net/Telephony.h"

namespace tovik {

std::string NetworkUtilities::currentNetworkType() {
    if (platform::Reachability::shared().isReachableViaWiFi()) return "wifi";
    const auto radio = platform::Telephony().currentRadioAccessTechnology();
    if (!radio) return "2g";
    if (*radio == platform::CTRadioAccessTechnologyLTE || *radio == platform::CTRadioAccessTechnologyeHRPD) return "4g";
    if (*radio == platform::CTRadioAccessTechnologyWCDMA || *radio == platform::CTRadioAccessTechnologyHSDPA ||
        *radio == platform::CTRadioAccessTechnologyHSUPA)
        return "3g";
    return "2g";
}

}  // namespace tovik
