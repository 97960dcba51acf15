/*
 * Holds the values of one form instance as plain members, filled by ModelMapper through the
 * schema.
 */
#pragma once
// One feedback form instance of the "feedbackConfig" section. Every key is optional.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/config/ModelMapper.h"

namespace tovik {

class FeedbackInstancesConfigurationModel {
public:
    // A number or flag left at its default looks the same as an explicit 0 or false; only the
    // optional strings show absence.
    std::int64_t daysSinceLaunch = 0;
    std::int64_t pageViews = 0;
    std::int64_t projectId = 0;
    std::optional<std::string> mid;
    std::optional<std::string> datauri;
    std::optional<std::string> posturi;
    bool targetingnativeios = false;
    bool disabled = false;

    static const ModelSchema<FeedbackInstancesConfigurationModel>& schema();
    static bool propertyIsOptional(const std::string& propertyName);
    // On failure the result is null, and error is filled if given.
    static std::shared_ptr<FeedbackInstancesConfigurationModel> initWithDictionary(const nlohmann::json& json,
                                                                                   ModelMappingError* error = nullptr);
};

}  // namespace tovik
