/*
 * Holds one selectable option of a question as plain data, filled from JSON by
 * initWithDictionary().
 */
#pragma once
// One option of a form question.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/config/ModelMapper.h"

namespace tovik {

class FeedbackAnswersModel {
public:
    std::optional<std::string> id;
    std::optional<std::string> feedbackId;
    std::optional<std::string> questionId;
    std::optional<std::string> label;
    // The numbers and flags are not optional, so a 0 or false here does not tell whether the
    // service sent it.
    std::uint64_t value = 0;
    std::uint64_t displayOrder = 0;
    bool displayLabel = false;
    bool displayValue = false;
    bool isDefault = false;

    static const ModelSchema<FeedbackAnswersModel>& schema();
    // Every property is optional.
    static bool propertyIsOptional(const std::string& propertyName);
    // `error` may be left out by callers that need no reason for a failure.
    static std::shared_ptr<FeedbackAnswersModel> initWithDictionary(const nlohmann::json& json,
                                                                    ModelMappingError* error = nullptr);
};

}  // namespace tovik
