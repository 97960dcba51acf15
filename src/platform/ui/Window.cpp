/*
 * Shows a view tree on the screen, drives the appearance calls of its root controller, and feeds
 * it touches. Becoming visible and swapping the root controller follow the same path: begin the
 * appearance change, put the controller's view in or take it out, end the change. Layout requests
 * are gathered into one pass on the main queue. Touch delivery runs in two rounds, recognizers
 * first and views second, because what the recognizers decide in the first round determines which
 * touches the views still get. Several methods call shared_from_this, so a window must be owned by
 * a shared_ptr before it is shown, made key, laid out or sent events.
 */
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Event.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"

namespace tovik::platform {

namespace {
Rect screenBounds() {
    auto s = Screen::mainScreen();
    return s ? s->bounds() : Rect(0, 0, 390, 844);
}
}  // namespace

Class* Window::staticClass() {
    static Class* cls = Runtime::registerClass("UIWindow", View::staticClass());
    return cls;
}

Window::Window() : Window(screenBounds()) {}

// Calls the base setter directly, so a new window starts hidden without running the appearance
// steps of its own setHidden.
Window::Window(Rect frame) : View(frame) {
    setClass(staticClass());
    View::setHidden(true);
}

// On a hidden window the view is installed but no appearance calls are made; setHidden(false)
// makes them later. A null controller just removes the old one and leaves the window without a
// root.
void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == root_) return;
    bool visible = !isHidden();
    auto old = root_;
    if (old) {
        if (visible) old->beginAppearanceTransition(false, false);
        // viewIfLoaded avoids loading a view merely to remove it, and a view that has since moved
        // to another superview is left where it is.
        if (auto v = old->viewIfLoaded(); v && v->superview().get() == this) v->removeFromSuperview();
        if (visible) old->endAppearanceTransition();
    }
    root_ = std::move(controller);
    if (!root_) return;
    if (visible) root_->beginAppearanceTransition(true, false);
    installRootView();
    if (visible) root_->endAppearanceTransition();
}

// Runs on each change of root and again on each showing, so a view already in place is only
// resized, not inserted twice. Index 0 keeps it behind whatever else lies in the window.
void Window::installRootView() {
    auto v = root_->view();
    v->setFrame(bounds());
    v->autoresizesWidth = v->autoresizesHeight = true;
    if (v->superview().get() != this) insertSubview(v, 0);
    setNeedsLayout();
}

// Setting the current value again does nothing, so the root controller gets no second round of
// appearance calls.
void Window::setHidden(bool hidden) {
    if (hidden == isHidden()) return;
    if (!hidden) {
        // The order matters: the window already counts as visible and is handed to the application
        // when the root controller appears, and the notification goes out last, so its observers
        // find the root view installed.
        View::setHidden(false);
        Application::shared().addWindow(std::static_pointer_cast<Window>(shared_from_this()));
        if (root_) {
            root_->beginAppearanceTransition(true, false);
            installRootView();
            root_->endAppearanceTransition();
        }
        scheduleLayoutPass();
        NotificationCenter::defaultCenter().post(UIWindowDidBecomeVisibleNotification, this);
    } else {
        if (root_) root_->beginAppearanceTransition(false, false);
        View::setHidden(true);
        if (root_) root_->endAppearanceTransition();
    }
}

void Window::makeKeyAndVisible() {
    // Key first: the root controller's first appearance (run when the window shows) already finds
    // its window as the key window, as screen tracking expects.
    makeKeyWindow();
    setHidden(false);
}

void Window::makeKeyWindow() { Application::shared().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this())); }

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

// A window of another size than the screen gets no insets. With a 390 x 844 screen, a full upright
// window gets {47, 0, 34, 0} and a turned one, 844 x 390, gets {0, 47, 21, 47}; equal sides count
// as upright.
EdgeInsets Window::safeAreaInsets() const {
    if (safeOverride_) return *safeOverride_;
    Rect b = bounds();
    Rect s = screenBounds();
    if (b.size != s.size) return {};
    if (b.size.height >= b.size.width) return EdgeInsets{47, 0, 34, 0};
    return EdgeInsets{0, 47, 21, 47};
}

std::shared_ptr<Responder> Window::nextResponder() const {
    return std::static_pointer_cast<Responder>(Application::shared().shared_from_this());
}

