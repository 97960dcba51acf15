#pragma once
// One question of a form, in the main list or in a topic, and the answer state that the form writes
// into it while it is shown.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/config/ModelMapper.h"
#include "feedback/FeedbackAnswersModel.h"

namespace tovik {

// Question types ("questionType" values of the document).
inline constexpr const char* kFeedbackQuestionTypeScaled = "SCALED";            // star rating
inline constexpr const char* kFeedbackQuestionTypeNPS = "NPS";                  // number rating
inline constexpr const char* kFeedbackQuestionTypeDropDown = "DROP_DOWN";       // one option of a list
inline constexpr const char* kFeedbackQuestionTypeOpenEnd = "OPENEND";          // free text
inline constexpr const char* kFeedbackQuestionTypeCheckbox = "CHECKBOX";        // several answers
inline constexpr const char* kFeedbackQuestionTypeContactInfo = "CONTACT_INFO"; // e-mail address
inline constexpr const char* kFeedbackQuestionTypeRadioButton = "RADIO_BUTTON"; // one answer
// Row types: the form's own rows, made as questions of these types.
inline constexpr const char* kFeedbackRowTypeImage = "IMAGE";  // logo with the close button
inline constexpr const char* kFeedbackRowTypeTitle = "TITLE";
inline constexpr const char* kFeedbackRowTypeSubTitle = "SUB_TITLE";
inline constexpr const char* kFeedbackRowTypeRequiredFields = "REQUIRED_FIELDS";  // legend
inline constexpr const char* kFeedbackRowTypeSubmit = "SUBMIT";
inline constexpr const char* kFeedbackRowTypePoweredBy = "POWERED_BY_TOVIK";  // footer
inline constexpr const char* kFeedbackRowTypeThankYou = "THANK_YOU";

class FeedbackQuestionsModel {
public:
    // The answer of a question: none while unanswered, the text (typed text, chosen option text or
    // rating digit) of SCALED, NPS, DROP_DOWN, OPENEND and CONTACT_INFO, or the chosen answers of
    // CHECKBOX and RADIO_BUTTON. The cells store none for an empty text or an empty choice.
    using AnswerText = std::variant<std::monostate, std::string, std::vector<std::shared_ptr<FeedbackAnswersModel>>>;

    // From the document.
    std::optional<std::string> id;
    std::optional<std::string> feedbackId;
    std::optional<std::string> questionText;
    bool required = false;
    bool numeric = false;
    std::optional<std::string> questionType;
    std::optional<std::string> questionGroupId;
    std::optional<std::string> parentQuestionId;
    std::optional<std::string> parentAnswerId;
    std::uint64_t questionOrder = 0;
    std::optional<std::string> questionLabel;
    bool hidden = false;
    std::optional<std::string> minScale;
    std::optional<std::string> maxScale;
    std::optional<std::vector<std::shared_ptr<FeedbackAnswersModel>>> answers;

    // Answer state, written by the form and the cells only: never filled from the document, whatever
    // keys it carries.
    std::optional<std::string> selectedAnswerId;
    AnswerText answerText;
    bool markedAsInvalid = false;
    std::optional<std::string> okButtonText;
    bool emailValid = false;
    bool hideCancelButton = false;

    bool hasAnswer() const { return !std::holds_alternative<std::monostate>(answerText); }
    const std::string* answerString() const { return std::get_if<std::string>(&answerText); }
    const std::vector<std::shared_ptr<FeedbackAnswersModel>>* chosenAnswers() const {
        return std::get_if<std::vector<std::shared_ptr<FeedbackAnswersModel>>>(&answerText);
    }

    static const ModelSchema<FeedbackQuestionsModel>& schema();
    // Every property is optional.
    static bool propertyIsOptional(const std::string& propertyName);
    static std::shared_ptr<FeedbackQuestionsModel> initWithDictionary(const nlohmann::json& json,
                                                                      ModelMappingError* error = nullptr);
};

}  // namespace tovik
