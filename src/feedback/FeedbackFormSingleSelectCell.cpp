/*
 * Shows a question's title, with its required mark, above a table. setQuestion fills in the title
 * and the mark for a newly bound question, and layoutSubviews stacks the title and the table,
 * whose height is read from tableViewHeightConstraint.
 */
#include "feedback/FeedbackFormSingleSelectCell.h"

#include "platform/runtime/Runtime.h"

namespace tovik {

platform::Class* FeedbackFormSingleSelectCell::staticClass() {
    // Registered once, on the first call, after the base class, whose staticClass() is evaluated
    // as an argument.
    static platform::Class* cls =
        platform::Runtime::registerClass("FeedbackFormSingleSelectCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

FeedbackFormSingleSelectCell::FeedbackFormSingleSelectCell()
    : questionTitleLabel(makeQuestionLabel()),
      requiredLabel(makeRequiredLabel()),
      tableView(std::make_shared<platform::TableView>()),
      tableViewHeightConstraint(std::make_shared<platform::LayoutConstraint>(0)) {
    setClass(staticClass());
}

void FeedbackFormSingleSelectCell::addOutlets() {
    contentView()->addSubview(questionTitleLabel);
    contentView()->addSubview(requiredLabel);
    contentView()->addSubview(tableView);
}

void FeedbackFormSingleSelectCell::setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) {
    if (!isNewQuestion(question)) return;
    BaseFeedbackFormCell::setQuestion(question);
    if (question->questionText) {
        questionTitleLabel->setText(question->questionText);
        // When fontColor() gives none, the title keeps the colour it already has.
        if (auto c = fontColor()) questionTitleLabel->textColor = *c;
    }
    showRequired(requiredLabel, *question);
}

void FeedbackFormSingleSelectCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    // The returned position follows the title's height, so the table moves down when the title
    // wraps.
    const double y = layoutQuestionLabel(questionTitleLabel, requiredLabel, 12);
    tableView->setFrame(platform::Rect(kPadding, y, bounds().size.width - 2 * kPadding, tableViewHeightConstraint->constant));
}

}  // namespace tovik
