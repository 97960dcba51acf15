/*
 * Shows one bold, wrapping heading in a row that is sized before the cell is laid out. Label
 * settings and margins are shared between drawing and measuring, so the text fits the height it
 * was given.
 */
#include "feedback/FeedbackFormTitleCell.h"

#include "platform/runtime/Runtime.h"

namespace tovik {

namespace {
// Used for the real label and for the probe in heightForQuestion; a font changed in only one of
// them would make rows too high or too low.
std::shared_ptr<platform::Label> makeTitleLabel() {
    auto label = std::make_shared<platform::Label>();
    label->font = platform::Font::boldSystemFont(24);
    label->numberOfLines = 0;
    label->textColor = BaseFeedbackFormCell::defaultFontColor();
    return label;
}
}  // namespace

platform::Class* FeedbackFormTitleCell::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackFormTitleCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

FeedbackFormTitleCell::FeedbackFormTitleCell() : titleLabel(makeTitleLabel()) {
    setClass(staticClass());
}

void FeedbackFormTitleCell::addOutlets() {
    contentView()->addSubview(titleLabel);
}

void FeedbackFormTitleCell::setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) {
    if (!isNewQuestion(question)) return;
    BaseFeedbackFormCell::setQuestion(question);
    if (question->questionText) titleLabel->setText(question->questionText);
    setNeedsLayout();
}

void FeedbackFormTitleCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    const double w = bounds().size.width - 2 * kPadding;
    // Leaves 8 above and 8 below, which heightForQuestion adds to the text as 16.
    titleLabel->setFrame(platform::Rect(kPadding, 8, w, bounds().size.height - 16));
}

// Needs the row's full width and takes the padding off itself; a heading 58 high gives a row of
// 74.
double FeedbackFormTitleCell::heightForQuestion(const FeedbackQuestionsModel& question, double width) {
    auto probe = makeTitleLabel();
    probe->setText(question.questionText);
    return probe->heightForWidth(width - 2 * kPadding) + 16;
}

}  // namespace tovik
