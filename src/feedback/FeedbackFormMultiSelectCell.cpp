/*
 * Shows a question's options as rows of an inner table and keeps the chosen ones in step with the
 * question's answerText. setQuestion binds the question, sizes the table and calls
 * syncSelectedAnswers, which rebuilds chosen_ from what the question holds. After that, taps
 * arrive through the table's delegate calls and change chosen_ by row position, and writeAnswer
 * copies the list back. The question is the lasting store and chosen_ a working copy, so a change
 * to chosen_ that should count has to be followed by writeAnswer. awakeFromNib connects the table
 * to this cell.
 */
#include "feedback/FeedbackFormMultiSelectCell.h"

#include <algorithm>

#include "platform/runtime/Runtime.h"

namespace tovik {

using platform::IndexPath;
using platform::Rect;

platform::Class* FeedbackFormMultiSelectCell::staticClass() {
    static platform::Class* cls =
        platform::Runtime::registerClass("FeedbackFormMultiSelectCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

FeedbackFormMultiSelectCell::FeedbackFormMultiSelectCell()
    : questionTitleLabel(makeQuestionLabel()),
      requiredLabel(makeRequiredLabel()),
      tableView(std::make_shared<platform::TableView>()),
      tableViewHeightConstraint(std::make_shared<platform::LayoutConstraint>(0)) {
    setClass(staticClass());
    // The table is laid out as tall as its rows together, so it has nothing to scroll.
    tableView->setScrollEnabled(false);
}

void FeedbackFormMultiSelectCell::addOutlets() {
    contentView()->addSubview(questionTitleLabel);
    contentView()->addSubview(requiredLabel);
    contentView()->addSubview(tableView);
}

// Clears only the working copy. writeAnswer is not called here, since it would replace the old
// question's answer with none; binding that question again restores the rows from it.
void FeedbackFormMultiSelectCell::prepareForReuse() {
    BaseFeedbackFormCell::prepareForReuse();
    chosen_.clear();
}

void FeedbackFormMultiSelectCell::awakeFromNib() {
    BaseFeedbackFormCell::awakeFromNib();
    chosen_.clear();
    tableView->dataSource = sharedAs<platform::TableViewDataSource>();
    tableView->setDelegate(sharedAs<platform::TableViewDelegate>());
    tableView->rowHeight = 100;  // estimated; every row answers its own height
    tableView->registerCell(FeedbackRadioButtonCell::kReuseIdentifier,
                            [] { return std::make_shared<FeedbackRadioButtonCell>(); });
}

bool FeedbackFormMultiSelectCell::isCheckbox() const {
    const auto& q = question();
    return q && q->questionType == std::string(kFeedbackQuestionTypeCheckbox);
}

void FeedbackFormMultiSelectCell::setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) {
    if (!isNewQuestion(question)) return;
    // isCheckbox below reads question(), so the base class has to take the question first.
    BaseFeedbackFormCell::setQuestion(question);
    if (question->questionText) questionTitleLabel->setText(question->questionText);
    tableViewHeightConstraint->constant = optionsHeight(*question, optionsWidth());
    tableView->allowsMultipleSelection = isCheckbox();
    syncSelectedAnswers();
    updateMarkedAsInvalid();
    showRequired(requiredLabel, *question);
    setNeedsLayout();
    layoutIfNeeded();
    tableView->reloadData();
    tableView->layoutIfNeeded();
    // The rows are selected again after the reload, as the first pass ran before the table had
    // loaded this question's options.
    syncSelectedAnswers();
}

void FeedbackFormMultiSelectCell::syncSelectedAnswers() {
    chosen_.clear();
    const auto& q = question();
    if (!q || !q->answers) return;
    const auto* stored = q->chosenAnswers();
    if (!stored) return;
    // addAnswerModel rewrites the question's answerText at each step, so the loop walks a copy
    // instead of the list being replaced.
    const auto copy = *stored;
    for (const auto& answer : copy) {
        // Options are matched by pointer, not by content: a separate model with equal text is not
        // found. With options A, B, C and a stored list C, A, rows 2 and 0 are selected and
        // chosen_ becomes C, A, so the order of choosing survives.
        auto it = std::find(q->answers->begin(), q->answers->end(), answer);
        if (it == q->answers->end()) continue;  // not an option of this question
        tableView->selectRowAtIndexPath(IndexPath{0, static_cast<long>(it - q->answers->begin())}, true);
        addAnswerModel(answer);
    }
}

void FeedbackFormMultiSelectCell::updateMarkedAsInvalid() {
    const auto& q = question();
    if (!q) return;
    if (q->markedAsInvalid) questionTitleLabel->textColor = platform::Color::systemRedColor();
    else if (q->questionText) questionTitleLabel->textColor = defaultFontColor();
}

void FeedbackFormMultiSelectCell::writeAnswer() {
    auto q = question();
    if (!q) return;
    // No choice is stored as std::monostate rather than an empty list, so an unanswered question
    // holds no value.
    if (chosen_.empty()) q->answerText = std::monostate{};
    else q->answerText = chosen_;
}

void FeedbackFormMultiSelectCell::addAnswer(std::size_t position) {
    const auto& q = question();
    if (!q || !q->answers || position >= q->answers->size()) return;
    addAnswerModel((*q->answers)[position]);
}

void FeedbackFormMultiSelectCell::addAnswerModel(const std::shared_ptr<FeedbackAnswersModel>& answer) {
    chosen_.push_back(answer);
    writeAnswer();
}

void FeedbackFormMultiSelectCell::removeAnswer(std::size_t position) {
    const auto& q = question();
    if (!q || !q->answers || position >= q->answers->size()) return;
    const auto& answer = (*q->answers)[position];
    // The order of the remaining answers is kept: removing A from C, A, B leaves C, B. When the
    // last one goes, writeAnswer stores none.
    chosen_.erase(std::remove(chosen_.begin(), chosen_.end(), answer), chosen_.end());
    writeAnswer();
}

long FeedbackFormMultiSelectCell::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    const auto& q = question();
    return q && q->answers ? static_cast<long>(q->answers->size()) : 0;
}

std::shared_ptr<platform::TableViewCell> FeedbackFormMultiSelectCell::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const IndexPath& indexPath) {
    auto cell = table.dequeueReusableCell(FeedbackRadioButtonCell::kReuseIdentifier, indexPath);
    if (auto row = std::dynamic_pointer_cast<FeedbackRadioButtonCell>(cell)) {
        // Without an accent colour the chosen state takes the text colour, as an unfilled Submit does.
        const auto accent = selectedColor();
        row->backgroundColor = accent ? *accent : titleColorForFill(std::nullopt);
        row->fontColor = defaultFontColor();
        row->setIsCheckBox(isCheckbox());
        const auto& q = question();
        if (q && q->answers && indexPath.row < static_cast<long>(q->answers->size()))
            row->setAnswer((*q->answers)[static_cast<std::size_t>(indexPath.row)]);
    }
    return cell;
}

