/*
 * Runs a stack of view controllers inside one container view with a navigation bar on top. A
 * change edits stack_ first, then ends in transition(), which swaps the views through
 * installTopView() and, when on screen, wraps the swap in appearance calls. The bar is built on
 * first use, and a tap on its back button returns here as a pop. Controllers given to the
 * constructor get their parent link in loadView().
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/foundation/Exception.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tovik::platform {

Class* NavigationController::staticClass() {
    static Class* cls = [] {
        Class* c = Runtime::registerClass("UINavigationController", ViewController::staticClass());
        Runtime::registerClass("UILayoutContainerView", View::staticClass());
        return c;
    }();
    return cls;
}

NavigationController::NavigationController() { setClass(staticClass()); }

NavigationController::NavigationController(std::shared_ptr<ViewController> root) : NavigationController() {
    if (root) stack_.push_back(root);  // becomes a child on first use (shared_from_this is not ready here)
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    if (!bar_) {
        bar_ = std::make_shared<NavigationBar>();
        std::vector<std::shared_ptr<NavigationItem>> items;
        for (auto& c : stack_) items.push_back(c->navigationItem());
        bar_->setItems(items);
        // The controller owns the bar and the bar owns this closure, so a strong pointer here
        // would keep both alive for good.
        std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
        bar_->onBack = [weak] {
            if (auto self = weak.lock()) self->popViewControllerAnimated(true);
        };
    }
    return bar_;
}

void NavigationController::loadView() {
    auto s = Screen::mainScreen();
    auto v = std::make_shared<View>(s ? s->bounds() : Rect(0, 0, 390, 844));
    v->setClass(Runtime::classNamed("UILayoutContainerView"));
    // Must come before installTopView(), which does nothing while no view is loaded.
    setView(v);
    // The stack given at creation becomes our children now.
    for (auto& c : stack_)
        if (c->parentViewController().get() != this) {
            // Controllers pushed before the view was loaded already have this parent and are
            // skipped.
            addChildViewController(c);
            c->didMoveToParentViewController(this);
        }
    // The bar goes in first because installTopView() inserts the top view below it.
    v->addSubview(navigationBar());
    installTopView();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    navigationBar()->setHidden(hidden);
    if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

void NavigationController::installTopView() {
    auto v = viewIfLoaded();
    if (!v) return;
    auto top = topViewController();
    for (auto& c : stack_) {
        if (c == top) continue;
        // viewIfLoaded() keeps covered controllers from loading a view just to have it removed.
        if (auto cv = c->viewIfLoaded(); cv && cv->superview() == v) cv->removeFromSuperview();
    }
    if (top) {
        auto tv = top->view();
        tv->setFrame(v->bounds());
        tv->autoresizesWidth = tv->autoresizesHeight = true;
        if (tv->superview() != v) v->insertSubviewBelow(tv, navigationBar());
    }
    v->setNeedsLayout();
}

void NavigationController::layoutContainerView() {
    auto v = viewIfLoaded();
    if (!v) return;
    double top = 0;
    if (auto w = v->window()) top = w->safeAreaInsets().top;
    // With a top inset of 47 the bar spans 47 to 91. The top controller's view still fills the
    // whole container and runs behind the bar.
    navigationBar()->setFrame(Rect(0, top, v->bounds().size.width, 44));
    if (auto t = topViewController())
        if (auto tv = t->viewIfLoaded()) tv->setFrame(v->bounds());
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childViewControllersForAppearance() const {
    // Controllers covered by the top one are left out.
    if (auto t = topViewController()) return {t};
    return {};
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

bool NavigationController::isOnScreen() { return isAppearing() && viewIfLoaded() && viewIfLoaded()->window(); }

void NavigationController::transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                                      bool animated) {
    // The two are equal when setViewControllers() keeps the same top: the view is installed again
    // without appearance calls.
    if (!isOnScreen() || from == to) {
        installTopView();
        return;
    }
    // Both begin calls come before the swap and both end calls after it. Either side can be null
    // when the stack was or becomes empty.
    if (from) from->beginAppearanceTransition(false, animated);
    if (to) to->beginAppearanceTransition(true, animated);
    installTopView();
    if (from) {
        // After a push installTopView() has already taken the old view out. After a pop the
        // leaving controller is no longer in stack_, so that loop misses it and its view goes
        // here.
        if (auto fv = from->viewIfLoaded(); fv && fv->superview() == viewIfLoaded()) fv->removeFromSuperview();
        from->endAppearanceTransition();
    }
    if (to) to->endAppearanceTransition();
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
    if (!controller) return;
    // Both checks run before anything is changed, so a raised exception leaves the stack as it
    // was.
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end())
        Exception::raise(kInvalidArgumentException, "Pushing the same view controller instance more than once is not supported");
    if (std::dynamic_pointer_cast<NavigationController>(controller))
        Exception::raise(kInvalidArgumentException, "Pushing a navigation controller is not supported");
    // Read before push_back(), since topViewController() is simply the last entry of stack_.
    auto from = topViewController();
    stack_.push_back(controller);
    addChildViewController(controller);
    navigationBar()->pushNavigationItem(controller->navigationItem());
    transition(from, controller, animated);
    controller->didMoveToParentViewController(this);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    // The root is never popped.
    if (stack_.size() <= 1) return nullptr;
    // This local pointer keeps the controller alive until it has left its parent, after the
    // transition.
    auto popped = stack_.back();
    stack_.pop_back();
    popped->willMoveToParentViewController(nullptr);
    navigationBar()->popNavigationItem();
    transition(popped, topViewController(), animated);
    popped->removeFromParentViewController();
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    // An unknown controller, or one already on top, pops nothing.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    // Copied before the erase destroys the entries. From A, B, C, D, popping to B gives C, D in
    // stack order; the transition runs from D to B, and C takes no part in it.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    auto from = topViewController();
    stack_.erase(it + 1, stack_.end());
    for (auto& p : popped) p->willMoveToParentViewController(nullptr);
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& c : stack_) items.push_back(c->navigationItem());
    navigationBar()->setItems(items);
    transition(from, topViewController(), animated);
    for (auto& p : popped) p->removeFromParentViewController();
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    // front() on an empty vector is undefined. The reference passed on stays valid because the
    // erase starts after the root.
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    auto from = topViewController();
    // The copy keeps the old controllers alive and lets the loop find those that dropped out.
    auto old = stack_;
    stack_ = std::move(controllers);
    for (auto& o : old)
        if (std::find(stack_.begin(), stack_.end(), o) == stack_.end()) {
            o->willMoveToParentViewController(nullptr);
            // The old top stays a child until the transition is over; the last line of this method
            // removes it.
            if (o != from) o->removeFromParentViewController();
        }
    // Before the view is loaded this is left to loadView().
    if (isViewLoaded())
        for (auto& c : stack_)
            if (c->parentViewController().get() != this) {
                addChildViewController(c);
                c->didMoveToParentViewController(this);
            }
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& c : stack_) items.push_back(c->navigationItem());
    navigationBar()->setItems(items);
    transition(from, topViewController(), animated);
    if (from && std::find(stack_.begin(), stack_.end(), from) == stack_.end()) from->removeFromParentViewController();
}

}  // namespace tovik::platform
