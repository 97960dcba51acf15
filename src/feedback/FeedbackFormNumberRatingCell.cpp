/*
 * Binds a question's answers to a fixed row of eleven buttons and writes the pressed one back into
 * the question. setQuestion titles the buttons, fills the end captions and highlights the button
 * whose title equals the stored answer; a tap runs buttonPressed, which highlights and records.
 * Both go through setSelectedButton, and selectedButton is the one record of which button is drawn
 * as chosen. The static height functions repeat the arithmetic of layoutSubviews, so a change of
 * spacing has to be made in both.
 */
#include "feedback/FeedbackFormNumberRatingCell.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/runtime/Runtime.h"

namespace tovik {

using platform::Color;
using platform::Rect;

namespace {
const Color kIdleFill = Color::fromBytes(232, 233, 239);
const Color kIdleTitle = Color::fromBytes(139, 144, 167);

std::shared_ptr<platform::Label> makeCaption(platform::TextAlignment alignment) {
    auto label = std::make_shared<platform::Label>();
    label->font = platform::Font::systemFont(12);
    label->textColor = kIdleTitle;
    label->textAlignment = alignment;
    label->numberOfLines = 0;
    label->setHidden(true);
    return label;
}

// The captions share the row below the buttons: each wraps within its half, apart by a gap.
constexpr double kCaptionGap = 8;
constexpr double kCaptionMinimumHeight = 18;
// For 360 points available each caption gets (360 - 8) / 2 = 176; a width below the gap gives 0,
// not a negative one.
double captionWidth(double available) { return std::max(0.0, (available - kCaptionGap) / 2); }

// The low- and high-end captions of a question, as the binding picks them.
std::pair<std::optional<std::string>, std::optional<std::string>> captionsOf(const tovik::FeedbackQuestionsModel& question) {
    std::optional<std::string> low, high;
    if (question.answers)
        for (const auto& answer : *question.answers) {
            // These tests must stay the same as in setQuestion, or the height would be measured
            // for captions other than the ones shown. If several answers have the value 0 or 10,
            // the last with a label wins.
            if (!answer || !answer->displayValue) continue;
            if (answer->value == 0 && answer->label) low = answer->label;
            if (answer->value == 10 && answer->label) high = answer->label;
        }
    return {low, high};
}
}  // namespace

platform::Class* FeedbackFormNumberRatingCell::staticClass() {
    static platform::Class* cls =
        platform::Runtime::registerClass("FeedbackFormNumberRatingCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

FeedbackFormNumberRatingCell::FeedbackFormNumberRatingCell()
    : questionTitleLabel(makeQuestionLabel()),
      requiredLabel(makeRequiredLabel()),
      notLikelyLabel(makeCaption(platform::TextAlignment::Left)),
      veryLikelyLabel(makeCaption(platform::TextAlignment::Right)) {
    setClass(staticClass());
    for (int i = 0; i < kButtonCount; ++i) {
        auto button = std::make_shared<platform::Button>(Rect(), platform::ButtonType::Custom);
        button->setTitleColor(kIdleTitle, platform::kControlStateNormal);
        buttons.push_back(button);
    }
}

void FeedbackFormNumberRatingCell::addOutlets() {
    contentView()->addSubview(questionTitleLabel);
    contentView()->addSubview(requiredLabel);
    contentView()->addSubview(notLikelyLabel);
    contentView()->addSubview(veryLikelyLabel);
    for (const auto& button : buttons) contentView()->addSubview(button);
}

void FeedbackFormNumberRatingCell::awakeFromNib() {
    BaseFeedbackFormCell::awakeFromNib();
    // The cell owns its buttons, so a handler holding the cell strongly would form a cycle and
    // neither would be freed. A tap after the cell is gone does nothing.
    std::weak_ptr<FeedbackFormNumberRatingCell> weakSelf = sharedAs<FeedbackFormNumberRatingCell>();
    for (const auto& button : buttons) {
        std::weak_ptr<platform::Button> weakButton = button;
        button->addTarget(nullptr, "buttonPressed:", platform::kControlEventTouchUpInside,
                          [weakSelf, weakButton](platform::Control&, platform::Event*) {
                              auto self = weakSelf.lock();
                              auto b = weakButton.lock();
                              if (self && b) self->buttonPressed(b);
                          });
    }
}

void FeedbackFormNumberRatingCell::setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) {
    if (!isNewQuestion(question)) return;
    BaseFeedbackFormCell::setQuestion(question);
    if (question->questionText) questionTitleLabel->setText(question->questionText);
    showRequired(requiredLabel, *question);
    if (question->answers) {
        std::optional<std::string> low, high;
        for (const auto& answer : *question->answers) {
            if (!answer || !answer->displayValue) continue;
            // A displayOrder of 0 is taken as the first place, since 0 - 1 would wrap round in an
            // unsigned position. An order of 8 gives buttons[7].
            const std::uint64_t position = answer->displayOrder > 0 ? answer->displayOrder - 1 : 0;
            if (answer->value == 0 && answer->label) low = answer->label;
            if (answer->value == 10 && answer->label) high = answer->label;
            // The captions are read before this check, so an answer beyond the last button can
            // still name an end.
            if (position >= buttons.size()) continue;  // no button there
            const auto& button = buttons[position];
            button->setTitle(std::to_string(answer->value), platform::kControlStateNormal);
            button->setBackgroundColor(kIdleFill);
            button->setClipsToBounds(true);
            // The frame is still empty before the first layout; layoutSubviews sets the radius
            // again once the button has its size.
            button->layer().cornerRadius = button->frame().size.height / 2;
            button->layer().borderColor = Color::lightGrayColor();
            button->layer().borderWidth = kIdleRingWidth;
        }
        notLikelyLabel->setText(low);
        notLikelyLabel->setHidden(!low);
        veryLikelyLabel->setText(high);
        veryLikelyLabel->setHidden(!high);
        // A reused row shows this question's number, not the last one pressed on it.
        std::shared_ptr<platform::Button> shown;
        // The titles have to be set by now, as the stored text, such as "7", is looked up among
        // them.
        if (const auto* text = question->answerString())
            for (const auto& button : buttons)
                if (button->titleForState(platform::kControlStateNormal) == *text) shown = button;
        if (shown) setSelectedButton(shown);
        else {
            // The binding loop does not reset title colours, so the button chosen before gets its
            // idle title back here; the pointer is dropped only afterwards because
            // deselectSelectedButton reads it.
            deselectSelectedButton();
            selectedButton.reset();
        }
    }
    setNeedsLayout();
}

void FeedbackFormNumberRatingCell::updateMarkedAsInvalid() {
    const auto& q = question();
    if (!q) return;
    if (q->markedAsInvalid) questionTitleLabel->textColor = Color::systemRedColor();
    else if (q->questionText) questionTitleLabel->textColor = defaultFontColor();
}

void FeedbackFormNumberRatingCell::buttonPressed(const std::shared_ptr<platform::Button>& button) {
    setSelectedButton(button);
    auto q = question();
    if (!q) return;
    const auto title = button->titleForState(platform::kControlStateNormal);
    if (!title) return;
    // The number in the title is used as an index into the answers: "7" picks answers[7] and needs
    // at least eight of them, otherwise the question is left as it was. A null entry clears
    // selectedAnswerId, but the title is still stored as the answer.
    const long n = std::strtol(title->c_str(), nullptr, 10);
    if (!q->answers || n < 0 || n >= static_cast<long>(q->answers->size())) return;  // no answer to record
    const auto& answer = (*q->answers)[static_cast<std::size_t>(n)];
    q->selectedAnswerId = answer ? answer->id : std::nullopt;
    q->answerText = *title;
}

void FeedbackFormNumberRatingCell::setSelectedButton(const std::shared_ptr<platform::Button>& button) {
    // Must run before selectedButton is overwritten, or the former button would stay drawn as
    // chosen. A null button just clears the choice.
    deselectSelectedButton();
    selectedButton = button;
    if (!button) return;
    const auto fill = selectedColor();
    button->setBackgroundColor(fill);
    button->setTitleColor(titleColorForFill(fill), platform::kControlStateNormal);
    // Unfilled, the chosen number is told apart by a ring in its title colour.
    if (!fill) {
        button->layer().borderColor = titleColorForFill(fill);
        button->layer().borderWidth = kChosenRingWidth;
    }
}

void FeedbackFormNumberRatingCell::deselectSelectedButton() {
    if (!selectedButton) return;
    selectedButton->setBackgroundColor(kIdleFill);
    selectedButton->setTitleColor(kIdleTitle, platform::kControlStateNormal);
    // A chosen ring of 2 goes back to 0.5 here; a button without a border is left without one.
    if (selectedButton->layer().borderWidth > 0) {
        selectedButton->layer().borderColor = Color::lightGrayColor();
        selectedButton->layer().borderWidth = kIdleRingWidth;
    }
}

void FeedbackFormNumberRatingCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    const double y = layoutQuestionLabel(questionTitleLabel, requiredLabel, 12) + 8;
    const double available = bounds().size.width - 2 * kPadding;
    const double gap = 3;
    // With 360 points available, ten gaps of 3 leave 330, so each button is 30 wide and button 1
    // starts 33 after button 0.
    const double side = std::max(0.0, (available - gap * (kButtonCount - 1)) / kButtonCount);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->setFrame(Rect(kPadding + static_cast<double>(i) * (side + gap), y, side, side));
        if (buttons[i]->layer().borderWidth > 0) buttons[i]->layer().cornerRadius = side / 2;
    }
    const double half = captionWidth(available);
    auto height = [&](const platform::Label& l) { return std::max(kCaptionMinimumHeight, l.heightForWidth(half)); };
    notLikelyLabel->setFrame(Rect(kPadding, y + side + 4, half, height(*notLikelyLabel)));
    veryLikelyLabel->setFrame(Rect(kPadding + available - half, y + side + 4, half, height(*veryLikelyLabel)));
}

