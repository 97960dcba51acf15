#include "feedback/FeedbackFormThankYouCell.h"

#include "platform/runtime/Runtime.h"

namespace tovik {

namespace {
// Shared by the visible label and the measuring one in heightForQuestion, so font and wrapping
// can't drift apart. The text colour is left out because it doesn't affect the size; setQuestion
// sets it.
std::shared_ptr<platform::Label> makeThankYouLabel() {
    auto label = std::make_shared<platform::Label>();
    label->font = platform::Font::systemFont(20);
    label->numberOfLines = 0;
    label->textAlignment = platform::TextAlignment::Center;
    return label;
}
}  // namespace

platform::Class* FeedbackFormThankYouCell::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackFormThankYouCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

FeedbackFormThankYouCell::FeedbackFormThankYouCell()
    : thankYouLabel(makeThankYouLabel()), okButton(std::make_shared<FeedbackFormButton>()) {
    setClass(staticClass());
}

void FeedbackFormThankYouCell::addOutlets() {
    contentView()->addSubview(thankYouLabel);
    contentView()->addSubview(okButton);
}

void FeedbackFormThankYouCell::awakeFromNib() {
    BaseFeedbackFormCell::awakeFromNib();
    // Held weakly because the cell owns the button that keeps this handler.
    std::weak_ptr<FeedbackFormThankYouCell> weakSelf = sharedAs<FeedbackFormThankYouCell>();
    okButton->addTarget(nullptr, "okTapped:", platform::kControlEventTouchUpInside,
                        [weakSelf](platform::Control&, platform::Event*) {
                            if (auto self = weakSelf.lock()) self->okTapped();
                        });
}

void FeedbackFormThankYouCell::setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) {
    if (!isNewQuestion(question)) return;
    BaseFeedbackFormCell::setQuestion(question);
    if (question->questionText) {
        thankYouLabel->setText(question->questionText);
        thankYouLabel->textColor = defaultFontColor();
    }
    okButton->setTitle(question->okButtonText, platform::kControlStateNormal);
    applyButtonFill(*okButton, selectedColor());
}

void FeedbackFormThankYouCell::okTapped() {
    auto d = feedbackDelegate();
    // Reported only when there is a delegate and it implements this optional operation.
    if (d && d->implements(FeedbackCellDelegate::Operation::DidTapThankYouOK)) d->feedbackCellDidTapThankYouOK(*this);
}

void FeedbackFormThankYouCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    const double w = bounds().size.width - 2 * kPadding;
    // A short or empty message still takes 30, which keeps the button from moving up against the
    // top margin.
    const double textHeight = std::max(30.0, thankYouLabel->heightForWidth(w));
    thankYouLabel->setFrame(platform::Rect(kPadding, 30, w, textHeight));
    okButton->setFrame(platform::Rect(kPadding, 30 + textHeight + 30, w, 44));
}

double FeedbackFormThankYouCell::heightForQuestion(const FeedbackQuestionsModel& question, double width) {
    auto probe = makeThankYouLabel();
    probe->setText(question.questionText);
    // Adds up the same parts as layoutSubviews plus 30 below the button, so the two must change
    // together. A one-line message no higher than 30 gives 30 + 30 + 30 + 44 + 30 = 164.
    return 30 + std::max(30.0, probe->heightForWidth(width - 2 * kPadding)) + 30 + 44 + 30;
}

}  // namespace tovik
