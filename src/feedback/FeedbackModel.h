#pragma once
// The form itself (the document's "fb"). The JSON key "description" fills `form_description`.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/ModelMapper.h"
#include "feedback/FeedbackFormConfigModel.h"
#include "feedback/FeedbackQuestionsModel.h"
#include "feedback/FeedbackTopicsModel.h"

namespace tovik {

class FeedbackModel {
public:
    std::int64_t id = 0;
    std::optional<std::string> feedbackId;  // sent as "mid" with the answers
    std::optional<std::string> name;
    std::optional<std::string> form_description;  // "description"
    std::optional<std::string> languageCode;
    std::optional<std::string> siteKey;  // sent as "siteKey" with the answers
    std::optional<std::string> createdDate;
    std::int64_t createdUserId = 0;
    bool deleted = false;
    std::optional<std::string> lastUpdateDate;
    bool enabled = false;
    // From an object or from a string holding one; null when it failed to map (the rest stands).
    std::shared_ptr<FeedbackFormConfigModel> formConfig;
    std::optional<std::string> feedbackTitle;
    std::optional<std::string> logoPic;
    std::optional<std::string> prologueText;
    std::optional<std::string> epilogueText;
    std::optional<std::string> topicQuestionId;
    std::optional<std::string> ratingQuestionId;
    std::optional<std::string> npsQuestionId;
    std::optional<std::string> topicGroupId;
    std::int64_t publishedVersion = 0;  // sent as "version" with the answers
    std::optional<std::string> publishedDate;
    std::optional<std::vector<std::shared_ptr<FeedbackQuestionsModel>>> questions;
    std::optional<std::vector<std::shared_ptr<FeedbackTopicsModel>>> topics;
    std::optional<std::string> topicQuestionText;

    static const ModelSchema<FeedbackModel>& schema();
    // Every property is optional.
    static bool propertyIsOptional(const std::string& propertyName);
    static std::shared_ptr<FeedbackModel> initWithDictionary(const nlohmann::json& json,
                                                             ModelMappingError* error = nullptr);
};

}  // namespace tovik
