/*
 * Maps the per-version quality lists, using a small table of renamed keys for JSON names that
 * differ from the member names.
 */
#include "core/config/VideoQualitySettingsModel.h"

namespace tovik {

// The word `default` is reserved in C++ and cannot name a member, hence the different property
// name. The map is static, so the returned reference stays valid.
const std::map<std::string, std::string>& VideoQualitySettingsModel::keyMapper() {
    static const std::map<std::string, std::string> map{{"default", "default_configuration"}};
    return map;
}

const ModelSchema<VideoQualitySettingsModel>& VideoQualitySettingsModel::schema() {
    using M = VideoQualitySettingsModel;
    using S = ModelSchema<M>;
    static const S s = [] {
        S schema;
        schema.property("default_configuration", &M::default_configuration, S::Optional)
            .property("ios_10", &M::ios_10, S::Optional)
            .property("ios_11", &M::ios_11, S::Optional)
            .property("ios_12", &M::ios_12, S::Optional)
            .property("ios_13", &M::ios_13, S::Optional);
        // The mapper's second text must equal a property name given above. Running this inside the
        // initialiser means callers never see the schema before its keys are renamed.
        for (const auto& [jsonKey, propertyName] : keyMapper()) schema.renameKey(jsonKey, propertyName);
        return schema;
    }();
    return s;
}

bool VideoQualitySettingsModel::propertyIsOptional(const std::string& propertyName) {
    return schema().propertyIsOptional(propertyName);
}

std::shared_ptr<VideoQualitySettingsModel> VideoQualitySettingsModel::initWithDictionary(const nlohmann::json& json,
                                                                                         ModelMappingError* error) {
    return ModelMapper::map<VideoQualitySettingsModel>(json, error);
}

}  // namespace tovik
