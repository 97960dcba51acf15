#pragma once
// One option row of a multi-select question: a bordered frame holding a radio-button control (a
// square check box or a circular radio icon on the right of the option's text). The control's
// selected state follows the row's. `backgroundColor` is the control's indicator colour, not the
// row's background. The option's text wraps onto the lines it needs.
#include "feedback/FeedbackAnswersModel.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/TableViewCell.h"

namespace tovik {

// The height of an option row whose text takes one line; a longer text makes its row higher.
inline constexpr double kRadioCellHeight = 50.0;

class FeedbackRadioButtonCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "RadioButtonCell";

    FeedbackRadioButtonCell();
    static platform::Class* staticClass();
    void awakeFromNib() override;
    void setSelected(bool selected, bool animated = false) override;
    void setAnswer(const std::shared_ptr<FeedbackAnswersModel>& answer);
    const std::shared_ptr<FeedbackAnswersModel>& answer() const { return answer_; }
    void updateColors();
    void setIsCheckBox(bool isCheckBox);
    bool isCheckBox() const { return isCheckBox_; }
    void layoutSubviews() override;
    // The height of the row of `answer` in an option table `width` points wide: the lines its text
    // takes, and never less than kRadioCellHeight.
    static double heightForAnswer(const FeedbackAnswersModel& answer, double width);

    std::shared_ptr<platform::View> borderView;
    std::shared_ptr<platform::RadioButton> radioButton;
    platform::Color fontColor = platform::Color::blackColor();
    platform::Color backgroundColor = platform::Color::groupTableViewBackgroundColor();

private:
    std::shared_ptr<FeedbackAnswersModel> answer_;
    bool isCheckBox_ = false;
};

}  // namespace tovik
