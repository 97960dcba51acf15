/*
 * Maps one answer option from JSON in two parts: schema() describes the text and flag properties,
 * and initWithDictionary() uses a FeedbackExtraFields mapper that also names the two unsigned
 * numbers.
 */
#include "feedback/FeedbackAnswersModel.h"

#include "feedback/FeedbackExtraFields.h"

namespace tovik {

const ModelSchema<FeedbackAnswersModel>& FeedbackAnswersModel::schema() {
    using M = FeedbackAnswersModel;
    using S = ModelSchema<M>;
    // Built once, on the first call, and shared as a constant from then on.
    static const S s = [] {
        S schema;
        schema.property("id", &M::id, S::Optional)
            .property("feedbackId", &M::feedbackId, S::Optional)
            .property("questionId", &M::questionId, S::Optional)
            .property("label", &M::label, S::Optional)
            .property("displayLabel", &M::displayLabel, S::Optional)
            .property("displayValue", &M::displayValue, S::Optional)
            .property("isDefault", &M::isDefault, S::Optional);
        return schema;
    }();
    return s;
}

bool FeedbackAnswersModel::propertyIsOptional(const std::string&) { return true; }

std::shared_ptr<FeedbackAnswersModel> FeedbackAnswersModel::initWithDictionary(const nlohmann::json& json,
                                                                               ModelMappingError* error) {
    using M = FeedbackAnswersModel;
    // schema() does not list these two numbers, so they are named here; a new unsigned field
    // belongs in this list, a text or flag in schema().
    static const FeedbackExtraFields<M> extra = [] {
        FeedbackExtraFields<M> fields;
        fields.unsignedInteger("value", &M::value).unsignedInteger("displayOrder", &M::displayOrder);
        return fields;
    }();
    return extra.map(json, error);
}

}  // namespace tovik
