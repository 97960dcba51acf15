/*
 * Maps the descriptive texts of a form's metadata, such as its name, title and prologue, from a
 * JSON object. initWithDictionary delegates to ModelMapper, and schema() supplies the pairing of
 * keys with members.
 */
#include "feedback/FeedbackMetadataInfoModel.h"

namespace tovik {

// Returns the same object on every call, so callers may keep the reference. A new text needs both
// a member and an entry here.
const ModelSchema<FeedbackMetadataInfoModel>& FeedbackMetadataInfoModel::schema() {
    using M = FeedbackMetadataInfoModel;
    using S = ModelSchema<M>;
    static const S s = [] {
        S schema;
        schema.property("name", &M::name, S::Optional)
            .property("langcode", &M::langcode, S::Optional)
            .property("logo1graphic", &M::logo1graphic, S::Optional)
            .property("surveytitle", &M::surveytitle, S::Optional)
            .property("prologuetext", &M::prologuetext, S::Optional)
            .property("epiloguetext", &M::epiloguetext, S::Optional);
        return schema;
    }();
    return s;
}

// Ignores the name, so a key without a schema entry is also reported as optional.
bool FeedbackMetadataInfoModel::propertyIsOptional(const std::string&) { return true; }

std::shared_ptr<FeedbackMetadataInfoModel> FeedbackMetadataInfoModel::initWithDictionary(const nlohmann::json& json,
                                                                                         ModelMappingError* error) {
    return ModelMapper::map<FeedbackMetadataInfoModel>(json, error);
}

}  // namespace tovik
