#pragma once
// The "baseConfig" section of the configuration document: where to send events and videos, who and
// which OS versions are recorded, background idle time and storage policy. Every key is optional.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/ModelMapper.h"

namespace tovik {

class BaseConfigurationModel {
public:
    bool enabled = false;
    std::optional<std::string> eventTrackingUri;
    std::optional<std::string> identifyUri;
    std::optional<std::string> replayUploadUri;
    std::int64_t minVersion = 0;
    std::int64_t sampling = 0;
    std::int64_t maxVersion = 0;
    std::int64_t samplingMax = 0;
    std::int64_t maxBackgroundTime = 0;  // seconds
    std::optional<std::string> storagePolicy;  // "keep-new" or "keep-old"
    float maxStorageAllowance = 0.0f;  // megabytes
    std::optional<std::string> deviceBrowserAddress;
    std::optional<std::string> deviceBrowserPort;
    bool onlyEnableToAuthorizedUsers = false;
    std::optional<std::vector<std::string>> platformVersionBlacklist;
    std::optional<std::string> platformVersionMin;
    std::optional<std::string> platformVersionMax;

    static const ModelSchema<BaseConfigurationModel>& schema();
    static bool propertyIsOptional(const std::string& propertyName);
    // Null when the value does not map (the failure is logged).
    static std::shared_ptr<BaseConfigurationModel> initWithDictionary(const nlohmann::json& json,
                                                                      ModelMappingError* error = nullptr);
};

}  // namespace tovik
