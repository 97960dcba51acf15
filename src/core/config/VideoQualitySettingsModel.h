#pragma once
// The video quality lists by OS version ("params" of "videoQualityParams"). Every key is optional;
// the JSON key "default" fills `default_configuration`. A list with a failing element fails this
// model all the same.
#include <memory>
#include <optional>
#include <string>

#include "core/config/ModelMapper.h"
#include "core/config/VideoQualityModel.h"

namespace tovik {

class VideoQualitySettingsModel {
public:
    std::optional<VideoQualityList> default_configuration;
    std::optional<VideoQualityList> ios_10;
    std::optional<VideoQualityList> ios_11;
    std::optional<VideoQualityList> ios_12;
    std::optional<VideoQualityList> ios_13;

    // JSON key -> property name, for the keys that differ.
    static const std::map<std::string, std::string>& keyMapper();

    static const ModelSchema<VideoQualitySettingsModel>& schema();
    static bool propertyIsOptional(const std::string& propertyName);
    static std::shared_ptr<VideoQualitySettingsModel> initWithDictionary(const nlohmann::json& json,
                                                                         ModelMappingError* error = nullptr);
};

}  // namespace tovik
