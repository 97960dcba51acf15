/*
 * Shows one wrapping text in a row whose height is measured beforehand. The visible label and the
 * one used for measuring come from the same helper, so both wrap alike.
 */
#include "feedback/FeedbackFormSubTitleCell.h"

#include "platform/runtime/Runtime.h"

namespace tovik {

namespace {
std::shared_ptr<platform::Label> makeSubtitleLabel() {
    auto label = std::make_shared<platform::Label>();
    label->font = platform::Font::systemFont(16);
    // Zero lines means no limit, which lets a long text wrap instead of being cut off.
    label->numberOfLines = 0;
    label->textColor = BaseFeedbackFormCell::defaultFontColor();
    return label;
}
}  // namespace

platform::Class* FeedbackFormSubTitleCell::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackFormSubTitleCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

FeedbackFormSubTitleCell::FeedbackFormSubTitleCell() : subtitleLabel(makeSubtitleLabel()) {
    setClass(staticClass());
}

void FeedbackFormSubTitleCell::addOutlets() {
    contentView()->addSubview(subtitleLabel);
}

void FeedbackFormSubTitleCell::setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) {
    if (!isNewQuestion(question)) return;
    BaseFeedbackFormCell::setQuestion(question);
    if (question->questionText) subtitleLabel->setText(question->questionText);
    setNeedsLayout();
}

void FeedbackFormSubTitleCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    // The text gets the row's full height less 8 above and 8 below, the same 16 that
    // heightForQuestion adds.
    const double w = bounds().size.width - 2 * kPadding;
    subtitleLabel->setFrame(platform::Rect(kPadding, 8, w, bounds().size.height - 16));
}

// Measures at the width layoutSubviews will give the label; a text 40 high makes a row of 56.
double FeedbackFormSubTitleCell::heightForQuestion(const FeedbackQuestionsModel& question, double width) {
    auto probe = makeSubtitleLabel();
    probe->setText(question.questionText);
    return probe->heightForWidth(width - 2 * kPadding) + 16;
}

}  // namespace tovik