// Further requests are dropped while a pass is queued. The block holds the window weakly, so a
// waiting pass does not keep it alive.
void Window::scheduleLayoutPass() {
    if (layoutScheduled_) return;
    layoutScheduled_ = true;
    std::weak_ptr<Window> weak = std::static_pointer_cast<Window>(shared_from_this());
    DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the layout runs, so a request made during it queues a new pass instead of
        // being lost.
        self->layoutScheduled_ = false;
        self->layoutIfNeeded();
    });
}

void Window::describeProperties(std::vector<std::string>&) const {}

void Window::boundsSizeDidChange(Size oldSize) { View::boundsSizeDidChange(oldSize); }

void Window::sendEvent(Event* event) {
    if (!event || event->type() != EventType::Touches) return;
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    TouchSet mine = event->touchesForWindow(this);
    if (mine.empty()) return;

    // Recognizers first: each sees the touches of its view's subtree.
    for (auto& t : mine) {
        if (t->phase() == TouchPhase::Began) {
            // The recognizers are collected once, when the touch begins, from its view outwards,
            // so inner ones come first. Later phases use this stored list and do not walk the
            // superviews again.
            auto& list = t->gestureRecognizers();
            list.clear();
            t->setCancelledForView(false);
            for (auto v = t->view(); v; v = v->superview()) {
                // Asked for before the recognizers are read below, so one that this call adds is
                // already in the list.
                if (auto sv = std::dynamic_pointer_cast<ScrollView>(v); sv && sv->isScrollEnabled())
                    sv->panGestureRecognizer();
                for (auto& r : v->gestureRecognizers())
                    if (r->isEnabled()) list.push_back(r);
            }
        }
        // A copy, so a handler that changes the touch's list does not disturb this loop.
        auto recognizers = t->gestureRecognizers();
        for (auto& r : recognizers) {
            TouchSet one{t};
            switch (t->phase()) {
                case TouchPhase::Began: r->touchesBegan(one, event); break;
                case TouchPhase::Moved: r->touchesMoved(one, event); break;
                case TouchPhase::Ended: r->touchesEnded(one, event); break;
                case TouchPhase::Cancelled: r->touchesCancelled(one, event); break;
                case TouchPhase::Stationary: break;
            }
        }
    }

    // Then the views, grouped by view and phase, in the order of the event's touches.
    std::vector<std::shared_ptr<View>> views;
    for (auto& t : mine)
        if (auto v = t->view(); v && std::find(views.begin(), views.end(), v) == views.end()) views.push_back(v);
    for (auto& v : views) {
        TouchSet began, moved, ended, cancelled;
        for (auto& t : mine) {
            if (t->view() != v || t->isCancelledForView()) continue;
            // The recognizers have already seen this event, so a gesture recognized just now
            // counts. For a drag, the view gets touchesBegan; when a recognizer then recognizes on
            // the first move, the view gets touchesCancelled instead of touchesMoved, and the mark
            // set below keeps the final Ended from it.
            bool takenByRecognizer = false;
            for (auto& r : t->gestureRecognizers())
                if (r->cancelsTouchesInView && r->hasRecognized()) takenByRecognizer = true;
            // Controls keep their touches: a recognizer above them does not cancel a button's tap.
            if (takenByRecognizer && !std::dynamic_pointer_cast<Control>(v)) {
                if (t->phase() != TouchPhase::Began) {
                    t->setCancelledForView(true);
                    cancelled.push_back(t);
                }
                continue;
            }
            switch (t->phase()) {
                case TouchPhase::Began: began.push_back(t); break;
                case TouchPhase::Moved: moved.push_back(t); break;
                case TouchPhase::Ended: ended.push_back(t); break;
                case TouchPhase::Cancelled: cancelled.push_back(t); break;
                case TouchPhase::Stationary: break;
            }
        }
        // One event can carry several phases for the same view: with one finger landing as another
        // lifts, the view hears of the new touch before the ended one.
        if (!began.empty()) v->touchesBegan(began, event);
        if (!moved.empty()) v->touchesMoved(moved, event);
        if (!ended.empty()) v->touchesEnded(ended, event);
        if (!cancelled.empty()) v->touchesCancelled(cancelled, event);
    }
}

}  // namespace tovik::platform
