/*
 * Maps a whole feedback form from JSON: its identity, texts, publishing data, configuration,
 * questions and topics. initWithDictionary starts the mapping through ModelMapper, and schema()
 * names the member for each key, including the nested models and the lists of them. The schema is
 * built once and shared by later calls.
 */
#include "feedback/FeedbackModel.h"

namespace tovik {

const ModelSchema<FeedbackModel>& FeedbackModel::schema() {
    using M = FeedbackModel;
    using S = ModelSchema<M>;
    static const S s = [] {
        S schema;
        // Members declared without std::optional start at 0 or false, so a publishedVersion of 0
        // does not tell whether the document said 0 or left the key out. The std::optional members
        // keep that difference. The name given to property() for the description is the member's,
        // form_description, and the renameKey call at the end of the chain links it to the JSON
        // key.
        schema.property("id", &M::id, S::Optional)
            .property("feedbackId", &M::feedbackId, S::Optional)
            .property("name", &M::name, S::Optional)
            .property("form_description", &M::form_description, S::Optional)
            .property("languageCode", &M::languageCode, S::Optional)
            .property("siteKey", &M::siteKey, S::Optional)
            .property("createdDate", &M::createdDate, S::Optional)
            .property("createdUserId", &M::createdUserId, S::Optional)
            .property("deleted", &M::deleted, S::Optional)
            .property("lastUpdateDate", &M::lastUpdateDate, S::Optional)
            .property("enabled", &M::enabled, S::Optional)
            .property("formConfig", &M::formConfig, S::Optional)
            .property("feedbackTitle", &M::feedbackTitle, S::Optional)
            .property("logoPic", &M::logoPic, S::Optional)
            .property("prologueText", &M::prologueText, S::Optional)
            .property("epilogueText", &M::epilogueText, S::Optional)
            .property("topicQuestionId", &M::topicQuestionId, S::Optional)
            .property("ratingQuestionId", &M::ratingQuestionId, S::Optional)
            .property("npsQuestionId", &M::npsQuestionId, S::Optional)
            .property("topicGroupId", &M::topicGroupId, S::Optional)
            .property("publishedVersion", &M::publishedVersion, S::Optional)
            .property("publishedDate", &M::publishedDate, S::Optional)
            .property("questions", &M::questions, S::Optional)
            .property("topics", &M::topics, S::Optional)
            .property("topicQuestionText", &M::topicQuestionText, S::Optional)
            .renameKey("description", "form_description");
        // A value that cannot be converted anywhere in a form fails the whole form.
        schema.failOnOptionalNestedModel();
        return schema;
    }();
    return s;
}

// Says nothing about values: a key may be absent, but one that is present still has to convert.
bool FeedbackModel::propertyIsOptional(const std::string&) { return true; }

std::shared_ptr<FeedbackModel> FeedbackModel::initWithDictionary(const nlohmann::json& json,
                                                                 ModelMappingError* error) {
    return ModelMapper::map<FeedbackModel>(json, error);
}

}  // namespace tovik
