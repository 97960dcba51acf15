#pragma once
// The two settings that stand in for the device's network:
//  - a host override table, like a hosts file: "host:port" -> "address:port" (e.g.
//    "config.tovik.com:443" -> "127.0.0.1:41234"). The connection goes to the target while SNI, the
//    Host header and the certificate's host-name check keep the real name.
//  - an extra trust anchor file (PEM, one or more certificates) trusted in addition to the system
//    roots, standing in for certificates installed in the system trust store.
// Library code never reads these; only the HTTP client, the WebSocket client, tests and the demo do.
// Thread-safe.
#include "TovikSDK/TovikExport.h"
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tovik::platform {

class TOVIK_EXPORT NetworkSettings {
public:
    static NetworkSettings& shared();

    void setHostOverride(const std::string& hostAndPort, const std::string& target);
    void removeHostOverride(const std::string& hostAndPort);
    void removeAllHostOverrides();
    std::map<std::string, std::string> hostOverrides() const;
    // The target for host:port ("address:port"), when one is set. Host names compare case-insensitively.
    std::optional<std::string> overrideFor(const std::string& host, int port) const;

    void setExtraTrustAnchorFile(std::optional<std::filesystem::path> pemFile);
    std::optional<std::filesystem::path> extraTrustAnchorFile() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> overrides_;
    std::optional<std::filesystem::path> anchor_;
};

}  // namespace tovik::platform
