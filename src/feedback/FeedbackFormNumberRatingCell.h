#pragma once
// The number-rating row ("NPS", 0 to 10): numbered circular buttons, a caption under each end. The
// answers are listed in value order from 0 with `displayOrder` = value + 1: an answer's button is
// the one at `displayOrder` - 1, and a pressed number n records the answer at position n. The
// pressed button is filled with the accent colour and a white title; the others 232, 233, 239 with
// 139, 144, 167 titles. Bound again, the row shows the number its question holds.
#include <vector>

#include "feedback/BaseFeedbackFormCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace tovik {

class FeedbackFormNumberRatingCell : public BaseFeedbackFormCell {
public:
    static constexpr int kButtonCount = 11;
    static constexpr double kIdleRingWidth = 0.5;
    static constexpr double kChosenRingWidth = 2;

    FeedbackFormNumberRatingCell();
    static platform::Class* staticClass();
    void addOutlets() override;
    void awakeFromNib() override;
    void setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) override;
    void updateMarkedAsInvalid() override;
    void buttonPressed(const std::shared_ptr<platform::Button>& button);
    void setSelectedButton(const std::shared_ptr<platform::Button>& button);
    void deselectSelectedButton();
    void layoutSubviews() override;
    static double heightForQuestion(const FeedbackQuestionsModel& question, double width);
    // The height the end captions take under the buttons in a cell `width` points wide (each wraps
    // within its half of the row).
    static double captionsHeight(const FeedbackQuestionsModel& question, double width);

    std::shared_ptr<platform::Label> questionTitleLabel;
    std::shared_ptr<platform::Label> requiredLabel;
    std::shared_ptr<platform::Label> notLikelyLabel;
    std::shared_ptr<platform::Label> veryLikelyLabel;
    std::vector<std::shared_ptr<platform::Button>> buttons;
    std::shared_ptr<platform::Button> selectedButton;
};

}  // namespace tovik
