#pragma once
// One topic of a form's topic drop-down, with the questions shown while it is selected.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/ModelMapper.h"
#include "feedback/FeedbackQuestionsModel.h"

namespace tovik {

class FeedbackTopicsModel {
public:
    std::int64_t id = 0;
    std::optional<std::string> feedbackId;
    std::optional<std::string> topicAnswerId;
    std::optional<std::string> topicText;
    std::uint64_t topicOrder = 0;
    std::optional<std::vector<std::shared_ptr<FeedbackQuestionsModel>>> questions;

    static const ModelSchema<FeedbackTopicsModel>& schema();
    // Every property is optional.
    static bool propertyIsOptional(const std::string& propertyName);
    static std::shared_ptr<FeedbackTopicsModel> initWithDictionary(const nlohmann::json& json,
                                                                   ModelMappingError* error = nullptr);
};

}  // namespace tovik
