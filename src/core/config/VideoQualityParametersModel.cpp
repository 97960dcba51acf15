/*
 * Maps the named wrapper around the quality lists, which the replay configuration reads through
 * its params pointer.
 */
#include "core/config/VideoQualityParametersModel.h"

namespace tovik {

// Both keys are marked Required, but a default-constructed object still has a null `params`, so
// readers must check the pointer before following it.
const ModelSchema<VideoQualityParametersModel>& VideoQualityParametersModel::schema() {
    using M = VideoQualityParametersModel;
    using S = ModelSchema<M>;
    static const S s = [] {
        S schema;
        schema.property("name", &M::name, S::Required).property("params", &M::params, S::Required);
        return schema;
    }();
    return s;
}

bool VideoQualityParametersModel::propertyIsOptional(const std::string& propertyName) {
    return schema().propertyIsOptional(propertyName);
}

std::shared_ptr<VideoQualityParametersModel> VideoQualityParametersModel::initWithDictionary(const nlohmann::json& json,
                                                                                             ModelMappingError* error) {
    return ModelMapper::map<VideoQualityParametersModel>(json, error);
}

}  // namespace tovik
