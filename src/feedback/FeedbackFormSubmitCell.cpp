#include "feedback/FeedbackFormSubmitCell.h"

#include "platform/runtime/Runtime.h"

namespace tovik {

platform::Class* FeedbackFormSubmitCell::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackFormSubmitCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

FeedbackFormSubmitCell::FeedbackFormSubmitCell() : submitButton(std::make_shared<FeedbackFormButton>()) {
    setClass(staticClass());
}

void FeedbackFormSubmitCell::addOutlets() {
    contentView()->addSubview(submitButton);
}

void FeedbackFormSubmitCell::awakeFromNib() {
    BaseFeedbackFormCell::awakeFromNib();
    std::weak_ptr<FeedbackFormSubmitCell> weakSelf = sharedAs<FeedbackFormSubmitCell>();
    submitButton->addTarget(nullptr, "submitTapped:", platform::kControlEventTouchUpInside,
                            [weakSelf](platform::Control&, platform::Event*) {
                                if (auto self = weakSelf.lock()) self->submitTapped();
                            });
}

void FeedbackFormSubmitCell::setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) {
    if (!isNewQuestion(question)) return;
    BaseFeedbackFormCell::setQuestion(question);
    if (question->questionText) submitButton->setTitle(question->questionText, platform::kControlStateNormal);
    applyButtonFill(*submitButton, selectedColor());
}

void FeedbackFormSubmitCell::setSubmitEnabled(bool enabled) {
    submitButton->setEnabled(enabled);
    // A disabled button is dimmed: the answers are on their way.
    submitButton->setAlpha(enabled ? 1.0 : kDisabledAlpha);
}

void FeedbackFormSubmitCell::submitTapped() {
    auto d = feedbackDelegate();
    if (d && d->implements(FeedbackCellDelegate::Operation::DidTapSubmit)) d->feedbackCellDidTapSubmit(*this);
}

void FeedbackFormSubmitCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    submitButton->setFrame(platform::Rect(kPadding, 20, bounds().size.width - 2 * kPadding, 44));
}

}  // namespace tovik
