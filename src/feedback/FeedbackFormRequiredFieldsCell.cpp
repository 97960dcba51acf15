/*
 * Draws a fixed star and legend side by side; the text does not depend on the bound question, so
 * it is set once in the constructor.
 */
#include "feedback/FeedbackFormRequiredFieldsCell.h"

#include "platform/runtime/Runtime.h"

namespace tovik {

platform::Class* FeedbackFormRequiredFieldsCell::staticClass() {
    static platform::Class* cls =
        platform::Runtime::registerClass("FeedbackFormRequiredFieldsCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

FeedbackFormRequiredFieldsCell::FeedbackFormRequiredFieldsCell()
    : starLabel(makeRequiredLabel()), legendLabel(std::make_shared<platform::Label>()) {
    setClass(staticClass());
    // Other rows show or hide this label through showRequired; here it is part of the legend, so
    // it is shown outright.
    starLabel->setHidden(false);
    legendLabel->setText(std::string("Required fields"));
    legendLabel->font = platform::Font::systemFont(13);
    legendLabel->textColor = platform::Color::fromBytes(131, 138, 164);
}

void FeedbackFormRequiredFieldsCell::addOutlets() {
    contentView()->addSubview(starLabel);
    contentView()->addSubview(legendLabel);
}

void FeedbackFormRequiredFieldsCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    const double h = bounds().size.height;
    starLabel->setFrame(platform::Rect(kPadding, 0, 12, h));
    // The 14 is the star's 12 points plus a gap of 2, taken off the width too so that the legend
    // ends kPadding before the right edge.
    legendLabel->setFrame(platform::Rect(kPadding + 14, 0, bounds().size.width - 2 * kPadding - 14, h));
}

}  // namespace tovik
