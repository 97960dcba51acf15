#pragma once
// The submit row ("SUBMIT"): a button titled with the question text and filled with the form's
// accent colour (without one, unfilled with a title in the form's text colour); a tap reports
// feedbackCellDidTapSubmit. The form disables the button while its answers are being sent.
#include "feedback/BaseFeedbackFormCell.h"
#include "feedback/FeedbackFormButton.h"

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

    std::shared_ptr<FeedbackFormButton> submitButton;
};

}  // namespace tovik
