#include "feedback/FeedbackFormLongTextCell.h"

#include "platform/runtime/Runtime.h"

namespace tovik {

using platform::Color;
using platform::Rect;

namespace {
constexpr double kTextHeight = 120;

// The byte length of the UTF-8 sequence that starts with `lead` (1 for a stray byte) and its units.
void sequenceAt(std::string_view text, std::size_t i, std::size_t& bytes, std::size_t& units) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = 1;
    if (lead >= 0xF0 && lead <= 0xF4) n = 4;
    else if (lead >= 0xE0) n = 3;
    else if (lead >= 0xC2 && lead < 0xE0) n = 2;
    if (n > 1) {
        if (i + n > text.size()) n = 1;
        else
            for (std::size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                    n = 1;
                    break;
                }
    }
    bytes = n;
    units = n == 4 ? 2 : 1;
}
}  // namespace

std::size_t FeedbackFormLongTextCell::utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t b, u;
        sequenceAt(text, i, b, u);
        i += b;
        units += u;
    }
    return units;
}

std::string FeedbackFormLongTextCell::prefixOfUtf16Units(std::string_view text, std::size_t limit) {
    std::size_t units = 0, i = 0;
    while (i < text.size()) {
        std::size_t b, u;
        sequenceAt(text, i, b, u);
        if (units + u > limit) break;
        units += u;
        i += b;
    }
    return std::string(text.substr(0, i));
}

platform::Class* FeedbackFormLongTextCell::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackFormLongTextCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

FeedbackFormLongTextCell::FeedbackFormLongTextCell()
    : questionLabel(makeQuestionLabel()),
      charactersLeft(std::make_shared<platform::Label>()),
      requiredLabel(makeRequiredLabel()),
      answerTextfield(std::make_shared<platform::TextView>()) {
    setClass(staticClass());
    charactersLeft->font = platform::Font::systemFont(12);
    charactersLeft->textColor = Color::fromBytes(139, 144, 167);
    charactersLeft->textAlignment = platform::TextAlignment::Right;
    answerTextfield->font = platform::Font::systemFont(15);
    answerTextfield->setBackgroundColor(Color::whiteColor());
}

void FeedbackFormLongTextCell::addOutlets() {
    contentView()->addSubview(questionLabel);
    contentView()->addSubview(requiredLabel);
    contentView()->addSubview(answerTextfield);
    contentView()->addSubview(charactersLeft);
}

void FeedbackFormLongTextCell::awakeFromNib() {
    BaseFeedbackFormCell::awakeFromNib();
    answerTextfield->textViewDelegate = sharedAs<platform::TextViewDelegate>();
    answerTextfield->layer().borderColor = Color::fromBytes(238, 238, 238);
    answerTextfield->layer().borderWidth = 1;
    answerTextfield->layer().cornerRadius = 5;
    answerTextfield->setClipsToBounds(true);
    updateCharacterCount();
}

void FeedbackFormLongTextCell::setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) {
    if (!isNewQuestion(question)) return;
    BaseFeedbackFormCell::setQuestion(question);
    if (question->questionText) questionLabel->setText(question->questionText);
    const auto* text = question->answerString();
    answerTextfield->setText(text ? *text : std::string());
    updateCharacterCount();
    showRequired(requiredLabel, *question);
    questionLabel->textColor = defaultFontColor();
    setNeedsLayout();
}

void FeedbackFormLongTextCell::updateMarkedAsInvalid() {
    const auto& q = question();
    if (!q) return;
    if (q->markedAsInvalid) questionLabel->textColor = Color::systemRedColor();
    else if (q->questionText) questionLabel->textColor = fontColor().value_or(defaultFontColor());
}

void FeedbackFormLongTextCell::updateCharacterCount() {
    const std::string& text = answerTextfield->text();
    std::size_t length = utf16Length(text);
    if (length > kMaxCharacters) {
        answerTextfield->setText(prefixOfUtf16Units(text, kMaxCharacters));
        length = utf16Length(answerTextfield->text());
    }
    const std::size_t left = length >= kMaxCharacters ? 0 : kMaxCharacters - length;
    charactersLeft->setText(std::to_string(left) + " characters left");
}

void FeedbackFormLongTextCell::textViewDidChange(platform::TextView& textView) {
    updateCharacterCount();
    auto q = question();
    if (!q) return;
    if (textView.text().empty()) q->answerText = std::monostate{};
    else q->answerText = textView.text();
}

bool FeedbackFormLongTextCell::textViewShouldChangeTextInRange(platform::TextView& textView, std::size_t, std::size_t,
                                                               const std::string& replacement) {
    if (replacement == "\n") {
        textView.resignFirstResponder();
        return false;
    }
    if (utf16Length(textView.text()) >= kMaxCharacters) return replacement.empty();
    return true;
}

void FeedbackFormLongTextCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    const double y = layoutQuestionLabel(questionLabel, requiredLabel, 12) + 8;
    const double w = bounds().size.width - 2 * kPadding;
    answerTextfield->setFrame(Rect(kPadding, y, w, kTextHeight));
    charactersLeft->setFrame(Rect(kPadding, y + kTextHeight + 4, w, 18));
}

double FeedbackFormLongTextCell::heightForQuestion(const FeedbackQuestionsModel& question, double width) {
    auto probe = makeQuestionLabel();
    probe->setText(question.questionText);
    return 12 + std::max(probe->font.lineHeight(), probe->heightForWidth(width - 2 * kPadding - 14)) + 8 + kTextHeight + 4 +
           18 + 12;
}

}  // namespace tovik
