#pragma once
// The legend row ("REQUIRED_FIELDS") shown when the form has a required question. What it says is
// its layout's: a red "*" and "Required fields".
#include "feedback/BaseFeedbackFormCell.h"
#include "platform/ui/Label.h"

namespace tovik {

class FeedbackFormRequiredFieldsCell : public BaseFeedbackFormCell {
public:
    FeedbackFormRequiredFieldsCell();
    static platform::Class* staticClass();
    void addOutlets() override;
    void layoutSubviews() override;
    static double heightForQuestion(const FeedbackQuestionsModel&, double) { return 30; }

    std::shared_ptr<platform::Label> starLabel;
    std::shared_ptr<platform::Label> legendLabel;
};

}  // namespace tovik
