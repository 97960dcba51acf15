#pragma once
// The footer row ("POWERED_BY_TOVIK"): the question text followed by " Tovik".
#include "feedback/BaseFeedbackFormCell.h"
#include "platform/ui/Label.h"

namespace tovik {

class FeedbackFormPoweredByTovikCell : public BaseFeedbackFormCell {
public:
    FeedbackFormPoweredByTovikCell();
    static platform::Class* staticClass();
    void addOutlets() override;
    void setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) override;
    void layoutSubviews() override;
    static double heightForQuestion(const FeedbackQuestionsModel&, double) { return 40; }

    std::shared_ptr<platform::Label> poweredByLabel;
};

}  // namespace tovik
