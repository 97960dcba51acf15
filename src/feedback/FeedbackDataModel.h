#pragma once
// The root of a form document: the form and its metadata.
#include <memory>
#include <string>
#include <string_view>

#include "core/config/ModelMapper.h"
#include "feedback/FeedbackMetadataModel.h"
#include "feedback/FeedbackModel.h"

namespace tovik {

class FeedbackDataModel {
public:
    std::shared_ptr<FeedbackModel> fb;
    std::shared_ptr<FeedbackMetadataModel> meta;

    static const ModelSchema<FeedbackDataModel>& schema();
    // Every property is optional.
    static bool propertyIsOptional(const std::string& propertyName);
    static std::shared_ptr<FeedbackDataModel> initWithDictionary(const nlohmann::json& json,
                                                                 ModelMappingError* error = nullptr);
    // The decoded form text. Null when it does not parse, is not a JSON object, or does not map.
    static std::shared_ptr<FeedbackDataModel> initWithString(std::string_view text,
                                                             ModelMappingError* error = nullptr);
};

}  // namespace tovik
