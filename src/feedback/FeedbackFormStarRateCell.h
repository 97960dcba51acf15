#pragma once
// The star-rating row ("SCALED"): a row of star buttons numbered from 1. A tap on star n colours
// stars 1 to n gold (255, 175, 64) with white numbers and the others grey (207, 207, 207) with
// numbers in the form's text colour, and writes the `id` of the answer at position n - 1 and the
// star's number as text. The answers are listed in star order. Bound again, the row shows the
// rating its question holds.
#include <vector>

#include "feedback/BaseFeedbackFormCell.h"
#include "feedback/Starbutton.h"
#include "platform/ui/Label.h"

namespace tovik {

class FeedbackFormStarRateCell : public BaseFeedbackFormCell {
public:
    static constexpr int kStarCount = 5;

    FeedbackFormStarRateCell();
    static platform::Class* staticClass();
    void addOutlets() override;
    void awakeFromNib() override;
    void setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) override;
    void updateMarkedAsInvalid() override;
    void starButtonTapped(const std::shared_ptr<platform::Button>& star);
    void setSelectedButton(const std::shared_ptr<platform::Button>& star);
    // The remembered star's position in `starButtons`, -1 without one.
    long selectedIndex() const;
    void deselectAllButtons();
    void deselectSelectedButton();
    void deselectButton(const std::shared_ptr<platform::Button>& star);
    void layoutSubviews() override;
    static double heightForQuestion(const FeedbackQuestionsModel& question, double width);

    std::shared_ptr<platform::Label> questionTitleLabel;
    std::shared_ptr<platform::Label> requiredLabel;
    std::vector<std::shared_ptr<platform::Button>> starButtons;
    std::shared_ptr<platform::Button> selectedButton;
};

}  // namespace tovik
