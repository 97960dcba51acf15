/*
 * Ties each JSON key of the section to a member through one schema table, which ModelMapper reads
 * to fill a new instance. Since each property is optional, an absent or null key leaves the
 * member's default, but a present value of the wrong type still fails the whole model.
 */
#include "core/config/BaseConfigurationModel.h"

namespace tovik {

const ModelSchema<BaseConfigurationModel>& BaseConfigurationModel::schema() {
    using M = BaseConfigurationModel;
    using S = ModelSchema<M>;
    // A function-local static is built once, on first use, even when several threads arrive
    // together, so the returned reference stays good afterwards.
    static const S s = [] {
        S schema;
        // No key is renamed here, so these strings are the JSON keys themselves.
        schema.property("enabled", &M::enabled, S::Optional)
            .property("eventTrackingUri", &M::eventTrackingUri, S::Optional)
            .property("identifyUri", &M::identifyUri, S::Optional)
            .property("replayUploadUri", &M::replayUploadUri, S::Optional)
            .property("minVersion", &M::minVersion, S::Optional)
            .property("sampling", &M::sampling, S::Optional)
            .property("maxVersion", &M::maxVersion, S::Optional)
            .property("samplingMax", &M::samplingMax, S::Optional)
            .property("maxBackgroundTime", &M::maxBackgroundTime, S::Optional)
            .property("storagePolicy", &M::storagePolicy, S::Optional)
            .property("maxStorageAllowance", &M::maxStorageAllowance, S::Optional)
            .property("deviceBrowserAddress", &M::deviceBrowserAddress, S::Optional)
            .property("deviceBrowserPort", &M::deviceBrowserPort, S::Optional)
            .property("onlyEnableToAuthorizedUsers", &M::onlyEnableToAuthorizedUsers, S::Optional)
            .property("platformVersionBlacklist", &M::platformVersionBlacklist, S::Optional)
            .property("platformVersionMin", &M::platformVersionMin, S::Optional)
            .property("platformVersionMax", &M::platformVersionMax, S::Optional);
        return schema;
    }();
    return s;
}

// A name the schema doesn't know gives false, the same answer as a required one.
bool BaseConfigurationModel::propertyIsOptional(const std::string& propertyName) {
    return schema().propertyIsOptional(propertyName);
}

// An empty object maps successfully, with enabled false, which keeps the configuration's gates
// closed.
std::shared_ptr<BaseConfigurationModel> BaseConfigurationModel::initWithDictionary(const nlohmann::json& json,
                                                                                   ModelMappingError* error) {
    return ModelMapper::map<BaseConfigurationModel>(json, error);
}

}  // namespace tovik
