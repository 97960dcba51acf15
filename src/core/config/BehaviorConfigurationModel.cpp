/*
 * Maps the section through a schema table in which each property is required, so a successful
 * result holds values that came from the document, not defaults.
 */
#include "core/config/BehaviorConfigurationModel.h"

namespace tovik {

const ModelSchema<BehaviorConfigurationModel>& BehaviorConfigurationModel::schema() {
    using M = BehaviorConfigurationModel;
    using S = ModelSchema<M>;
    static const S s = [] {
        S schema;
        // A null value counts as missing. With only "enabled" present, the error lists
        // "eventBufferLimit, eventUploadInterval" in one go.
        schema.property("enabled", &M::enabled, S::Required)
            .property("eventBufferLimit", &M::eventBufferLimit, S::Required)
            .property("eventUploadInterval", &M::eventUploadInterval, S::Required);
        return schema;
    }();
    return s;
}

bool BehaviorConfigurationModel::propertyIsOptional(const std::string& propertyName) {
    return schema().propertyIsOptional(propertyName);
}

std::shared_ptr<BehaviorConfigurationModel> BehaviorConfigurationModel::initWithDictionary(const nlohmann::json& json,
                                                                                           ModelMappingError* error) {
    return ModelMapper::map<BehaviorConfigurationModel>(json, error);
}

}  // namespace tovik
