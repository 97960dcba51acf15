#pragma once
// The e-mail row ("CONTACT_INFO"): a text field and a status message. Every edit writes the text
// (none when empty) and whether it is an address into the question; nothing on screen changes
// until the form marks the question. Then the question label turns red when the required field is
// empty, and the status message shows red for text that is not an address.
//
// The address rule is the whole text matching [A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}. It is
// checked by a single pass over the text (the same language as the pattern), so its cost grows
// only with the text's length whatever the text is.
#include <string_view>

#include "feedback/BaseFeedbackFormCell.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace tovik {

class FeedbackFormEmailCell : public BaseFeedbackFormCell, public platform::TextFieldDelegate {
public:
    static constexpr const char* kEmailPattern = "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}";

    FeedbackFormEmailCell();
    ~FeedbackFormEmailCell() override;
    static platform::Class* staticClass();
    void addOutlets() override;
    void awakeFromNib() override;
    void setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) override;
    void updateMarkedAsInvalid() override;
    static bool isValidEmail(std::string_view text);
    bool textFieldShouldReturn(platform::TextField&) override;
    void textfieldDidChange();
    void layoutSubviews() override;
    static double heightForQuestion(const FeedbackQuestionsModel& question, double width);

    std::shared_ptr<platform::Label> questionLabel;
    std::shared_ptr<platform::TextField> textfield;
    std::shared_ptr<platform::Label> requiredLabel;
    std::shared_ptr<platform::Label> emailStatusLabel;
};

}  // namespace tovik
