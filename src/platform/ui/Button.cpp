/*
 * Keeps titles, title colours and images per control state and copies the entries for the current
 * state into a label and an image view. Both subviews are created by the first call of their
 * setter. Changes to these entries or to the highlighted, selected or enabled flag end in
 * updateForState(), which overwrites what the subviews show, so text or images set directly on
 * them last only until the next update.
 */
#include "platform/ui/Button.h"

#include "platform/runtime/Runtime.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace tovik::platform {

Class* Button::staticClass() {
    static Class* cls = Runtime::registerClass("UIButton", Control::staticClass());
    return cls;
}

Button::Button(Rect frame, ButtonType type) : Control(frame), type_(type) {
    setClass(staticClass());
    setOpaque(false);
    // This normal-state entry is also the fallback colour for states that have none of their own.
    if (type == ButtonType::System) titleColors_[kControlStateNormal] = Color::systemBlueColor();
    else titleColors_[kControlStateNormal] = Color::whiteColor();
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) { return std::make_shared<Button>(Rect(), type); }

void Button::setTitle(std::optional<std::string> title, ControlState state) {
    // Storing nullopt for a state makes titleForState() fall back to the normal title; the label
    // is created even then.
    titles_[state] = std::move(title);
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<Label>(bounds());
        titleLabel_->textAlignment = TextAlignment::Center;
        titleLabel_->font = Font::systemFont(15);
        addSubview(titleLabel_);
    }
    updateForState();
}

std::optional<std::string> Button::titleForState(ControlState state) const {
    auto it = titles_.find(state);
    // The state is looked up as a whole, not bit by bit: a button that is both highlighted and
    // selected does not use a title set for selected alone, but the normal one.
    if (it != titles_.end() && it->second) return it->second;
    auto normal = titles_.find(kControlStateNormal);
    return normal == titles_.end() ? std::nullopt : normal->second;
}

std::optional<std::string> Button::currentTitle() const { return titleForState(state()); }

void Button::setTitleColor(Color color, ControlState state) {
    titleColors_[state] = color;
    updateForState();
}

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
    images_[state] = std::move(image);
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>(bounds());
        // Index 0 keeps the image behind the title label, whichever of the two was created first.
        insertSubview(imageView_, 0);
    }
    updateForState();
}

std::shared_ptr<Image> Button::imageForState(ControlState state) const {
    auto it = images_.find(state);
    // A null image stored for a state counts as no entry, so the normal image is used.
    if (it != images_.end() && it->second) return it->second;
    auto normal = images_.find(kControlStateNormal);
    return normal == images_.end() ? nullptr : normal->second;
}

void Button::updateForState() {
    ControlState s = state();
    if (titleLabel_) {
        titleLabel_->setText(titleForState(s));
        auto c = titleColors_.find(s);
        if (c == titleColors_.end()) c = titleColors_.find(kControlStateNormal);
        if (c != titleColors_.end()) titleLabel_->textColor = c->second;
    }
    if (imageView_) imageView_->setImage(imageForState(s));
}

void Button::setHighlighted(bool h) {
    // The base class must store the flag first, because updateForState() reads it back through
    // state(). The two setters below follow the same order.
    Control::setHighlighted(h);
    updateForState();
}
void Button::setSelected(bool sel) {
    Control::setSelected(sel);
    updateForState();
}
void Button::setEnabled(bool e) {
    Control::setEnabled(e);
    updateForState();
}

void Button::layoutSubviews() {
    if (titleLabel_) titleLabel_->setFrame(bounds().isEmpty() ? Rect() : Rect(Point{}, bounds().size));
    if (imageView_) imageView_->setFrame(Rect(Point{}, bounds().size));
}

Size Button::intrinsicContentSize() const {
    Size s{0, 0};
    if (titleLabel_) {
        Size t = titleLabel_->intrinsicContentSize();
        // Adds 16 to the label's width and keeps the height at 30 or more: a label of 40 by 18
        // gives 56 by 30. An image does not count, so a button without a title label reports zero.
        s = {t.width + 16, std::max(t.height, 30.0)};
    }
    return s;
}

}  // namespace tovik::platform
