#include "feedback/FeedbackFormEmailCell.h"

#include "platform/runtime/Runtime.h"

namespace tovik {

using platform::Color;
using platform::Rect;

namespace {
// Explicit ASCII ranges keep the result independent of the locale, and the bytes of a non-ASCII
// UTF-8 character fall outside them.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLocalCharacter(char c) {
    return isLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
// Narrower than the local part: "_", "%" and "+" are refused after the "@".
bool isDomainCharacter(char c) { return isLetter(c) || isDigit(c) || c == '.' || c == '-'; }
}  // namespace

platform::Class* FeedbackFormEmailCell::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackFormEmailCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

FeedbackFormEmailCell::FeedbackFormEmailCell()
    : questionLabel(makeQuestionLabel()),
      textfield(std::make_shared<platform::TextField>()),
      requiredLabel(makeRequiredLabel()),
      emailStatusLabel(std::make_shared<platform::Label>()) {
    setClass(staticClass());
    textfield->keyboardType = platform::KeyboardType::EmailAddress;
    textfield->setTextContentType(std::string(platform::kTextContentTypeEmailAddress));
    // The rounded border below is the field's only one.
    textfield->borderStyle = platform::TextBorderStyle::None;
    textfield->layer().borderWidth = 1;
    textfield->layer().borderColor = Color::fromBytes(238, 238, 238);
    textfield->layer().cornerRadius = 5;
    emailStatusLabel->setText(std::string("Please enter a valid e-mail address"));
    emailStatusLabel->font = platform::Font::systemFont(12);
}

void FeedbackFormEmailCell::addOutlets() {
    contentView()->addSubview(questionLabel);
    contentView()->addSubview(requiredLabel);
    contentView()->addSubview(textfield);
    contentView()->addSubview(emailStatusLabel);
}

FeedbackFormEmailCell::~FeedbackFormEmailCell() {
    // Stops listening to the field's edits.
    textfield->removeTarget(nullptr, "textfieldDidChange:", platform::kControlEventEditingChanged);
}

void FeedbackFormEmailCell::awakeFromNib() {
    BaseFeedbackFormCell::awakeFromNib();
    textfield->delegate = sharedAs<platform::TextFieldDelegate>();
    // The clear colour hides the message while its text and frame stay, so showing it needs no new
    // layout.
    emailStatusLabel->textColor = Color::clearColor();
    // The cell owns the field and the field keeps this handler. A strong pointer here would form a
    // cycle, and the destructor would not run.
    std::weak_ptr<FeedbackFormEmailCell> weakSelf = sharedAs<FeedbackFormEmailCell>();
    textfield->addTarget(nullptr, "textfieldDidChange:", platform::kControlEventEditingChanged,
                         [weakSelf](platform::Control&, platform::Event*) {
                             if (auto self = weakSelf.lock()) self->textfieldDidChange();
                         });
}

void FeedbackFormEmailCell::setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) {
    if (!isNewQuestion(question)) return;
    BaseFeedbackFormCell::setQuestion(question);
    if (question->questionText) questionLabel->setText(question->questionText);
    const auto* text = question->answerString();
    textfield->setText(text ? *text : std::string());
    // A message shown for the cell's previous question must not carry over to this one.
    emailStatusLabel->textColor = Color::clearColor();
    showRequired(requiredLabel, *question);
    setNeedsLayout();
}

void FeedbackFormEmailCell::updateMarkedAsInvalid() {
    const auto& q = question();
    if (!q) return;
    // Empty and wrong text are shown in different places. A marked, required, empty field turns
    // the question label red and shows no message; "abc" leaves the label in its default colour
    // and shows the message.
    const bool empty = textfield->text().empty();
    if (q->markedAsInvalid && q->required && empty) questionLabel->textColor = Color::systemRedColor();
    else if (q->questionText) questionLabel->textColor = defaultFontColor();
    // Does not depend on `markedAsInvalid` or `required`: wrong text in an optional field shows
    // the message too.
    if (!empty) emailStatusLabel->textColor = q->emailValid ? Color::clearColor() : Color::systemRedColor();
    else emailStatusLabel->textColor = Color::clearColor();
}

bool FeedbackFormEmailCell::isValidEmail(std::string_view text) {
    // local "@" rest, with no "@" in either part (neither character class holds one).
    const auto at = text.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    for (std::size_t i = 0; i < at; ++i)
        if (!isLocalCharacter(text[i])) return false;
    const std::string_view rest = text.substr(at + 1);
    // An empty rest, as in "ann@", passes this loop and is refused below for want of a dot.
    for (char c : rest)
        if (!isDomainCharacter(c)) return false;
    // The final part has letters only, so it follows the last dot; the part before it is not empty.
    const auto dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view top = rest.substr(dot + 1);
    if (top.size() < 2 || top.size() > 4) return false;
    for (char c : top)
        if (!isLetter(c)) return false;
    return true;
}

bool FeedbackFormEmailCell::textFieldShouldReturn(platform::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void FeedbackFormEmailCell::textfieldDidChange() {
    auto q = question();
    if (!q) return;
    const std::string& text = textfield->text();
    // Empty text counts as not valid here, so readers of the flag have to check for emptiness
    // first, as updateMarkedAsInvalid does.
    q->emailValid = isValidEmail(text);
    // The monostate stands for no answer, which keeps a cleared field apart from an answer of
    // empty text.
    if (text.empty()) q->answerText = std::monostate{};
    else q->answerText = text;
}

void FeedbackFormEmailCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    const double y = layoutQuestionLabel(questionLabel, requiredLabel, 12) + 8;
    const double w = bounds().size.width - 2 * kPadding;
    textfield->setFrame(Rect(kPadding, y, w, 44));
    // 48 is the field's height of 44 plus a gap of 4.
    emailStatusLabel->setFrame(Rect(kPadding, y + 48, w, 18));
}

double FeedbackFormEmailCell::heightForQuestion(const FeedbackQuestionsModel& question, double width) {
    // The method is static and has no cell to measure, so a temporary label made like the real one
    // stands in.
    auto probe = makeQuestionLabel();
    probe->setText(question.questionText);
    // Follows layoutSubviews and adds 12 at the bottom, with the message's 18 counted even while
    // it is hidden. A label 20 high gives 118.
    return 12 + std::max(probe->font.lineHeight(), probe->heightForWidth(width - 2 * kPadding - 14)) + 8 + 44 + 4 + 18 + 12;
}

}  // namespace tovik
