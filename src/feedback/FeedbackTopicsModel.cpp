/*
 * Maps one topic of a form together with its own list of questions. schema() covers the ordinary
 * keys, and initWithDictionary adds the topic's order through FeedbackExtraFields.
 */
#include "feedback/FeedbackTopicsModel.h"

#include "feedback/FeedbackExtraFields.h"

namespace tovik {

const ModelSchema<FeedbackTopicsModel>& FeedbackTopicsModel::schema() {
    using M = FeedbackTopicsModel;
    using S = ModelSchema<M>;
    static const S s = [] {
        S schema;
        schema.property("id", &M::id, S::Optional)
            .property("feedbackId", &M::feedbackId, S::Optional)
            .property("topicAnswerId", &M::topicAnswerId, S::Optional)
            .property("topicText", &M::topicText, S::Optional)
            .property("questions", &M::questions, S::Optional);
        return schema;
    }();
    return s;
}

// The answer holds for "topicOrder" too, although that key is not in the schema.
bool FeedbackTopicsModel::propertyIsOptional(const std::string&) { return true; }

std::shared_ptr<FeedbackTopicsModel> FeedbackTopicsModel::initWithDictionary(const nlohmann::json& json,
                                                                             ModelMappingError* error) {
    using M = FeedbackTopicsModel;
    // Holds the unsigned topicOrder, which schema() does not list; without this table the member
    // would stay at 0 for every topic.
    static const FeedbackExtraFields<M> extra = [] {
        FeedbackExtraFields<M> fields;
        fields.unsignedInteger("topicOrder", &M::topicOrder);
        return fields;
    }();
    return extra.map(json, error);
}

}  // namespace tovik
