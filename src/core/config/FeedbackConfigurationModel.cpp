/*
 * Maps the feedback section, including its list of form instances, through one schema table. The
 * mapper builds each list element with that class's own initWithDictionary, and a single failing
 * element fails the section.
 */
#include "core/config/FeedbackConfigurationModel.h"

namespace tovik {

const ModelSchema<FeedbackConfigurationModel>& FeedbackConfigurationModel::schema() {
    using M = FeedbackConfigurationModel;
    using S = ModelSchema<M>;
    static const S s = [] {
        S schema;
        // An empty "instances" array is accepted and gives an empty list; a null one counts as a
        // missing key.
        schema.property("enabled", &M::enabled, S::Required)
            .property("repeatDaysAfterDecline", &M::repeatDaysAfterDecline, S::Required)
            .property("repeatDaysAfterSubmit", &M::repeatDaysAfterSubmit, S::Required)
            .property("instances", &M::instances, S::Required);
        return schema;
    }();
    return s;
}

bool FeedbackConfigurationModel::propertyIsOptional(const std::string& propertyName) {
    return schema().propertyIsOptional(propertyName);
}

std::shared_ptr<FeedbackConfigurationModel> FeedbackConfigurationModel::initWithDictionary(const nlohmann::json& json,
                                                                                           ModelMappingError* error) {
    return ModelMapper::map<FeedbackConfigurationModel>(json, error);
}

}  // namespace tovik
