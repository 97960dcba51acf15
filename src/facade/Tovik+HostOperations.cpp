// Host-facing operations of the facade.
#include "TovikSDK/Tovik.h"

namespace tovik {

std::optional<std::string> Tovik::overrideAppVersion() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return overrideAppVersionConfig_;
}

std::optional<std::string> Tovik::overrideBuildType() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return overrideBuildTypeConfig_;
}

void Tovik::overrideAppVersionConfiguration(const std::string& appVersion) {
    auto& facade = mainInstance();
    std::lock_guard<std::mutex> lock(facade.mutex_);
    facade.overrideAppVersionConfig_ = appVersion;
}

void Tovik::overrideBuildTypeConfiguration(const std::string& buildType) {
    auto& facade = mainInstance();
    std::lock_guard<std::mutex> lock(facade.mutex_);
    facade.overrideBuildTypeConfig_ = buildType;
}

void Tovik::postLogToDebugDelegate(const std::string& line) {
    // Hook for the debug delegate: each line of the OS-log destination arrives here, on the thread
    // that logged it. The delegate itself comes with the host-facing operations.
}

}  // namespace tovik
