/*
 * Shows items as a row of buttons of equal width and reports the index of a tapped one through
 * onSelect. setItems discards the old buttons and builds one per item, while setSelectedItem just
 * updates the existing ones. A tap arrives through a button's touch-up handler or, outside the
 * buttons, through the bar's touchesEnded. Neither path changes selected_, so the receiver of
 * onSelect has to call setSelectedItem to move the highlight.
 */
#include "platform/ui/TabBar.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Touch.h"

namespace tovik::platform {

// ---- item view ----

Class* TabBarButton::staticClass() {
    static Class* cls = [] {
        // Has to be registered before the constructor looks the label's class up by name.
        Runtime::registerClass("UITabBarButtonLabel", Label::staticClass());
        return Runtime::registerClass("UITabBarButton", Control::staticClass());
    }();
    return cls;
}

TabBarButton::TabBarButton(std::shared_ptr<TabBarItem> item) : item_(item) {
    setClass(staticClass());
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setClass(Runtime::classNamed("UITabBarButtonLabel"));
    titleLabel_->textAlignment = TextAlignment::Center;
    titleLabel_->font = Font::systemFont(10);
    refresh();
}

// The way to make a button: the constructor creates the label but does not add it as a subview,
// which happens here once a shared_ptr owns the button.
std::shared_ptr<TabBarButton> TabBarButton::buttonForItem(std::shared_ptr<TabBarItem> item) {
    auto button = std::make_shared<TabBarButton>(std::move(item));
    button->addSubview(button->titleLabel_);
    return button;
}

void TabBarButton::refresh() {
    auto item = item_.lock();
    // The button does not keep its item alive; once the item is gone the title is cleared.
    titleLabel_->setText(item ? item->title() : std::nullopt);
    titleLabel_->textColor = isSelected() ? Color::systemBlueColor() : Color::grayColor();
}

void TabBarButton::setSelected(bool s) {
    // The base class stores the state first, because refresh reads isSelected to choose the
    // colour.
    Control::setSelected(s);
    refresh();
}

void TabBarButton::layoutSubviews() {
    // The label fills the item, so wherever the item is touched its title is under the touch.
    titleLabel_->setFrame(Rect(Point{}, bounds().size));
}

void TabBarButton::boundsSizeDidChange(Size oldSize) {
    Control::boundsSizeDidChange(oldSize);
    titleLabel_->setFrame(Rect(Point{}, bounds().size));
}

// ---- bar ----

Class* TabBar::staticClass() {
    static Class* cls = [] {
        TabBarButton::staticClass();
        return Runtime::registerClass("UITabBar", View::staticClass());
    }();
    return cls;
}

TabBar::TabBar(Rect frame) : View(frame) {
    setClass(staticClass());
    setBackgroundColor(Color::fromBytes(248, 248, 248));
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items) {
    for (auto& button : buttons_) button->removeFromSuperview();
    buttons_.clear();
    items_ = std::move(items);
    // The selection outlives a change of items: if the same item object is in the new list, its
    // button starts out selected.
    const auto selected = selected_.lock();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto button = TabBarButton::buttonForItem(items_[i]);
        // The null check matters: with nothing selected, a null item would otherwise compare equal
        // and be highlighted.
        button->setSelected(items_[i] && items_[i] == selected);
        std::weak_ptr<TabBar> weak = std::static_pointer_cast<TabBar>(shared_from_this());
        // The index is captured by value and stays right because setItems replaces the buttons
        // along with the list. The weak pointer avoids a cycle, as the bar owns the buttons that
        // hold these handlers.
        button->addTarget(nullptr, "", kControlEventTouchUpInside, [weak, i](Control&, Event*) {
            if (auto self = weak.lock(); self && self->onSelect) self->onSelect(i);
        });
        addSubview(button);
        buttons_.push_back(button);
    }
    layoutItemViews();
}

void TabBar::setSelectedItem(const std::shared_ptr<TabBarItem>& item) {
    selected_ = item;
    // Items are matched by identity, not by title; passing null deselects every button.
    for (auto& button : buttons_) button->setSelected(item && button->item() == item);
}

void TabBar::touchesEnded(const TouchSet& touches, Event*) {
    // A touch on the bar outside every item view (an empty bar or a zero-width slot) selects by slot.
    if (touches.empty() || items_.empty()) return;
    Point p = touches.front()->locationInView(this);
    if (!bounds().containsPoint(p)) return;
    // With four items in 390 points a slot is 97.5 wide, so x = 200 gives 2.05 and selects index
    // 2.
    auto index = static_cast<std::size_t>((p.x - bounds().minX()) / (bounds().size.width / items_.size()));
    if (index < items_.size() && onSelect) onSelect(index);
}

void TabBar::layoutSubviews() { layoutItemViews(); }

void TabBar::boundsSizeDidChange(Size oldSize) {
    View::boundsSizeDidChange(oldSize);
    // Placed at once, so a touch right after the bar was sized finds its items.
    layoutItemViews();
}

void TabBar::layoutItemViews() {
    if (buttons_.empty()) return;
    const Rect b = bounds();
    const double w = b.size.width / static_cast<double>(buttons_.size());
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // Buttons are at most 49 points high and sit at the top. In a bar 83 high the lowest 34
        // points hold no button, and a touch there is resolved by slot in touchesEnded.
        buttons_[i]->setFrame(Rect(b.minX() + static_cast<double>(i) * w, b.minY(), w, std::min(b.size.height, 49.0)));
        // Picks up a title changed since the last layout.
        buttons_[i]->refresh();
    }
}

}  // namespace tovik::platform
