#pragma once
// The submit row ("SUBMIT"): a button titled with the question text and filled with the form's
// accent colour (without one, unfilled with a title in the form's text colour); a tap reports
// feedbackCellDidTapSubmit. The form disables the button while its answers are being sent, and shows
// a line above it when they could not be sent.
#include "feedback/BaseFeedbackFormCell.h"
#include "feedback/FeedbackFormButton.h"
#include "platform/ui/Label.h"

namespace tovik {

class FeedbackFormSubmitCell : public BaseFeedbackFormCell {
public:
    FeedbackFormSubmitCell();
    static platform::Class* staticClass();
    void addOutlets() override;
    void awakeFromNib() override;
    void setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) override;
    void layoutSubviews() override;
    static double heightForQuestion(const FeedbackQuestionsModel&, double) { return 84; }
    void submitTapped();
    void setSubmitEnabled(bool enabled);
    static constexpr double kDisabledAlpha = 0.5;
    static constexpr const char* kSendFailureText = "Your answers could not be sent. You can send them again.";
    // Shows or hides the line above the button that says the last post failed; the row is then
    // sendFailureHeight higher (the form answers the row's height).
    void setSendFailureShown(bool shown);
    bool isSendFailureShown() const { return !sendFailureLabel->isHidden(); }
    static double sendFailureHeight(double width);

    std::shared_ptr<FeedbackFormButton> submitButton;
    std::shared_ptr<platform::Label> sendFailureLabel;
};

}  // namespace tovik