double FeedbackFormMultiSelectCell::tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                                    const IndexPath& indexPath) {
    const auto& q = question();
    if (!q || !q->answers || indexPath.row < 0 || indexPath.row >= static_cast<long>(q->answers->size())) return kRadioCellHeight;
    const auto& answer = (*q->answers)[static_cast<std::size_t>(indexPath.row)];
    return answer ? FeedbackRadioButtonCell::heightForAnswer(*answer, table.bounds().size.width) : kRadioCellHeight;
}

// Counts a null answer as kRadioCellHeight, just as tableViewHeightForRowAtIndexPath does; the two
// must agree, or the rows would not fill the table's frame exactly.
double FeedbackFormMultiSelectCell::optionsHeight(const FeedbackQuestionsModel& question, double width) {
    double height = 0;
    if (question.answers)
        for (const auto& answer : *question.answers)
            height += answer ? FeedbackRadioButtonCell::heightForAnswer(*answer, width) : kRadioCellHeight;
    return height;
}

double FeedbackFormMultiSelectCell::optionsWidth() const { return std::max(0.0, bounds().size.width - 2 * kPadding); }

void FeedbackFormMultiSelectCell::tableViewDidSelectRowAtIndexPath(platform::TableView&, const IndexPath& indexPath) {
    // A negative row turns into a huge std::size_t in the cast, which the bound check in addAnswer
    // turns away.
    addAnswer(static_cast<std::size_t>(indexPath.row));
}

void FeedbackFormMultiSelectCell::tableViewDidDeselectRowAtIndexPath(platform::TableView&, const IndexPath& indexPath) {
    removeAnswer(static_cast<std::size_t>(indexPath.row));
}

void FeedbackFormMultiSelectCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    double y = layoutQuestionLabel(questionTitleLabel, requiredLabel, 12);
    // The options' texts wrap within the table's width: their rows grow, and the table with them.
    const auto& q = question();
    const double width = optionsWidth();
    const double height = q ? optionsHeight(*q, width) : tableViewHeightConstraint->constant;
    // The old height and width are compared before they are overwritten below. Only a real change
    // reloads the rows, and the reload is followed by selecting the stored answers again.
    const bool changed = height != tableViewHeightConstraint->constant || tableView->bounds().size.width != width;
    tableViewHeightConstraint->constant = height;
    tableView->setFrame(Rect(kPadding, y + 8, width, height));
    if (changed && q) {
        tableView->reloadData();
        syncSelectedAnswers();
    }
}

// Works out the row height without a cell, so its spacings must follow layoutSubviews: 12 above
// the title, 8 between title and table, then 16 below. A 20-point title over two 50-point options
// gives 12 + 20 + 8 + 100 + 16 = 156.
double FeedbackFormMultiSelectCell::heightForQuestion(const FeedbackQuestionsModel& question, double width) {
    auto probe = makeQuestionLabel();
    probe->setText(question.questionText);
    return 12 + std::max(probe->font.lineHeight(), probe->heightForWidth(width - 2 * kPadding - 14)) + 8 +
           optionsHeight(question, width - 2 * kPadding) + 16;
}

}  // namespace tovik
