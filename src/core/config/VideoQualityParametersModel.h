#pragma once
// "videoQualityParams": a named set of video quality lists. Both keys are required.
#include <memory>
#include <optional>
#include <string>

#include "core/config/ModelMapper.h"
#include "core/config/VideoQualitySettingsModel.h"

namespace tovik {

class VideoQualityParametersModel {
public:
    std::optional<std::string> name;
    std::shared_ptr<VideoQualitySettingsModel> params;

    static const ModelSchema<VideoQualityParametersModel>& schema();
    static bool propertyIsOptional(const std::string& propertyName);
    static std::shared_ptr<VideoQualityParametersModel> initWithDictionary(const nlohmann::json& json,
                                                                           ModelMappingError* error = nullptr);
};

}  // namespace tovik
