/*
 * Maintains a tree of views and carries layout, hit testing, coordinate conversion and drawing
 * through it. Parents own their children through subviews_, while children point back weakly, and
 * upward walks along that link find the window, the tint and the next responder. Changes of size
 * or hierarchy mark views with needsLayout_ and ask the window for a pass, which later lays out
 * parents before children. Layout and move callbacks are sent through the runtime's method table,
 * which leads back to the C++ methods.
 */
#include "platform/ui/View.h"

#include <algorithm>

#include "platform/foundation/Exception.h"
#include "platform/graphics/ViewHierarchyRenderer.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tovik::platform {

namespace {
// Lists a parent before its children. The strong references keep the same set of views for the
// will-move and did-move calls, even if a callback changes the tree in between.
void collectSubtree(const std::shared_ptr<View>& root, std::vector<std::shared_ptr<View>>& out) {
    out.push_back(root);
    for (const auto& s : root->subviews()) collectSubtree(s, out);
}
}  // namespace

Class* View::staticClass() {
    // The lambda runs once, on first use, so the class and its method entries are registered
    // together.
    static Class* cls = [] {
        Class* c = Runtime::registerClass("UIView", Responder::staticClass());
        // The sends made by the dispatch methods below arrive here. The cast relies on these
        // entries being used only for objects of this class or its subclasses.
        Runtime::addMethod(c, selectors::kLayoutSubviews,
                           Implementation::make<>([](Object* self) { static_cast<View*>(self)->layoutSubviews(); }));
        Runtime::addMethod(c, selectors::kDidMoveToSuperview,
                           Implementation::make<>([](Object* self) { static_cast<View*>(self)->didMoveToSuperview(); }));
        Runtime::addMethod(c, selectors::kDidMoveToWindow,
                           Implementation::make<>([](Object* self) { static_cast<View*>(self)->didMoveToWindow(); }));
        return c;
    }();
    return cls;
}

View::View(Rect frame) : frame_(frame), layer_(std::make_shared<Layer>()) { setClass(staticClass()); }

View::~View() = default;

// ---- geometry ----

void View::setFrame(const Rect& frame) {
    // Only a new size resizes the children and asks for layout; a plain move leaves them as they
    // are in this view's coordinates.
    Size old = frame_.size;
    frame_ = frame;
    if (old != frame_.size) boundsSizeDidChange(old);
}

void View::setBounds(const Rect& bounds) {
    // Narrowing from 100 to 60 shifts the frame's x by (100 - 60) / 2 = 20. A change of the bounds
    // origin alone moves the content and asks for no layout.
    Size old = frame_.size;
    boundsOrigin_ = bounds.origin;
    if (old != bounds.size) {
        // The centre stays where it is.
        frame_.origin.x += (old.width - bounds.size.width) / 2;
        frame_.origin.y += (old.height - bounds.size.height) / 2;
        frame_.size = bounds.size;
        boundsSizeDidChange(old);
    }
}

// Adds the parent's growth to each child that resizes, and setFrame carries it on to the
// grandchildren. The loop runs over a copy because a child's reaction may change subviews_.
void View::boundsSizeDidChange(Size oldSize) {
    double dw = frame_.size.width - oldSize.width, dh = frame_.size.height - oldSize.height;
    for (const auto& s : std::vector<std::shared_ptr<View>>(subviews_)) {
        if (!s->autoresizesWidth && !s->autoresizesHeight) continue;
        Rect f = s->frame();
        // A child 30 wide whose parent shrinks by 50 ends at 0, not at -20.
        if (s->autoresizesWidth) f.size.width = std::max(0.0, f.size.width + dw);
        if (s->autoresizesHeight) f.size.height = std::max(0.0, f.size.height + dh);
        s->setFrame(f);
    }
    setNeedsLayout();
}

void View::setCenter(Point c) {
    frame_.origin.x = c.x - frame_.size.width / 2;
    frame_.origin.y = c.y - frame_.size.height / 2;
}

// A negative intrinsic width or height means that there is no natural size, so the current one is
// kept. The offered size is not used here.
Size View::sizeThatFits(Size size) const {
    Size s = intrinsicContentSize();
    if (s.width < 0 || s.height < 0) return frame_.size;
    return s;
}

void View::sizeToFit() {
    // Passing through setFrame lets the new size reach the children; the origin stays.
    Size s = sizeThatFits(frame_.size);
    setFrame(Rect(frame_.origin, s));
}

// ---- hierarchy ----

std::shared_ptr<Window> View::window() const {
    const View* v = this;
    // Holds the current ancestor, since the weak link alone would not keep it alive while v points
    // at it.
    std::shared_ptr<View> holder;
    while (true) {
        auto up = v->superview_.lock();
        if (!up) break;
        holder = up;
        v = holder.get();
    }
    // Only a window at the very top counts; a detached tree gives null.
    if (auto* w = dynamic_cast<const Window*>(v)) {
        return std::const_pointer_cast<Window>(std::static_pointer_cast<const Window>(w->shared_from_this()));
    }
    return nullptr;
}

