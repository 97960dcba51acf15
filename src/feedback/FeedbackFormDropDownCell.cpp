#include "feedback/FeedbackFormDropDownCell.h"

#include "feedback/FeedbackTopicsModel.h"
#include "platform/runtime/Runtime.h"

namespace tovik {

using platform::Rect;

platform::Class* FeedbackFormDropDownCell::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackFormDropDownCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

FeedbackFormDropDownCell::FeedbackFormDropDownCell()
    : titleLabel(makeQuestionLabel()),
      textField(std::make_shared<platform::TextField>()),
      requiredLabel(makeRequiredLabel()),
      picker(std::make_shared<platform::PickerView>(Rect(0, 0, 100, 200))) {
    setClass(staticClass());
    // The rounded border below is the field's only one.
    textField->borderStyle = platform::TextBorderStyle::None;
    textField->setPlaceholder(std::string(kChooseTitle));
    textField->layer().borderWidth = 1;
    textField->layer().borderColor = platform::Color::fromBytes(238, 238, 238);
    textField->layer().cornerRadius = 5;
    picker->setBackgroundColor(platform::Color::groupTableViewBackgroundColor());
}

void FeedbackFormDropDownCell::addOutlets() {
    contentView()->addSubview(titleLabel);
    contentView()->addSubview(requiredLabel);
    contentView()->addSubview(textField);
}

void FeedbackFormDropDownCell::awakeFromNib() {
    // The wiring below needs shared pointers to the cell itself, which do not exist yet while its
    // constructor runs.
    BaseFeedbackFormCell::awakeFromNib();
    // The picker shows its selection indicator and replaces the keyboard of the field.
    picker->dataSource = sharedAs<platform::PickerViewDataSource>();
    picker->delegate = sharedAs<platform::PickerViewDelegate>();
    textField->inputView = picker;
}

void FeedbackFormDropDownCell::setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) {
    // The lines below use `question` unchecked, so they rely on isNewQuestion to refuse a null
    // one.
    if (!isNewQuestion(question)) return;
    BaseFeedbackFormCell::setQuestion(question);
    if (question->questionText) titleLabel->setText(question->questionText);
    const auto* text = question->answerString();
    textField->setText(text ? *text : std::string());
    // This and the next call read question(), not the parameter, so the base class has to receive
    // the new question first.
    syncSelectedAnswers();
    updateMarkedAsInvalid();
    showRequired(requiredLabel, *question);
    setNeedsLayout();
}

void FeedbackFormDropDownCell::updateMarkedAsInvalid() {
    const auto& q = question();
    if (!q) return;
    // The way back to the default colour is needed as well, because the label may still be red
    // from an earlier marking.
    if (q->markedAsInvalid) titleLabel->textColor = platform::Color::systemRedColor();
    else if (q->questionText) titleLabel->textColor = defaultFontColor();
}

void FeedbackFormDropDownCell::syncSelectedAnswers() {
    const auto& q = question();
    if (!q) return;
    // Row 0 stands when nothing is selected or the id matches no answer. If the third answer is
    // selected, i is 2 and the row is 3. With duplicate ids the first one wins.
    long row = 0;
    if (q->answers && q->selectedAnswerId) {
        for (std::size_t i = 0; i < q->answers->size(); ++i) {
            const auto& a = (*q->answers)[i];
            if (a && a->id == q->selectedAnswerId) {
                row = static_cast<long>(i) + 1;
                break;
            }
        }
    }
    picker->selectRow(row, 0, true);
}

std::shared_ptr<FeedbackTopicsModel> FeedbackFormDropDownCell::topicAt(long position) {
    auto d = feedbackDelegate();
    // The sign is checked before the cast below, which would turn -1 into a huge index. Null sends
    // the callers on to the question's own answers.
    if (position < 0 || !d || !d->implements(FeedbackCellDelegate::Operation::DropDownTopicForIndex)) return nullptr;
    return d->feedbackCellDropDownTopicForIndex(*this, static_cast<std::size_t>(position));
}

std::shared_ptr<FeedbackAnswersModel> FeedbackFormDropDownCell::answerAt(long position) const {
    const auto& q = question();
    // Guards the index only; the entry found may itself be null, which callers have to test.
    if (!q || !q->answers || position < 0 || position >= static_cast<long>(q->answers->size())) return nullptr;
    return (*q->answers)[static_cast<std::size_t>(position)];
}

std::optional<std::string> FeedbackFormDropDownCell::titleForPickerOptionAtIndex(long row) {
    if (row == 0) return std::string(kChooseTitle);
    // A topic ends the search even when it has no text, so an answer at the same position is then
    // not used.
    if (auto topic = topicAt(row - 1)) return topic->topicText;
    if (auto answer = answerAt(row - 1)) return answer->label;
    return std::nullopt;
}

long FeedbackFormDropDownCell::pickerViewNumberOfRowsInComponent(platform::PickerView&, long) {
    const auto& q = question();
    // Counts the question's own answers, also where the titles come from topics. Three answers
    // give 4 rows; no question or no answers gives 1.
    return 1 + (q && q->answers ? static_cast<long>(q->answers->size()) : 0);
}

std::optional<std::string> FeedbackFormDropDownCell::pickerViewTitleForRow(platform::PickerView&, long row, long) {
    return titleForPickerOptionAtIndex(row);
}

void FeedbackFormDropDownCell::pickerViewDidSelectRow(platform::PickerView&, long row, long) {
    auto q = question();
    if (!q) return;
    if (row == 0) {
        textField->setText(kChooseTitle);
        q->selectedAnswerId.reset();
        q->answerText = std::monostate{};
    } else {
        // Both stay empty when the row has neither a topic nor an answer; the field and the stored
        // answer are then cleared.
        std::optional<std::string> text, identifier;
        if (auto topic = topicAt(row - 1)) {
            text = topic->topicText;
            // Kept in selectedAnswerId, which syncSelectedAnswers later compares with the ids of
            // the question's answers.
            identifier = topic->topicAnswerId;
        } else if (auto answer = answerAt(row - 1)) {
            text = answer->label;
            identifier = answer->id;
        }
        textField->setText(text.value_or(""));
        q->selectedAnswerId = identifier;
        if (text) q->answerText = *text;
        else q->answerText = std::monostate{};
    }
    // The delegate is told after the question has changed, so it can read the new choice there. It
    // gets the picker row, not the option index: the first option is reported as 1.
    auto d = feedbackDelegate();
    if (d && d->implements(FeedbackCellDelegate::Operation::DropDownDidSelect))
        d->feedbackCellDropDownDidSelectIndex(*this, static_cast<std::size_t>(row));
    textField->resignFirstResponder();
}

void FeedbackFormDropDownCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    double y = layoutQuestionLabel(titleLabel, requiredLabel, 12);
    textField->setFrame(Rect(kPadding, y + 8, bounds().size.width - 2 * kPadding, 44));
}

double FeedbackFormDropDownCell::heightForQuestion(const FeedbackQuestionsModel& question, double width) {
    auto probe = makeQuestionLabel();
    probe->setText(question.questionText);
    // Repeats the distances of layoutSubviews and adds 16 below the field, so change both
    // together. A label 20 high gives 12 + 20 + 8 + 44 + 16 = 100.
    return 12 + std::max(probe->font.lineHeight(), probe->heightForWidth(width - 2 * kPadding - 14)) + 8 + 44 + 16;
}

}  // namespace tovik
