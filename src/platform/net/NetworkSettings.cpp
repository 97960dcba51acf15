/*
 * Holds the network settings behind one mutex. Getters return copies, so a caller can keep using a
 * result while another thread changes the settings. Keys are lowercased on both storing and
 * lookup, which is what makes host names compare without regard to case.
 */
#include "platform/net/NetworkSettings.h"

#include <algorithm>
#include <cctype>

namespace tovik::platform {

namespace {
std::string lowered(std::string text) {
    // tolower needs a non-negative value, hence the unsigned char parameter.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
}  // namespace

NetworkSettings& NetworkSettings::shared() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static NetworkSettings* settings = new NetworkSettings();
    return *settings;
}

void NetworkSettings::setHostOverride(const std::string& hostAndPort, const std::string& target) {
    std::lock_guard lock(mutex_);
    overrides_[lowered(hostAndPort)] = target;
}

void NetworkSettings::removeHostOverride(const std::string& hostAndPort) {
    std::lock_guard lock(mutex_);
    overrides_.erase(lowered(hostAndPort));
}

void NetworkSettings::removeAllHostOverrides() {
    std::lock_guard lock(mutex_);
    overrides_.clear();
}

std::map<std::string, std::string> NetworkSettings::hostOverrides() const {
    std::lock_guard lock(mutex_);
    return overrides_;
}

std::optional<std::string> NetworkSettings::overrideFor(const std::string& host, int port) const {
    std::lock_guard lock(mutex_);
    // Host "Config.Tovik.com" with port 443 looks up "config.tovik.com:443", so an override stored
    // without its port is never found.
    auto it = overrides_.find(lowered(host) + ":" + std::to_string(port));
    if (it == overrides_.end()) return std::nullopt;
    return it->second;
}

void NetworkSettings::setExtraTrustAnchorFile(std::optional<std::filesystem::path> pemFile) {
    std::lock_guard lock(mutex_);
    anchor_ = std::move(pemFile);
}

std::optional<std::filesystem::path> NetworkSettings::extraTrustAnchorFile() const {
    std::lock_guard lock(mutex_);
    return anchor_;
}

}  // namespace tovik::platform
