#pragma once
// The "info" part of a form's metadata; read by no operation.
#include <memory>
#include <optional>
#include <string>

#include "core/config/ModelMapper.h"

namespace tovik {

class FeedbackMetadataInfoModel {
public:
    std::optional<std::string> name;
    std::optional<std::string> langcode;
    std::optional<std::string> logo1graphic;
    std::optional<std::string> surveytitle;
    std::optional<std::string> prologuetext;
    std::optional<std::string> epiloguetext;

    static const ModelSchema<FeedbackMetadataInfoModel>& schema();
    // Every property is optional.
    static bool propertyIsOptional(const std::string& propertyName);
    static std::shared_ptr<FeedbackMetadataInfoModel> initWithDictionary(const nlohmann::json& json,
                                                                         ModelMappingError* error = nullptr);
};

}  // namespace tovik
