#pragma once
// The "feedbackConfig" section: the feedback form instances set up for the site. All four keys are
// required. A section that fails to map (a key missing, a value that does not convert, an instance
// that fails) logs "Error generating config model : ..." and is left out by the configuration
// document, which lists it as optional: the rest of the document stands, and no form can be opened.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/FeedbackInstancesConfigurationModel.h"
#include "core/config/ModelMapper.h"

namespace tovik {

class FeedbackConfigurationModel {
public:
    bool enabled = false;
    std::int64_t repeatDaysAfterDecline = 0;
    std::int64_t repeatDaysAfterSubmit = 0;
    std::optional<std::vector<std::shared_ptr<FeedbackInstancesConfigurationModel>>> instances;

    static const ModelSchema<FeedbackConfigurationModel>& schema();
    static bool propertyIsOptional(const std::string& propertyName);
    static std::shared_ptr<FeedbackConfigurationModel> initWithDictionary(const nlohmann::json& json,
                                                                          ModelMappingError* error = nullptr);
};

}  // namespace tovik
