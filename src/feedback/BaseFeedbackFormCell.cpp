/*
 * Keeps a form row tied to the question it shows and gives it the form's look. Binding a question
 * starts an observation whose handler redraws the invalid mark through a virtual call, so derived
 * cells only override the drawing. Colours come from the delegate on request, with fixed
 * fallbacks, and the button and title helpers build on those lookups. The label helpers make the
 * question text and its marker and return the y at which a derived layout continues.
 */
#include "feedback/BaseFeedbackFormCell.h"

#include "platform/runtime/Runtime.h"
#include "platform/ui/Label.h"

namespace tovik {

using platform::Color;

platform::Class* BaseFeedbackFormCell::staticClass() {
    // The static local registers the class on the first call and hands out the same pointer
    // afterwards.
    static platform::Class* cls = platform::Runtime::registerClass("BaseFeedbackFormCell", platform::TableViewCell::staticClass());
    return cls;
}

BaseFeedbackFormCell::BaseFeedbackFormCell() {
    setClass(staticClass());
    setBackgroundColor(Color::whiteColor());
}

BaseFeedbackFormCell::~BaseFeedbackFormCell() = default;

void BaseFeedbackFormCell::awakeFromNib() {
    platform::TableViewCell::awakeFromNib();
    if (!outletsAdded_) {
        outletsAdded_ = true;
        addOutlets();
    }
    selectionStyle = platform::TableViewCellSelectionStyle::None;
    // Assigning a new controller destroys an earlier one together with its observations, so a
    // question is bound after this has run.
    kvoController_ = std::make_unique<platform::KVOController>();
}

void BaseFeedbackFormCell::setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) {
    if (question == question_) return;
    // Covers a cell that is bound without awakeFromNib having run.
    if (!kvoController_) kvoController_ = std::make_unique<platform::KVOController>();
    // The old observation ends before question_ is replaced, because it is looked up by the old
    // model's address. Passing null gets this far too and leaves the cell unbound.
    if (question_) kvoController_->unobserve(question_.get(), "markedAsInvalid");
    question_ = question;
    if (!question_) return;
    // The handler holds the cell weakly: it never runs once the cell is gone (its controller ends
    // the observation first), and never keeps it alive.
    std::weak_ptr<BaseFeedbackFormCell> weakSelf = sharedAs<BaseFeedbackFormCell>();
    kvoController_->observe(question_, "markedAsInvalid", platform::KVOController::New | platform::KVOController::Initial,
                            [weakSelf] {
                                if (auto self = weakSelf.lock()) self->updateMarkedAsInvalid();
                            });
}

std::optional<Color> BaseFeedbackFormCell::selectedColor() {
    // A colour once found is kept and the delegate is not asked again. An answer of none is not
    // cached, so the next call asks afresh.
    if (selectedColorCache_) return selectedColorCache_;
    auto d = feedbackDelegate();
    if (d && d->implements(FeedbackCellDelegate::Operation::BackgroundColor)) {
        auto c = d->backgroundColorForFeedbackCell(*this);
        if (c) selectedColorCache_ = c;
        return c;
    }
    selectedColorCache_ = Color::redColor();
    return selectedColorCache_;
}

std::optional<Color> BaseFeedbackFormCell::fontColor() {
    auto d = feedbackDelegate();
    if (d && d->implements(FeedbackCellDelegate::Operation::FontColor)) {
        // Unlike selectedColor, this asks on each call. When the delegate answers none, the last
        // colour held is returned, which may itself be none.
        if (auto c = d->fontColorForFeedbackCell(*this)) fontColorCache_ = c;
        return fontColorCache_;
    }
    fontColorCache_ = Color::blackColor();
    return fontColorCache_;
}

Color BaseFeedbackFormCell::defaultFontColor() { return Color::fromBytes(27, 20, 32); }

Color BaseFeedbackFormCell::titleColorForFill(const std::optional<Color>& fill) {
    if (fill) return Color::whiteColor();
    return fontColor().value_or(defaultFontColor());
}

void BaseFeedbackFormCell::applyButtonFill(platform::Button& button, const std::optional<Color>& fill) {
    // The title is worked out first because an unfilled button uses the same colour for its
    // outline.
    const Color title = titleColorForFill(fill);
    button.setBackgroundColor(fill);
    button.setTitleColor(title, platform::kControlStateNormal);
    button.layer().borderColor = title;
    button.layer().borderWidth = fill ? 0 : 1;
}

void BaseFeedbackFormCell::showRequired(const std::shared_ptr<platform::View>& requiredLabel, const FeedbackQuestionsModel& q) {
    if (requiredLabel) requiredLabel->setHidden(!q.required);
}

std::shared_ptr<platform::Label> BaseFeedbackFormCell::makeRequiredLabel() {
    auto label = std::make_shared<platform::Label>();
    label->setText(std::string("*"));
    label->textColor = Color::systemRedColor();
    label->font = platform::Font::boldSystemFont(17);
    label->setHidden(true);
    return label;
}

std::shared_ptr<platform::Label> BaseFeedbackFormCell::makeQuestionLabel() {
    auto label = std::make_shared<platform::Label>();
    label->font = platform::Font::boldSystemFont(17);
    label->numberOfLines = 0;
    label->textColor = defaultFontColor();
    return label;
}

double BaseFeedbackFormCell::layoutQuestionLabel(const std::shared_ptr<platform::Label>& label,
                                                 const std::shared_ptr<platform::View>& required, double y) {
    // The 14 taken off beside the padding is room for the marker: a gap of 2 and a width of 12.
    // With bounds 320 wide the label is 266 wide from x 20, and the marker spans 288 to 300,
    // ending at the right padding.
    const double width = bounds().size.width - 2 * kPadding - 14;
    // An empty text still takes one line, so the rows below do not move up.
    const double h = std::max(label->font.lineHeight(), label->heightForWidth(width));
    label->setFrame(platform::Rect(kPadding, y, width, h));
    if (required) required->setFrame(platform::Rect(kPadding + width + 2, y, 12, label->font.lineHeight()));
    return y + h;
}

}  // namespace tovik
