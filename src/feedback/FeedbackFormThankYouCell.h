#pragma once
// The thank-you row ("THANK_YOU"): the epilogue in the default text colour and an OK button titled
// with `okButtonText`, filled with the accent colour; a tap reports feedbackCellDidTapThankYouOK.
#include "feedback/BaseFeedbackFormCell.h"
#include "feedback/FeedbackFormButton.h"
#include "platform/ui/Label.h"

namespace tovik {

class FeedbackFormThankYouCell : public BaseFeedbackFormCell {
public:
    FeedbackFormThankYouCell();
    static platform::Class* staticClass();
    void addOutlets() override;
    void awakeFromNib() override;
    void setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) override;
    void layoutSubviews() override;
    static double heightForQuestion(const FeedbackQuestionsModel& question, double width);
    void okTapped();

    std::shared_ptr<platform::Label> thankYouLabel;
    std::shared_ptr<FeedbackFormButton> okButton;
};

}  // namespace tovik
