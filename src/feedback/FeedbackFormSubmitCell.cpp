#include "feedback/FeedbackFormSubmitCell.h"

#include "platform/runtime/Runtime.h"
#include "platform/ui/Label.h"

namespace tovik {

platform::Class* FeedbackFormSubmitCell::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackFormSubmitCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

namespace {
constexpr double kButtonTop = 20;
constexpr double kFailureGap = 8;  // between the line and the button

std::shared_ptr<platform::Label> makeSendFailureLabel() {
    auto label = std::make_shared<platform::Label>();
    label->font = platform::Font::systemFont(14);
    label->textColor = platform::Color::systemRedColor();
    label->textAlignment = platform::TextAlignment::Center;
    label->numberOfLines = 0;
    label->setText(std::string(FeedbackFormSubmitCell::kSendFailureText));
    return label;
}
}  // namespace

FeedbackFormSubmitCell::FeedbackFormSubmitCell()
    : submitButton(std::make_shared<FeedbackFormButton>()), sendFailureLabel(makeSendFailureLabel()) {
    setClass(staticClass());
    sendFailureLabel->setHidden(true);
}

void FeedbackFormSubmitCell::addOutlets() {
    contentView()->addSubview(sendFailureLabel);
    contentView()->addSubview(submitButton);
}

void FeedbackFormSubmitCell::setSendFailureShown(bool shown) {
    if (sendFailureLabel->isHidden() != shown) return;
    sendFailureLabel->setHidden(!shown);
    setNeedsLayout();
}

double FeedbackFormSubmitCell::sendFailureHeight(double width) {
    return makeSendFailureLabel()->heightForWidth(width - 2 * kPadding) + kFailureGap;
}

void FeedbackFormSubmitCell::awakeFromNib() {
    BaseFeedbackFormCell::awakeFromNib();
    // The button belongs to the cell, so its handler holds the cell weakly; a strong reference
    // would keep both alive for good.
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
    // The operation is optional for a delegate, so it is asked for first; with no delegate the tap
    // does nothing.
    if (d && d->implements(FeedbackCellDelegate::Operation::DidTapSubmit)) d->feedbackCellDidTapSubmit(*this);
}

void FeedbackFormSubmitCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    const double w = bounds().size.width - 2 * kPadding;
    double top = kButtonTop;
    if (!sendFailureLabel->isHidden()) {
        const double h = sendFailureLabel->heightForWidth(w);
        sendFailureLabel->setFrame(platform::Rect(kPadding, kButtonTop, w, h));
        top += h + kFailureGap;
    }
    submitButton->setFrame(platform::Rect(kPadding, top, w, 44));
}

}  // namespace tovik
