/*
 * Keeps a list of child controllers with one or none selected, and shows the selected one's view
 * behind the tab bar. A tap travels through the bar's onSelect to setSelectedIndex and on to
 * setSelectedViewController. Both ways of changing the selection keep one order: selected_ and the
 * bar first, then the begin appearance calls, then install to put the view in place, then the end
 * calls. Controllers may be set before the view exists, because install does nothing until then
 * and loadView runs it again.
 */
#include "platform/ui/TabBarController.h"

#include <algorithm>

#include "platform/runtime/Runtime.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tovik::platform {

Class* TabBarController::staticClass() {
    static Class* cls = [] {
        // loadView looks up UILayoutContainerView by name, so the class must exist before a tab
        // bar controller can load its view.
        NavigationController::staticClass();  // registers the container view class
        return Runtime::registerClass("UITabBarController", ViewController::staticClass());
    }();
    return cls;
}

TabBarController::TabBarController() { setClass(staticClass()); }

std::shared_ptr<TabBar> TabBarController::tabBar() {
    if (!tabBar_) {
        tabBar_ = std::make_shared<TabBar>();
        // The bar belongs to this controller and keeps the closure, so a strong capture would be a
        // cycle that frees neither. shared_from_this also needs an owning shared_ptr, so tabBar()
        // can't be called from the constructor.
        std::weak_ptr<TabBarController> weak = std::static_pointer_cast<TabBarController>(shared_from_this());
        tabBar_->onSelect = [weak](std::size_t i) {
            if (auto self = weak.lock()) self->setSelectedIndex(static_cast<long>(i));
        };
    }
    return tabBar_;
}

void TabBarController::loadView() {
    auto s = Screen::mainScreen();
    auto v = std::make_shared<View>(s ? s->bounds() : Rect(0, 0, 390, 844));
    v->setClass(Runtime::classNamed("UILayoutContainerView"));
    setView(v);
    v->addSubview(tabBar());
    install();
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    auto old = controllers_;
    bool visible = isAppearing() && viewIfLoaded() && viewIfLoaded()->window();
    auto from = selected_;
    // With A and B replaced by B and C, A hears of its removal here, C is added below, and B,
    // whose parent is already this controller, gets no parent calls.
    for (auto& o : old)
        if (std::find(controllers.begin(), controllers.end(), o) == controllers.end()) {
            o->willMoveToParentViewController(nullptr);
        }
    controllers_ = std::move(controllers);
    for (auto& c : controllers_)
        if (c->parentViewController().get() != this) {
            addChildViewController(c);
            c->didMoveToParentViewController(this);
        }
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (auto& c : controllers_) items.push_back(c->tabBarItem());
    tabBar()->setItems(items);
    auto to = controllers_.empty() ? nullptr : controllers_.front();
    // The selection changes first: whoever the appearance calls ask finds the new tab selected.
    selected_ = to;
    tabBar()->setSelectedItem(to ? to->tabBarItem() : nullptr);
    if (visible && from != to) {
        if (from) from->beginAppearanceTransition(false, false);
        if (to) to->beginAppearanceTransition(true, false);
    }
    install();
    if (visible && from != to) {
        if (from) from->endAppearanceTransition();
        if (to) to->endAppearanceTransition();
    }
    // Dropped controllers leave last, after the old selected one has had its appearance calls as a
    // child.
    for (auto& o : old)
        if (std::find(controllers_.begin(), controllers_.end(), o) == controllers_.end()) o->removeFromParentViewController();
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
    if (controller && std::find(controllers_.begin(), controllers_.end(), controller) == controllers_.end()) return;
    if (controller == selected_) return;
    bool visible = isAppearing() && viewIfLoaded() && viewIfLoaded()->window();
    auto from = selected_;
    // The selection changes first, as a navigation stack does: the new tab's appearance calls find it
    // selected (and so on top).
    selected_ = controller;
    tabBar()->setSelectedItem(controller ? controller->tabBarItem() : nullptr);
    if (visible) {
        if (from) from->beginAppearanceTransition(false, false);
        if (controller) controller->beginAppearanceTransition(true, false);
    }
    install();
    if (visible) {
        if (from) from->endAppearanceTransition();
        if (controller) controller->endAppearanceTransition();
    }
}

long TabBarController::selectedIndex() const {
    auto it = std::find(controllers_.begin(), controllers_.end(), selected_);
    if (!selected_ || it == controllers_.end()) return kNotFound;
    return static_cast<long>(it - controllers_.begin());
}

void TabBarController::setSelectedIndex(long index) {
    // kNotFound is LONG_MAX, so handing back selectedIndex() with nothing selected stops at the
    // upper bound.
    if (index < 0 || index >= static_cast<long>(controllers_.size())) return;
    setSelectedViewController(controllers_[static_cast<std::size_t>(index)]);
}

void TabBarController::install() {
    auto v = viewIfLoaded();
    if (!v) return;
    // viewIfLoaded keeps unselected tabs from loading a view just to have it removed; the selected
    // one loads on demand below.
    for (auto& c : controllers_) {
        if (c == selected_) continue;
        if (auto cv = c->viewIfLoaded(); cv && cv->superview() == v) cv->removeFromSuperview();
    }
    if (selected_) {
        auto sv = selected_->view();
        sv->setFrame(v->bounds());
        sv->autoresizesWidth = sv->autoresizesHeight = true;
        if (sv->superview() != v) v->insertSubviewBelow(sv, tabBar());
    }
    v->setNeedsLayout();
}

void TabBarController::layoutContainerView() {
    auto v = viewIfLoaded();
    if (!v) return;
    double bottom = 0;
    if (auto w = v->window()) bottom = w->safeAreaInsets().bottom;
    Rect b = v->bounds();
    // The bar is 49 points plus the bottom inset: a height of 844 with an inset of 34 gives y 761
    // and height 83. The selected view gets the full bounds and runs on under the bar.
    tabBar()->setFrame(Rect(0, b.size.height - 49 - bottom, b.size.width, 49 + bottom));
    if (selected_)
        if (auto sv = selected_->viewIfLoaded()) sv->setFrame(b);
}

std::vector<std::shared_ptr<ViewController>> TabBarController::childViewControllersForAppearance() const {
    if (selected_) return {selected_};
    return {};
}

}  // namespace tovik::platform
