#pragma once
// The form's subtitle row ("SUB_TITLE"): the prologue in the subtitle label.
#include "feedback/BaseFeedbackFormCell.h"
#include "platform/ui/Label.h"

namespace tovik {

class FeedbackFormSubTitleCell : public BaseFeedbackFormCell {
public:
    FeedbackFormSubTitleCell();
    static platform::Class* staticClass();
    void addOutlets() override;
    void setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) override;
    void layoutSubviews() override;
    static double heightForQuestion(const FeedbackQuestionsModel& question, double width);

    std::shared_ptr<platform::Label> subtitleLabel;
};

}  // namespace tovik