double FeedbackFormNumberRatingCell::captionsHeight(const FeedbackQuestionsModel& question, double width) {
    const double half = captionWidth(width - 2 * kPadding);
    const auto [low, high] = captionsOf(question);
    // The captions stand side by side, so the taller one counts, not the sum: 15 and 30 give 30,
    // and no captions still reserve 18.
    double height = kCaptionMinimumHeight;
    for (const auto& [text, alignment] : {std::pair{low, platform::TextAlignment::Left}, std::pair{high, platform::TextAlignment::Right}}) {
        if (!text) continue;
        auto probe = makeCaption(alignment);
        probe->setText(text);
        height = std::max(height, probe->heightForWidth(half));
    }
    return height;
}

double FeedbackFormNumberRatingCell::heightForQuestion(const FeedbackQuestionsModel& question, double width) {
    auto probe = makeQuestionLabel();
    probe->setText(question.questionText);
    // The 3 here is the gap of layoutSubviews, and the spacings below are its spacings too. At 360
    // usable points, with a 20-point title and 18-point captions, the row is 12 + 20 + 8 + 30 + 4
    // + 18 + 12 = 104.
    const double side = (width - 2 * kPadding - 3 * (kButtonCount - 1)) / kButtonCount;
    return 12 + std::max(probe->font.lineHeight(), probe->heightForWidth(width - 2 * kPadding - 14)) + 8 + side + 4 +
           captionsHeight(question, width) + 12;
}

}  // namespace tovik
