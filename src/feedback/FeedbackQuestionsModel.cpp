/*
 * Maps one question of a form from JSON, including its list of possible answers. Most keys are
 * listed in schema(), while the question's order is declared separately in initWithDictionary
 * through FeedbackExtraFields. A change to the mapped keys therefore has to consider both places.
 */
#include "feedback/FeedbackQuestionsModel.h"

#include "feedback/FeedbackExtraFields.h"

namespace tovik {

// The answer state has no entry here on purpose: a document must not be able to pre-fill an answer
// (of any JSON type) that the validation would then submit as the user's.
const ModelSchema<FeedbackQuestionsModel>& FeedbackQuestionsModel::schema() {
    using M = FeedbackQuestionsModel;
    using S = ModelSchema<M>;
    static const S s = [] {
        S schema;
        // The flags are plain bools that start as false, so a question whose document leaves out
        // "required" or "hidden" is optional and visible.
        schema.property("id", &M::id, S::Optional)
            .property("feedbackId", &M::feedbackId, S::Optional)
            .property("questionText", &M::questionText, S::Optional)
            .property("required", &M::required, S::Optional)
            .property("numeric", &M::numeric, S::Optional)
            .property("questionType", &M::questionType, S::Optional)
            .property("questionGroupId", &M::questionGroupId, S::Optional)
            .property("parentQuestionId", &M::parentQuestionId, S::Optional)
            .property("parentAnswerId", &M::parentAnswerId, S::Optional)
            .property("questionLabel", &M::questionLabel, S::Optional)
            .property("hidden", &M::hidden, S::Optional)
            .property("minScale", &M::minScale, S::Optional)
            .property("maxScale", &M::maxScale, S::Optional)
            .property("answers", &M::answers, S::Optional);
        return schema;
    }();
    return s;
}

bool FeedbackQuestionsModel::propertyIsOptional(const std::string&) { return true; }

std::shared_ptr<FeedbackQuestionsModel> FeedbackQuestionsModel::initWithDictionary(const nlohmann::json& json,
                                                                                   ModelMappingError* error) {
    using M = FeedbackQuestionsModel;
    // The order is an unsigned 64-bit member and has no entry in schema(). Calling ModelMapper
    // directly instead of extra.map would leave it at 0. The table is built on the first call and
    // reused for later questions.
    static const FeedbackExtraFields<M> extra = [] {
        FeedbackExtraFields<M> fields;
        fields.unsignedInteger("questionOrder", &M::questionOrder);
        return fields;
    }();
    return extra.map(json, error);
}

}  // namespace tovik
