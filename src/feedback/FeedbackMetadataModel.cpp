/*
 * Maps a form's metadata object, whose two parts are models of their own held by shared pointers.
 * Either pointer can be null, so readers have to check it before using the texts behind it.
 */
#include "feedback/FeedbackMetadataModel.h"

namespace tovik {

const ModelSchema<FeedbackMetadataModel>& FeedbackMetadataModel::schema() {
    using M = FeedbackMetadataModel;
    using S = ModelSchema<M>;
    static const S s = [] {
        S schema;
        // The JSON key contains a hyphen, which no C++ identifier can, so the property is
        // registered under the member's name and renameKey then ties the JSON spelling to it.
        schema.property("info", &M::info, S::Optional)
            .property("ext_info", &M::ext_info, S::Optional)
            .renameKey("ext-info", "ext_info");
        // A value that cannot be converted anywhere in a form fails the whole form.
        schema.failOnOptionalNestedModel();
        return schema;
    }();
    return s;
}

bool FeedbackMetadataModel::propertyIsOptional(const std::string&) { return true; }

std::shared_ptr<FeedbackMetadataModel> FeedbackMetadataModel::initWithDictionary(const nlohmann::json& json,
                                                                                 ModelMappingError* error) {
    return ModelMapper::map<FeedbackMetadataModel>(json, error);
}

}  // namespace tovik