void View::addSubview(const std::shared_ptr<View>& view) { insertAt(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) { insertAt(view, index); }

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // In [A, B, C], inserting below B uses index 1 and above B index 2. An unknown sibling puts
    // the view at the end, in front of the others.
    insertAt(view, it == subviews_.end() ? subviews_.size() : static_cast<std::size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    insertAt(view, it == subviews_.end() ? subviews_.size() : static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

// Makes the view a child at the given index, leaving any old parent first. The will-move calls run
// while the old links still hold, and the did-move calls once the new ones are in place, so a
// callback that asks for its superview or window gets the matching answer.
void View::insertAt(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view) return;
    // A view cannot hold itself or one of its ancestors: that would make a cycle.
    if (isDescendantOfView(view.get()))
        Exception::raise(kInvalidArgumentException, "Can't add self or an ancestor as subview");
    auto self = std::static_pointer_cast<View>(shared_from_this());
    if (view->superview().get() == this) {
        // Already here: only the order changes.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t from = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // The index refers to the list before the erase. Moving A to index 2 in [A, B, C] leaves
        // [B, C] and index 1, giving [B, A, C].
        if (index > from) --index;
        subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
        setNeedsLayout();
        return;
    }
    // Both windows must be read before the detach, which cuts the path to the old one.
    auto oldWindow = view->window();
    auto newWindow = window();
    view->willMoveToSuperview(this);
    std::vector<std::shared_ptr<View>> subtree;
    // A move between parents in the same window sends only the superview callbacks.
    bool windowChanges = oldWindow != newWindow;
    if (windowChanges) {
        collectSubtree(view, subtree);
        for (auto& v : subtree) v->willMoveToWindow(newWindow.get());
    }
    view->detachFromSuperviewForMove();
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
    view->superview_ = self;
    if (windowChanges)
        for (auto& v : subtree) v->dispatchDidMoveToWindow();
    view->dispatchDidMoveToSuperview();
    didAddSubview(view.get());
    // Also schedules the layout that the view could not request while it had no window.
    view->setNeedsLayout();
    setNeedsLayout();
}

// Unlinks the view without any did-move call; the callers send those once their own step is
// complete. The parent is told first, while the view is still in its list.
void View::detachFromSuperviewForMove() {
    auto parent = superview_.lock();
    if (!parent) return;
    parent->willRemoveSubview(this);
    auto& list = parent->subviews_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; }), list.end());
    superview_.reset();
    parent->setNeedsLayout();
}

// Mirrors insertAt with no new parent. The first responder is checked after the detach, which
// works because the links inside the removed subtree are still intact.
void View::removeFromSuperview() {
    auto parent = superview_.lock();
    if (!parent) return;
    auto self = std::static_pointer_cast<View>(shared_from_this());  // keeps us alive through the calls
    auto oldWindow = window();
    willMoveToSuperview(nullptr);
    std::vector<std::shared_ptr<View>> subtree;
    if (oldWindow) {
        collectSubtree(self, subtree);
        for (auto& v : subtree) v->willMoveToWindow(nullptr);
    }
    detachFromSuperviewForMove();
    if (oldWindow) {
        for (auto& v : subtree) v->dispatchDidMoveToWindow();
        // A window losing its first responder's view forgets it.
        if (auto fr = std::dynamic_pointer_cast<View>(oldWindow->firstResponder()))
            if (fr->isDescendantOfView(this)) oldWindow->setFirstResponder(nullptr);
    }
    dispatchDidMoveToSuperview();
}

// The last child is the front-most, the order that hitTest relies on. A view that is not a child
// here is ignored.
void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.push_back(view);
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), view);
}

// A view counts as its own descendant, which is how insertAt also refuses to add a view to itself.
bool View::isDescendantOfView(const View* view) const {
    if (!view) return false;
    const View* v = this;
    std::shared_ptr<View> holder;
    while (v) {
        if (v == view) return true;
        holder = v->superview_.lock();
        v = holder.get();
    }
    return false;
}

// Searches this view first, then each child's whole subtree in order, so the first match wins if a
// tag occurs twice.
std::shared_ptr<View> View::viewWithTag(long tag) {
    if (tag_ == tag) return std::static_pointer_cast<View>(shared_from_this());
    for (const auto& s : subviews_)
        if (auto found = s->viewWithTag(tag)) return found;
    return nullptr;
}

void View::dispatchDidMoveToSuperview() { Runtime::send(this, selectors::kDidMoveToSuperview); }
void View::dispatchDidMoveToWindow() { Runtime::send(this, selectors::kDidMoveToWindow); }

