/*
 * Draws a row of numbered stars and keeps the row and its question in step. The constructor gives
 * each star its number as title, and those titles carry the rating: a tap reads the number back to
 * find the answer to store, and a newly bound question's answer text is matched against the titles
 * to restore the stars. Painting starts from the remembered star, with the whole row greyed first
 * and then coloured up to that star's position. Taps reach the cell only after awakeFromNib has
 * connected them.
 */
#include "feedback/FeedbackFormStarRateCell.h"

#include <algorithm>
#include <cstdlib>

#include "platform/runtime/Runtime.h"

namespace tovik {

using platform::Color;
using platform::Rect;

namespace {
const Color kChosen = Color::fromBytes(255, 175, 64);
const Color kUnchosen = Color::fromBytes(207, 207, 207);
// Used by both layoutSubviews and heightForQuestion, so the row's height follows a change of star
// size.
constexpr double kStarSize = 44;
}  // namespace

platform::Class* FeedbackFormStarRateCell::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackFormStarRateCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

FeedbackFormStarRateCell::FeedbackFormStarRateCell() : questionTitleLabel(makeQuestionLabel()), requiredLabel(makeRequiredLabel()) {
    setClass(staticClass());
    for (int n = 1; n <= kStarCount; ++n) {
        auto star = std::make_shared<Starbutton>();
        // The title is data as well as text: starButtonTapped parses it as a number and
        // setQuestion compares it with the stored answer, so both depend on this plain decimal
        // form.
        star->setTitle(std::to_string(n), platform::kControlStateNormal);
        starButtons.push_back(star);
    }
}

void FeedbackFormStarRateCell::addOutlets() {
    contentView()->addSubview(questionTitleLabel);
    contentView()->addSubview(requiredLabel);
    for (const auto& star : starButtons) {
        if (auto s = std::dynamic_pointer_cast<Starbutton>(star)) s->awakeFromNib();
        contentView()->addSubview(star);
    }
}

void FeedbackFormStarRateCell::awakeFromNib() {
    BaseFeedbackFormCell::awakeFromNib();
    // The cell owns the stars and each star is given its handler, so a strong capture of either
    // would tie them into a cycle that is never freed. Both are locked again at the tap.
    std::weak_ptr<FeedbackFormStarRateCell> weakSelf = sharedAs<FeedbackFormStarRateCell>();
    for (const auto& star : starButtons) {
        std::weak_ptr<platform::Button> weakStar = star;
        star->addTarget(nullptr, "starButtonTapped:", platform::kControlEventTouchUpInside,
                        [weakSelf, weakStar](platform::Control&, platform::Event*) {
                            auto self = weakSelf.lock();
                            auto s = weakStar.lock();
                            if (self && s) self->starButtonTapped(s);
                        });
    }
    deselectAllButtons();
}

void FeedbackFormStarRateCell::setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) {
    if (!isNewQuestion(question)) return;
    BaseFeedbackFormCell::setQuestion(question);
    if (question->questionText) questionTitleLabel->setText(question->questionText);
    showRequired(requiredLabel, *question);
    // A reused row shows this question's rating, not the last one tapped on it.
    std::shared_ptr<platform::Button> shown;
    // The stored text must equal a title exactly: "3" finds the third star, while text that equals
    // no title leaves the row unrated.
    if (const auto* text = question->answerString())
        for (const auto& star : starButtons)
            if (star->titleForState(platform::kControlStateNormal) == *text) shown = star;
    if (shown) setSelectedButton(shown);
    else {
        // Greying the stars doesn't forget the chosen one, so selectedButton is cleared
        // separately; otherwise selectedIndex would still report the previous question's star.
        deselectAllButtons();
        selectedButton.reset();
    }
    setNeedsLayout();
}

void FeedbackFormStarRateCell::updateMarkedAsInvalid() {
    const auto& q = question();
    if (!q) return;
    if (q->markedAsInvalid) questionTitleLabel->textColor = Color::systemRedColor();
    else if (q->questionText) questionTitleLabel->textColor = defaultFontColor();
}

// Colours the row first and then records the answer, so the stars respond even when there is no
// question or no answer at that position. Star "4" gives n = 4 and position 3, the fourth answer;
// a title that is no positive number falls back to position 0.
void FeedbackFormStarRateCell::starButtonTapped(const std::shared_ptr<platform::Button>& star) {
    setSelectedButton(star);
    auto q = question();
    if (!q) return;
    const std::string title = star->titleForState(platform::kControlStateNormal).value_or("");
    const long n = std::strtol(title.c_str(), nullptr, 10);
    const long position = n > 0 ? n - 1 : 0;
    if (!q->answers || position >= static_cast<long>(q->answers->size())) return;  // no answer to record
    const auto& answer = (*q->answers)[static_cast<std::size_t>(position)];
    // An empty entry in the list clears the id, but the star's number is still stored as text.
    q->selectedAnswerId = answer ? answer->id : std::nullopt;
    q->answerText = title;
}

// Greys everything before colouring, since going from star 5 down to star 3 must also turn off
// stars 4 and 5. For star 3, k is 2 and indexes 0 to 2 turn gold; a star outside the row gives -1,
// and none is coloured.
void FeedbackFormStarRateCell::setSelectedButton(const std::shared_ptr<platform::Button>& star) {
    deselectAllButtons();
    selectedButton = star;
    const long k = selectedIndex();
    for (long i = 0; i <= k && i < static_cast<long>(starButtons.size()); ++i) {
        starButtons[static_cast<std::size_t>(i)]->setTintColor(kChosen);
        starButtons[static_cast<std::size_t>(i)]->setTitleColor(Color::whiteColor(), platform::kControlStateNormal);
    }
}

long FeedbackFormStarRateCell::selectedIndex() const {
    auto it = std::find(starButtons.begin(), starButtons.end(), selectedButton);
    return it == starButtons.end() ? -1 : static_cast<long>(it - starButtons.begin());
}

void FeedbackFormStarRateCell::deselectAllButtons() {
    for (const auto& star : starButtons) deselectButton(star);
}

void FeedbackFormStarRateCell::deselectSelectedButton() { deselectButton(selectedButton); }

void FeedbackFormStarRateCell::deselectButton(const std::shared_ptr<platform::Button>& star) {
    if (!star) return;
    star->setTintColor(kUnchosen);
    star->setTitleColor(fontColor().value_or(Color::blackColor()), platform::kControlStateNormal);
}

void FeedbackFormStarRateCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    // The question label decides where the stars start, so a longer question pushes them down.
    // Star i then begins i * 56 to the right of the padding: 44 of star and 12 of gap.
    const double y = layoutQuestionLabel(questionTitleLabel, requiredLabel, 12) + 8;
    for (std::size_t i = 0; i < starButtons.size(); ++i)
        starButtons[i]->setFrame(Rect(kPadding + static_cast<double>(i) * (kStarSize + 12), y, kStarSize, kStarSize));
}

// Measures with a throwaway label, as no cell is needed for it. The 12 and 8 repeat the gaps in
// layoutSubviews and must change with them; the fixed parts come to 80, and the text counts as at
// least one line.
double FeedbackFormStarRateCell::heightForQuestion(const FeedbackQuestionsModel& question, double width) {
    auto probe = makeQuestionLabel();
    probe->setText(question.questionText);
    return 12 + std::max(probe->font.lineHeight(), probe->heightForWidth(width - 2 * kPadding - 14)) + 8 + kStarSize + 16;
}

}  // namespace tovik
