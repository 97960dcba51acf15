#pragma once
// The form's title row ("TITLE"): the question text in the title label.
#include "feedback/BaseFeedbackFormCell.h"
#include "platform/ui/Label.h"

namespace tovik {

class FeedbackFormTitleCell : public BaseFeedbackFormCell {
public:
    FeedbackFormTitleCell();
    static platform::Class* staticClass();
    void addOutlets() override;
    void setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) override;
    void layoutSubviews() override;
    static double heightForQuestion(const FeedbackQuestionsModel& question, double width);

    std::shared_ptr<platform::Label> titleLabel;
};

}  // namespace tovik
