/*
 * Drives a controller through loading its view, appearing and disappearing, containing children
 * and presenting another controller modally. The view is created on first use, and appearance runs
 * as a begin/end pair that passes from a container to the children whose views are inside its own.
 * Presentation state is kept on the top-most container, so controllers in one container tree share
 * it. Presenting and dismissing change the window's views between the begin and end calls, which
 * gives the will and did callbacks their order.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/logging/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tovik::platform {

Class* ViewController::staticClass() {
    // The static local makes registration happen once, on the first call. The registered entries
    // forward to the C++ virtuals, so a send through the method table reaches a subclass override.
    // UITransitionView is registered here too because presentViewController looks it up by name.
    static Class* cls = [] {
        Class* c = Runtime::registerClass("UIViewController", Responder::staticClass());
        Runtime::addMethod(c, selectors::kViewWillAppear, Implementation::make<bool>([](Object* self, bool animated) {
                               static_cast<ViewController*>(self)->viewWillAppear(animated);
                           }));
        Runtime::addMethod(c, selectors::kViewWillLayoutSubviews, Implementation::make<>([](Object* self) {
                               static_cast<ViewController*>(self)->viewWillLayoutSubviews();
                           }));
        Runtime::registerClass("UITransitionView", View::staticClass());
        return c;
    }();
    return cls;
}

ViewController::ViewController() { setClass(staticClass()); }

ViewController::~ViewController() = default;

// ---- view ----

std::shared_ptr<View> ViewController::view() {
    // The flag stops recursion: a loadView that calls view() gets the current view_, possibly
    // null, instead of starting a second load.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        // An overridden loadView may return without setting a view; an empty one the size of the
        // screen then takes its place.
        if (!view_) {
            auto s = Screen::mainScreen();
            setView(std::make_shared<View>(s ? s->bounds() : Rect(0, 0, 390, 844)));
        }
        // Cleared before viewDidLoad, where view_ is already set, so calls to view() from there
        // return it directly.
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView() {
    auto s = Screen::mainScreen();
    setView(std::make_shared<View>(s ? s->bounds() : Rect(0, 0, 390, 844)));
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ && view_ != view) view_->setViewController(nullptr);
    view_ = std::move(view);
    // shared_from_this needs a shared_ptr that already owns the controller, so a view cannot be
    // set from a constructor.
    if (view_) view_->setViewController(std::static_pointer_cast<ViewController>(shared_from_this()));
}

// ---- appearance ----

void ViewController::dispatchViewWillAppear(bool animated) { Runtime::send(this, selectors::kViewWillAppear, animated); }

void ViewController::dispatchViewWillLayoutSubviews() { Runtime::send(this, selectors::kViewWillLayoutSubviews); }

// Uses viewIfLoaded so that asking does not load a child's view. The result is a separate list, so
// callbacks may add or remove children while the caller loops over it.
std::vector<std::shared_ptr<ViewController>> ViewController::childViewControllersForAppearance() const {
    std::vector<std::shared_ptr<ViewController>> out;
    for (const auto& c : children_)
        if (auto v = c->viewIfLoaded(); v && view_ && v->isDescendantOfView(view_.get())) out.push_back(c);
    return out;
}

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    // Keeps the controller alive if a callback drops the last outside reference.
    auto self = shared_from_this();
    appearanceAnimated_ = animated;
    if (isAppearing) {
        // A repeated begin in the same direction is ignored, but a begin in the opposite direction
        // is accepted and reverses an unfinished transition.
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        appearance_ = Appearance::Appearing;
        // Loads the view first, so viewDidLoad comes before viewWillAppear.
        view();
        dispatchViewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
        appearance_ = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
    for (auto& c : childViewControllersForAppearance()) c->beginAppearanceTransition(isAppearing, animated);
}

void ViewController::endAppearanceTransition() {
    auto self = shared_from_this();
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        // Without a transition under way nothing is sent, and the children are not visited either.
        return;
    }
    for (auto& c : childViewControllersForAppearance()) c->endAppearanceTransition();
}

// ---- identity ----

void ViewController::setTitle(std::optional<std::string> title) {
    title_ = title;
    // Clearing the title does not create a navigation item just to hold an empty title.
    if (navigationItem_ || title) navigationItem()->setTitle(title);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = std::make_shared<NavigationItem>(title_);
    }
    return navigationItem_;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
    if (!tabBarItem_) {
        tabBarItem_ = std::make_shared<TabBarItem>();
        tabBarItem_->setTitle(title_);
    }
    return tabBarItem_;
}

// ---- containment ----

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this) return;
    if (child->parentViewController().get() == this) return;
    // The old parent lets go first, so the child hears didMoveToParentViewController(nullptr)
    // before willMoveToParentViewController(this).
    if (child->parentViewController()) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = std::static_pointer_cast<ViewController>(shared_from_this());
}

void ViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    if (!parent) return;
    // The parent's list may hold the last strong reference, so this one keeps the controller alive
    // through the erase and the callback.
    auto self = std::static_pointer_cast<ViewController>(shared_from_this());
    auto& list = parent->children_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The search starts at the parent and the nearest match wins; a navigation controller does not
    // find itself.
    for (auto p = parent_.lock(); p; p = p->parentViewController())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parent_.lock(); p; p = p->parentViewController())
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
    return nullptr;
}

// ---- presentation ----

std::shared_ptr<ViewController> ViewController::presentationRoot() {
    // For a controller inside a navigation controller inside a tab bar controller, this climbs to
    // the tab bar controller.
    auto c = std::static_pointer_cast<ViewController>(shared_from_this());
    while (auto p = c->parentViewController()) c = p;
    return c;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    return const_cast<ViewController*>(this)->presentationRoot()->presented_;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    return const_cast<ViewController*>(this)->presentationRoot()->presenting_.lock();
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
    // Each refused presentation returns without calling the completion.
    if (!controller) return;
    auto presenter = presentationRoot();
    if (controller.get() == this || controller == presenter) {
        Log::logger()->warn("Application tried to present modally the presenting controller {}", description());
        return;
    }
    if (controller->presenting_.lock()) {
        Log::logger()->warn("Attempt to present {} which is already presented", controller->description());
        return;
    }
    if (presenter->presented_) {
        Log::logger()->warn("Attempt to present {} on {} which is already presenting {}", controller->description(),
                            presenter->description(), presenter->presented_->description());
        return;
    }
    auto window = presenter->viewIfLoaded() ? presenter->viewIfLoaded()->window() : nullptr;
    if (!window) {
        Log::logger()->warn("Attempt to present {} on {} whose view is not in the window hierarchy",
                            controller->description(), presenter->description());
        return;
    }
    bool fullScreen = controller->presentationStyle_ == ModalPresentationStyle::FullScreen;
    // Both links are set before any appearance callback, so viewWillAppear can already ask for the
    // presenting controller. The presenter owns the presented controller, while the link back is
    // weak.
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    controller->beingPresented_ = true;

    auto container = std::make_shared<View>(window->bounds());
    container->setClass(Runtime::classNamed("UITransitionView"));
    container->autoresizesWidth = container->autoresizesHeight = true;
    controller->presentationContainer_ = container;

    // Only a full-screen presentation makes the presenter disappear; under other styles it stays
    // in its appeared state. The order is presenter will disappear, controller will appear, views
    // inserted, controller did appear, presenter did disappear.
    if (fullScreen) presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    window->addSubview(container);
    auto v = controller->view();
    v->setFrame(container->bounds());
    v->autoresizesWidth = v->autoresizesHeight = true;
    container->addSubview(v);
    controller->endAppearanceTransition();
    if (fullScreen) presenter->endAppearanceTransition();
    controller->beingPresented_ = false;
    if (completion) completion();
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    auto root = presentationRoot();
    // What this container tree presents is dismissed first; otherwise the tree itself is. If A
    // presents B and B presents C, a call on B removes C, and a call on C also removes C. A call
    // on A removes B, with C going before it.
    std::shared_ptr<ViewController> presenter = root->presented_ ? root : root->presenting_.lock();
    if (!presenter || !presenter->presented_) {
        if (completion) completion();
        return;
    }
    // This strong reference keeps the dismissed controller alive after presented_ is reset, for
    // its remaining callbacks.
    auto victim = presenter->presented_;
    // Whatever the dismissed controller presents goes with it.
    if (victim->presented_) victim->dismissViewControllerAnimated(false, nullptr);
    bool fullScreen = victim->presentationStyle_ == ModalPresentationStyle::FullScreen;
    victim->beingDismissed_ = true;
    if (fullScreen) presenter->beginAppearanceTransition(true, animated);
    victim->beginAppearanceTransition(false, animated);
    if (victim->presentationContainer_) victim->presentationContainer_->removeFromSuperview();
    if (auto v = victim->viewIfLoaded()) v->removeFromSuperview();
    victim->presentationContainer_.reset();
    // The links are cut before the did callbacks, so viewDidDisappear no longer sees a
    // presentation and the presenter is free to present again.
    presenter->presented_.reset();
    victim->presenting_.reset();
    victim->endAppearanceTransition();
    if (fullScreen) presenter->endAppearanceTransition();
    victim->beingDismissed_ = false;
    if (completion) completion();
}

// ---- responder chain and insets ----

std::shared_ptr<Responder> ViewController::nextResponder() const {
    // A view in a hierarchy passes events on to its superview; the parent and then the presenting
    // controller are used only when there is none.
    if (view_)
        if (auto s = view_->superview()) return s;
    if (auto p = parent_.lock()) return p;
    return presenting_.lock();
}

std::string ViewController::description() const { return describe(""); }

// Works in window coordinates. With a safe top of 47, a navigation bar ending at 91 and a tab bar
// starting at 761, a scroll view spanning 0 to 844 gets insets of 91 at the top and 83 at the
// bottom. One starting at 200 gets 0 at the top, since the bar does not reach it.
void ViewController::updateScrollViewInsets() {
    if (!view_) return;
    auto window = view_->window();
    if (!window) return;
    EdgeInsets safe = window->safeAreaInsets();
    double topEdge = safe.top;
    double bottomEdge = window->bounds().size.height - safe.bottom;
    if (auto nav = navigationController(); nav && !nav->isNavigationBarHidden()) {
        auto bar = nav->navigationBar();
        if (bar && bar->window()) topEdge = std::max(topEdge, bar->convertRectToView(bar->bounds(), nullptr).maxY());
    }
    if (auto tab = tabBarController()) {
        if (auto bar = tab->tabBar(); bar && bar->window() && !bar->isHidden())
            bottomEdge = std::min(bottomEdge, bar->convertRectToView(bar->bounds(), nullptr).minY());
    }
    auto apply = [&](const std::shared_ptr<View>& v) {
        auto sv = std::dynamic_pointer_cast<ScrollView>(v);
        if (!sv || sv->contentInsetAdjustmentBehavior == ScrollView::InsetAdjustment::Never) return;
        Rect r = sv->convertRectToView(sv->bounds(), nullptr);
        EdgeInsets sys{std::max(0.0, topEdge - r.minY()), 0, std::max(0.0, r.maxY() - bottomEdge), 0};
        sv->setSystemContentInset(sys);
    };
    // Only the root view and its direct subviews are adjusted; scroll views nested deeper keep
    // their insets.
    apply(view_);
    for (const auto& s : view_->subviews()) apply(s);
}

}  // namespace tovik::platform
