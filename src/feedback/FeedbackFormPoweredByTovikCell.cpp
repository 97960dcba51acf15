/*
 * A single centred label fills the row and takes its text from the question when one is bound.
 */
#include "feedback/FeedbackFormPoweredByTovikCell.h"

#include "platform/runtime/Runtime.h"

namespace tovik {

platform::Class* FeedbackFormPoweredByTovikCell::staticClass() {
    static platform::Class* cls =
        platform::Runtime::registerClass("FeedbackFormPoweredByTovikCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

FeedbackFormPoweredByTovikCell::FeedbackFormPoweredByTovikCell() : poweredByLabel(std::make_shared<platform::Label>()) {
    setClass(staticClass());
    poweredByLabel->font = platform::Font::systemFont(12);
    poweredByLabel->textAlignment = platform::TextAlignment::Center;
    poweredByLabel->textColor = platform::Color::fromBytes(139, 144, 167);
}

void FeedbackFormPoweredByTovikCell::addOutlets() {
    contentView()->addSubview(poweredByLabel);
}

void FeedbackFormPoweredByTovikCell::setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) {
    // A question that isNewQuestion does not report as new leaves the label as it is.
    if (!isNewQuestion(question)) return;
    BaseFeedbackFormCell::setQuestion(question);
    // The leading space belongs to the suffix: a question text of "Powered by" becomes "Powered by
    // Tovik".
    if (question->questionText) poweredByLabel->setText(*question->questionText + " Tovik");
}

void FeedbackFormPoweredByTovikCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    // Equal margins on both sides keep the centred text in the middle of the cell.
    poweredByLabel->setFrame(platform::Rect(kPadding, 0, bounds().size.width - 2 * kPadding, bounds().size.height));
}

}  // namespace tovik
