/*
 * Maps one form instance through a schema table whose keys may all be absent.
 * FeedbackConfigurationModel's mapping calls initWithDictionary once per element of its
 * "instances" array.
 */
#include "core/config/FeedbackInstancesConfigurationModel.h"

namespace tovik {

const ModelSchema<FeedbackInstancesConfigurationModel>& FeedbackInstancesConfigurationModel::schema() {
    using M = FeedbackInstancesConfigurationModel;
    using S = ModelSchema<M>;
    static const S s = [] {
        S schema;
        // Text members also accept numbers, so a "mid" of 12 is stored as "12", but true or an
        // object there fails the instance.
        schema.property("daysSinceLaunch", &M::daysSinceLaunch, S::Optional)
            .property("pageViews", &M::pageViews, S::Optional)
            .property("projectId", &M::projectId, S::Optional)
            .property("mid", &M::mid, S::Optional)
            .property("datauri", &M::datauri, S::Optional)
            .property("posturi", &M::posturi, S::Optional)
            .property("targetingnativeios", &M::targetingnativeios, S::Optional)
            .property("disabled", &M::disabled, S::Optional);
        return schema;
    }();
    return s;
}

bool FeedbackInstancesConfigurationModel::propertyIsOptional(const std::string& propertyName) {
    return schema().propertyIsOptional(propertyName);
}

// A null result here makes the list fail, and with it the feedback section.
std::shared_ptr<FeedbackInstancesConfigurationModel> FeedbackInstancesConfigurationModel::initWithDictionary(
    const nlohmann::json& json, ModelMappingError* error) {
    return ModelMapper::map<FeedbackInstancesConfigurationModel>(json, error);
}

}  // namespace tovik