// ---- appearance ----

void View::setHidden(bool hidden) { hidden_ = hidden; }

void View::setAlpha(double a) { alpha_ = std::clamp(a, 0.0, 1.0); }

// The nearest view upward with its own tint decides; system blue applies when none has one.
std::optional<Color> View::tintColor() const {
    if (tintColor_) return tintColor_;
    if (auto s = superview()) return s->tintColor();
    return Color::systemBlueColor();
}

EdgeInsets View::safeAreaInsets() const {
    auto w = window();
    // A window is excluded here because the next line would have it ask itself.
    if (!w || w.get() == this) return {};
    EdgeInsets wi = w->safeAreaInsets();
    Rect r = convertRectToView(bounds(), nullptr);
    Rect wb = w->bounds();
    // Each side is the part of the window's inset that reaches into this view. With a top inset of
    // 20, a view starting at y = 5 gets 15, and one starting at y = 30 gets 0.
    return EdgeInsets{std::max(0.0, wi.top - (r.minY() - wb.minY())), std::max(0.0, wi.left - (r.minX() - wb.minX())),
                      std::max(0.0, wi.bottom - (wb.maxY() - r.maxY())), std::max(0.0, wi.right - (wb.maxX() - r.maxX()))};
}

// ---- layout ----

void View::setNeedsLayout() {
    // Without a window only the flag is set; it waits until the view is laid out directly or joins
    // a window.
    needsLayout_ = true;
    scheduleLayout();
}

void View::scheduleLayout() {
    if (auto w = window()) w->scheduleLayoutPass();
}

void View::layoutIfNeeded() { layoutSubtreeIfNeeded(); }

void View::layoutSubtreeIfNeeded() {
    auto self = std::static_pointer_cast<View>(shared_from_this());
    if (needsLayout_) layoutThisView();
    // Children come after their parent, so sizes set during its layout are handled in the same
    // pass. The copy allows layout code to add or remove subviews.
    for (const auto& s : std::vector<std::shared_ptr<View>>(subviews_)) s->layoutSubtreeIfNeeded();
}

void View::layoutThisView() {
    // Cleared before the callbacks, so a request made during layout stays pending instead of being
    // lost.
    needsLayout_ = false;
    auto vc = viewController();
    // The controller's layout calls belong to its own root view alone; for other views they are
    // skipped.
    if (vc && vc->viewIfLoaded().get() != this) vc = nullptr;
    if (vc) {
        vc->dispatchViewWillLayoutSubviews();
        vc->layoutContainerView();
        vc->updateScrollViewInsets();
    }
    dispatchLayoutSubviews();
    if (vc) vc->viewDidLayoutSubviews();
}

void View::dispatchLayoutSubviews() { Runtime::send(this, selectors::kLayoutSubviews); }

// ---- events ----

bool View::pointInside(Point point, Event*) const { return bounds().containsPoint(point); }

std::shared_ptr<View> View::hitTest(Point point, Event* event) {
    // A view that is hidden, disabled or almost transparent takes its whole subtree out of hit
    // testing.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
    // A child that sticks out of its parent cannot be hit in the part outside.
    if (!pointInside(point, event)) return nullptr;
    // Goes from the last child to the first, so of two overlapping views the front one gets the
    // touch.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const auto& s = *it;
        // With a child frame at (10, 20) and a bounds origin of (0, 100), the point (15, 25)
        // becomes (5, 105).
        Point p{point.x - s->frame_.origin.x + s->boundsOrigin_.x, point.y - s->frame_.origin.y + s->boundsOrigin_.y};
        if (auto hit = s->hitTest(p, event)) return hit;
    }
    return std::static_pointer_cast<View>(shared_from_this());
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recognizer belongs to one view at a time. The old view must let go first, since its
    // removal sets the recognizer's view to null.
    if (auto old = recognizer->view()) old->removeGestureRecognizer(recognizer);
    recognizers_.push_back(recognizer);
    recognizer->setView(std::static_pointer_cast<View>(shared_from_this()));
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    recognizers_.erase(it);
    recognizer->setView(nullptr);
}

// ---- coordinates ----

