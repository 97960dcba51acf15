#pragma once
// A form's metadata: the texts of its chrome. The JSON key "ext-info" fills `ext_info`.
#include <memory>
#include <string>

#include "core/config/ModelMapper.h"
#include "feedback/FeedbackMetadataExtraInfoModel.h"
#include "feedback/FeedbackMetadataInfoModel.h"

namespace tovik {

class FeedbackMetadataModel {
public:
    std::shared_ptr<FeedbackMetadataInfoModel> info;
    std::shared_ptr<FeedbackMetadataExtraInfoModel> ext_info;  // "ext-info"

    static const ModelSchema<FeedbackMetadataModel>& schema();
    // Every property is optional.
    static bool propertyIsOptional(const std::string& propertyName);
    static std::shared_ptr<FeedbackMetadataModel> initWithDictionary(const nlohmann::json& json,
                                                                     ModelMappingError* error = nullptr);
};

}  // namespace tovik
