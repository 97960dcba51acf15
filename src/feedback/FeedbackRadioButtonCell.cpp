/*
 * Shows one answer option as a bordered row whose embedded control mirrors the table's selection.
 * The constructor makes the views and awakeFromNib puts them together and styles them; setAnswer
 * then fills in the text and colours. The static heightForAnswer needs no cell, but shares its
 * constants with the layout, so a change to insets or icon size reaches both.
 */
#include "feedback/FeedbackRadioButtonCell.h"

#include "feedback/FeedbackImages.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Label.h"

namespace tovik {

using platform::Color;

namespace {
// Inside the row: the border's inset above and below, and the space between the border and the text.
constexpr double kBorderInset = 4;
constexpr double kTextPadding = 12;
constexpr double kIconSize = 14;
}  // namespace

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

// Resets backgroundColor, so a custom indicator colour has to be set after this call and before
// updateColors, which copies it to the control.
void FeedbackRadioButtonCell::awakeFromNib() {
    platform::TableViewCell::awakeFromNib();
    contentView()->addSubview(borderView);
    borderView->addSubview(radioButton);
    selectionStyle = platform::TableViewCellSelectionStyle::None;
    backgroundColor = Color::groupTableViewBackgroundColor();
    borderView->layer().borderColor = Color::fromBytes(238, 238, 238);
    borderView->layer().borderWidth = 1;
    borderView->layer().cornerRadius = 5;
    // Keeps the control, a subview of the border, inside the rounded corners.
    borderView->setClipsToBounds(true);
    radioButton->iconSize = kIconSize;
    radioButton->checkImage = FeedbackImages::imageNamed("check");
    radioButton->iconOnRight = true;
}

void FeedbackRadioButtonCell::setSelected(bool selected, bool animated) {
    platform::TableViewCell::setSelected(selected, animated);
    radioButton->setSelected(selected);
}

// A null answer leaves the previous text in place. The same pointer returns early too, so a later
// change to fontColor or to the label of that answer does not reach the control.
void FeedbackRadioButtonCell::setAnswer(const std::shared_ptr<FeedbackAnswersModel>& answer) {
    if (!answer || answer == answer_) return;
    answer_ = answer;
    radioButton->setTitleColor(fontColor, platform::kControlStateNormal);
    radioButton->setTitle(answer->label, platform::kControlStateNormal);
    radioButton->titleLabel()->numberOfLines = 0;
    updateColors();
}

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
    borderView->setFrame(platform::Rect(0, kBorderInset, b.size.width, b.size.height - 2 * kBorderInset));
    // The origin is zero because the frame is in borderView's coordinates: in a 50-point row the
    // border starts at 4 and both are 42 high.
    radioButton->setFrame(platform::Rect(0, 0, b.size.width, b.size.height - 2 * kBorderInset));
}

double FeedbackRadioButtonCell::heightForAnswer(const FeedbackAnswersModel& answer, double width) {
    // Measured with the control the row shows, laid out as layoutSubviews lays it out.
    auto probe = std::make_shared<platform::RadioButton>();
    probe->iconSize = kIconSize;
    probe->setTitle(answer.label, platform::kControlStateNormal);
    auto label = probe->titleLabel();
    label->numberOfLines = 0;
    const double text = label->heightForWidth(probe->textWidthForWidth(width));
    // Text 30 high gives 30 + 8 + 24 = 62; text up to 18 high stays at the minimum of 50.
    return std::max(kRadioCellHeight, text + 2 * kBorderInset + 2 * kTextPadding);
}

}  // namespace tovik
