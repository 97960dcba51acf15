/*
 * Mirrors the top of a stack of items onto a title label and a back button. A change to the stack
 * runs refresh(), which builds both subviews on its first run, then updates them and asks for
 * layout. A tap on the button only calls onBack; the stack itself changes when the owner pops or
 * sets items.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

namespace tovik::platform {

Class* NavigationBar::staticClass() {
    static Class* cls = [] {
        Class* c = Runtime::registerClass("UINavigationBar", View::staticClass());
        Runtime::registerClass("_UIButtonBarButton", Button::staticClass());
        return c;
    }();
    return cls;
}

NavigationBar::NavigationBar(Rect frame) : View(frame) {
    setClass(staticClass());
    setBackgroundColor(Color::fromBytes(248, 248, 248));
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
    items_ = std::move(items);
    refresh();
}

void NavigationBar::pushNavigationItem(const std::shared_ptr<NavigationItem>& item) {
    if (!item) return;
    items_.push_back(item);
    refresh();
}

void NavigationBar::popNavigationItem() {
    if (items_.empty()) return;
    items_.pop_back();
    refresh();
}

void NavigationBar::refresh() {
    // Built here and not in the constructor because shared_from_this() needs an owning shared_ptr.
    // The weak pointer avoids a cycle from bar to button to closure to bar.
    if (!built_) {
        built_ = true;
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->font = Font::boldSystemFont(17);
        titleLabel_->textAlignment = TextAlignment::Center;
        addSubview(titleLabel_);
        backButton_ = std::make_shared<Button>();
        backButton_->setClass(Runtime::classNamed("_UIButtonBarButton"));
        std::weak_ptr<NavigationBar> weak = std::static_pointer_cast<NavigationBar>(shared_from_this());
        backButton_->addTarget(nullptr, "_backButtonTapped:", kControlEventTouchUpInside, [weak](Control&, Event*) {
            if (auto self = weak.lock())
                if (self->onBack) self->onBack();
        });
        addSubview(backButton_);
    }
    auto top = topItem();
    titleLabel_->setText(top ? top->title() : std::nullopt);
    auto back = backItem();
    // With items A and B, B's hidesBackButton decides, while the button's title comes from A.
    bool showBack = back && top && !top->hidesBackButton;
    backButton_->setHidden(!showBack);
    if (showBack) backButton_->setTitle(back->title().value_or("Back"));
    setNeedsLayout();
}

void NavigationBar::layoutSubviews() {
    Rect b = bounds();
    // Both subviews are null until the first refresh(). In a bar 400 wide the title spans 100 to
    // 300 and the button 8 to 108.
    if (titleLabel_) titleLabel_->setFrame(Rect(b.size.width * 0.25, 0, b.size.width * 0.5, b.size.height));
    if (backButton_) backButton_->setFrame(Rect(8, 0, std::min(100.0, b.size.width * 0.25), b.size.height));
}

}  // namespace tovik::platform
