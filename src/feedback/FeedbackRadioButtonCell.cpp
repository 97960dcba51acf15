/*
 * Shows one answer as a selectable row with a bordered frame and a radio or check-box control. The
 * constructor creates the views, awakeFromNib puts them together and styles them, and
 * layoutSubviews sizes them. After that, setAnswer supplies the text and setSelected passes the
 * row's state on to the control. The colour fields are read only when setAnswer or updateColors
 * runs, so they have to be set beforehand.
 */
#include "feedback/FeedbackRadioButtonCell.h"

#include "feedback/FeedbackImages.h"
#include "platform/runtime/Runtime.h"

namespace tovik {

using platform::Color;

platform::Class* FeedbackRadioButtonCell::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackRadioButtonCell", platform::TableViewCell::staticClass());
    return cls;
}

FeedbackRadioButtonCell::FeedbackRadioButtonCell()
    : borderView(std::make_shared<platform::View>()), radioButton(std::make_shared<platform::RadioButton>()) {
    setClass(staticClass());
    setBackgroundColor(Color::whiteColor());
    borderView->setBackgroundColor(Color::whiteColor());
    // The row takes the taps (the table selects it); the control only shows the state.
    radioButton->setUserInteractionEnabled(false);
    borderView->setUserInteractionEnabled(false);
}

void FeedbackRadioButtonCell::awakeFromNib() {
    platform::TableViewCell::awakeFromNib();
    contentView()->addSubview(borderView);
    borderView->addSubview(radioButton);
    selectionStyle = platform::TableViewCellSelectionStyle::None;
    // Assigns the field used for the indicator, and replaces any value set before this call; the
    // row's own white background comes from setBackgroundColor in the constructor.
    backgroundColor = Color::groupTableViewBackgroundColor();
    borderView->layer().borderColor = Color::fromBytes(238, 238, 238);
    borderView->layer().borderWidth = 1;
    borderView->layer().cornerRadius = 5;
    // Cuts the control off at the rounded corners.
    borderView->setClipsToBounds(true);
    radioButton->iconSize = 14;
    radioButton->checkImage = FeedbackImages::imageNamed("check");
    radioButton->iconOnRight = true;
}

void FeedbackRadioButtonCell::setSelected(bool selected, bool animated) {
    platform::TableViewCell::setSelected(selected, animated);
    radioButton->setSelected(selected);
}

void FeedbackRadioButtonCell::setAnswer(const std::shared_ptr<FeedbackAnswersModel>& answer) {
    // Compares pointers, not contents: a label edited in the same answer object, or a new
    // fontColor, is not picked up by passing that object again. Null keeps the previous answer on
    // display.
    if (!answer || answer == answer_) return;
    answer_ = answer;
    radioButton->setTitleColor(fontColor, platform::kControlStateNormal);
    radioButton->setTitle(answer->label, platform::kControlStateNormal);
    updateColors();
}

// Copies the colour into the control, so a later change of backgroundColor needs another call.
void FeedbackRadioButtonCell::updateColors() {
    radioButton->iconColor = Color::fromBytes(131, 138, 164);
    radioButton->indicatorColor = backgroundColor;
}

void FeedbackRadioButtonCell::setIsCheckBox(bool isCheckBox) {
    isCheckBox_ = isCheckBox;
    radioButton->iconSquare = isCheckBox;
}

void FeedbackRadioButtonCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    const auto b = bounds();
    // Leaves 4 points free above and below: a row 50 high gets a frame 42 high, with 8 points
    // between neighbouring frames.
    borderView->setFrame(platform::Rect(0, 4, b.size.width, b.size.height - 8));
    // Relative to borderView, hence y is 0 and not 4.
    radioButton->setFrame(platform::Rect(0, 0, b.size.width, b.size.height - 8));
}

}  // namespace tovik
