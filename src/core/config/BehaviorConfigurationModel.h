#pragma once
// The "behaviorConfig" section: whether events are recorded and how often they are uploaded. All
// three keys are required.
#include <cstdint>
#include <memory>
#include <string>

#include "core/config/ModelMapper.h"

namespace tovik {

class BehaviorConfigurationModel {
public:
    bool enabled = false;
    std::int64_t eventBufferLimit = 0;
    std::int64_t eventUploadInterval = 0;  // seconds

    static const ModelSchema<BehaviorConfigurationModel>& schema();
    static bool propertyIsOptional(const std::string& propertyName);
    static std::shared_ptr<BehaviorConfigurationModel> initWithDictionary(const nlohmann::json& json,
                                                                          ModelMappingError* error = nullptr);
};

}  // namespace tovik
