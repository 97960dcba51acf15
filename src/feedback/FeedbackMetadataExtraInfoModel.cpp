/*
 * Turns a JSON object into the optional texts of a form's buttons and footer. initWithDictionary
 * passes the object to ModelMapper, and schema() pairs each JSON key with the member it belongs
 * to. Key and member names are the same here, so nothing is renamed.
 */
#include "feedback/FeedbackMetadataExtraInfoModel.h"

namespace tovik {

const ModelSchema<FeedbackMetadataExtraInfoModel>& FeedbackMetadataExtraInfoModel::schema() {
    using M = FeedbackMetadataExtraInfoModel;
    using S = ModelSchema<M>;
    // The lambda runs on the first call only. C++ makes this initialisation thread-safe, and the
    // returned reference stays valid until the program's statics are destroyed.
    static const S s = [] {
        S schema;
        schema.property("rating", &M::rating, S::Optional)
            .property("choose", &M::choose, S::Optional)
            .property("submit", &M::submit, S::Optional)
            .property("ok", &M::ok, S::Optional)
            .property("emailempty", &M::emailempty, S::Optional)
            .property("emailvalid", &M::emailvalid, S::Optional)
            .property("npsZero", &M::npsZero, S::Optional)
            .property("npsTen", &M::npsTen, S::Optional)
            .property("yourAnswer", &M::yourAnswer, S::Optional)
            .property("poweredBy", &M::poweredBy, S::Optional)
            .property("left", &M::left, S::Optional);
        return schema;
    }();
    return s;
}

bool FeedbackMetadataExtraInfoModel::propertyIsOptional(const std::string&) { return true; }

std::shared_ptr<FeedbackMetadataExtraInfoModel> FeedbackMetadataExtraInfoModel::initWithDictionary(
    const nlohmann::json& json, ModelMappingError* error) {
    return ModelMapper::map<FeedbackMetadataExtraInfoModel>(json, error);
}

}  // namespace tovik