namespace {
// Point in `v`'s coordinates -> the coordinates of its top-most ancestor; `top` receives that ancestor.
Point toTop(const View* v, Point p, const View** top) {
    std::shared_ptr<View> holder;
    while (true) {
        auto up = v->superview();
        if (!up) break;
        Rect f = v->frame();
        Point bo = v->bounds().origin;
        // The reverse of the step in hitTest: (5, 105) with the same frame and bounds becomes (15,
        // 25).
        p = {p.x - bo.x + f.origin.x, p.y - bo.y + f.origin.y};
        holder = up;
        v = holder.get();
    }
    *top = v;
    return p;
}

// Collects the views from v upward, then applies their offsets from the top down, undoing toTop.
// The top view adds no offset, as p is already in its coordinates, and holders keeps the ancestors
// alive between the two loops.
Point fromTop(const View* v, Point p) {
    std::vector<const View*> chain;
    std::vector<std::shared_ptr<View>> holders;
    for (const View* c = v; c;) {
        auto up = c->superview();
        if (!up) break;
        chain.push_back(c);
        holders.push_back(up);
        c = up.get();
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Rect f = (*it)->frame();
        Point bo = (*it)->bounds().origin;
        p = {p.x - f.origin.x + bo.x, p.y - f.origin.y + bo.y};
    }
    return p;
}

Point topToScreen(const View* top, Point p) {
    // Only a window's frame is taken as a place on the screen; for a detached tree the point stays
    // unchanged.
    if (!dynamic_cast<const Window*>(top)) return p;
    Rect f = top->frame();
    Point bo = top->bounds().origin;
    return {p.x - bo.x + f.origin.x, p.y - bo.y + f.origin.y};
}

Point screenToTop(const View* top, Point p) {
    if (!dynamic_cast<const Window*>(top)) return p;
    Rect f = top->frame();
    Point bo = top->bounds().origin;
    return {p.x - f.origin.x + bo.x, p.y - f.origin.y + bo.y};
}
}  // namespace

Point View::convertPointToView(Point point, const View* view) const {
    const View* top = nullptr;
    Point p = toTop(this, point, &top);
    // A null target means the coordinates of the top-most ancestor, the window for an attached
    // view.
    if (!view) return p;
    const View* otherTop = nullptr;
    toTop(view, Point{}, &otherTop);
    // Views in different trees share no ancestor, so the point goes from one top to the screen and
    // from there to the other.
    if (otherTop != top) p = screenToTop(otherTop, topToScreen(top, p));
    return fromTop(view, p);
}

Point View::convertPointFromView(Point point, const View* view) const {
    if (!view) {
        const View* top = nullptr;
        toTop(this, Point{}, &top);
        return fromTop(this, point);
    }
    // The same conversion seen from the other side, so both directions share one calculation.
    return view->convertPointToView(point, this);
}

Rect View::convertRectToView(const Rect& rect, const View* view) const {
    if (rect.isNull()) return rect;
    Rect s = rect.standardized();
    // Converting the origin is enough, because these conversions only shift points and the size
    // stays as it is.
    Point o = convertPointToView(s.origin, view);
    return Rect(o, s.size);
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
    if (rect.isNull()) return rect;
    Rect s = rect.standardized();
    Point o = convertPointFromView(s.origin, view);
    return Rect(o, s.size);
}

// ---- responder chain ----

std::shared_ptr<Responder> View::nextResponder() const {
    // A controller's root view passes events to the controller; other views, or a root whose
    // controller is gone, pass them to the superview.
    if (auto vc = controller_.lock())
        if (vc->viewIfLoaded().get() == this) return vc;
    return superview_.lock();
}

// ---- drawing ----

bool View::drawViewHierarchyInRect(const Rect& rect, bool afterScreenUpdates) {
    // Lays out pending changes first, so that the drawing shows them.
    if (afterScreenUpdates) layoutIfNeeded();
    return ViewHierarchyRenderer::render(*this, rect);
}

std::string View::description() const {
    std::vector<std::string> parts;
    parts.push_back("frame = (" + formatNumber(frame_.origin.x) + " " + formatNumber(frame_.origin.y) + "; " +
                    formatNumber(frame_.size.width) + " " + formatNumber(frame_.size.height) + ")");
    if (boundsOrigin_ != Point{}) parts.push_back("bounds origin = {" + formatNumber(boundsOrigin_.x) + ", " + formatNumber(boundsOrigin_.y) + "}");
    // Subclass details go between the geometry and the flags; the flags appear only when they
    // differ from the usual state.
    describeProperties(parts);
    if (clipsToBounds_) parts.push_back("clipsToBounds = YES");
    if (hidden_) parts.push_back("hidden = YES");
    if (alpha_ != 1) parts.push_back("alpha = " + formatNumber(alpha_));
    if (!userInteractionEnabled_) parts.push_back("userInteractionEnabled = NO");
    if (tag_ != 0) parts.push_back("tag = " + std::to_string(tag_));
    if (!recognizers_.empty()) parts.push_back("gestureRecognizers = <NSArray: " + std::to_string(recognizers_.size()) + ">");
    parts.push_back("layer = " + layer_->description());
    std::string extra;
    for (std::size_t i = 0; i < parts.size(); ++i) extra += (i ? "; " : "") + parts[i];
    return describe(extra);
}

}  // namespace tovik::platform
