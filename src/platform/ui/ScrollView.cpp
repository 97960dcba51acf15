/*
 * Scrolls by moving the origin of the view's bounds. Drags and system inset changes go through
 * setContentOffset, which asks for layout and tells the delegate. A pan enters at handlePan, which
 * notes the starting offset, begins the drag, clamps each new offset to the minimum and maximum,
 * and ends the drag with the gesture. dragging_ and the main run loop's mode change together in
 * beginDragging and endDragging.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>

#include "platform/dispatch/RunLoop.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/PanGestureRecognizer.h"

namespace tovik::platform {

Class* ScrollView::staticClass() {
    static Class* cls = [] {
        Class* c = Runtime::registerClass("UIScrollView", View::staticClass());
        // Registered along with the view's own class because panGestureRecognizer looks it up by
        // name. The constructor calls staticClass, so the name exists by then.
        Runtime::registerClass("UIScrollViewPanGestureRecognizer", PanGestureRecognizer::staticClass());
        return c;
    }();
    return cls;
}

ScrollView::ScrollView(Rect frame) : View(frame) {
    setClass(staticClass());
    setClipsToBounds(true);
}

ScrollView::~ScrollView() {
    // A view destroyed in the middle of a drag would otherwise leave the main run loop in Tracking
    // mode.
    if (dragging_) RunLoop::main().setCurrentMode(RunLoopMode::Default);
}

void ScrollView::setContentOffset(Point offset, bool) {
    // An unchanged offset causes no layout and no delegate call. The offset is not clamped here;
    // handlePan does that for drags.
    if (offset == contentOffset()) return;
    setBounds(Rect(offset, bounds().size));
    setNeedsLayout();
    if (auto d = delegate.lock()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentSize(Size s) {
    contentSize_ = s;
    setNeedsLayout();
}

void ScrollView::setContentInset(EdgeInsets i) { contentInset_ = i; }

EdgeInsets ScrollView::adjustedContentInset() const {
    // Only Never leaves out the system inset; the other three behaviours are treated alike.
    if (contentInsetAdjustmentBehavior == InsetAdjustment::Never) return contentInset_;
    return EdgeInsets{contentInset_.top + systemInset_.top, contentInset_.left + systemInset_.left,
                      contentInset_.bottom + systemInset_.bottom, contentInset_.right + systemInset_.right};
}

void ScrollView::setSystemContentInset(EdgeInsets i) {
    if (i == systemInset_) return;
    double oldTop = adjustedContentInset().top;
    // This has to be worked out before systemInset_ changes. With no content inset and a system
    // top inset going from 0 to 47, a view resting at y 0 moves to -47, while one scrolled to y
    // 100 stays there.
    bool atTop = contentOffset().y == -oldTop;
    systemInset_ = i;
    // During a drag the offset belongs to the finger, so it is left alone.
    if (atTop && !dragging_) setContentOffset({contentOffset().x, -adjustedContentInset().top});
}

Point ScrollView::minimumContentOffset() const {
    EdgeInsets a = adjustedContentInset();
    return {-a.left, -a.top};
}

Point ScrollView::maximumContentOffset() const {
    EdgeInsets a = adjustedContentInset();
    Point mn = minimumContentOffset();
    // Content 2000 high with a bottom inset of 34 in a view 800 high gives a largest y of 1234.
    // Content shorter than the view falls back to the minimum, which pins it in place and keeps
    // the bounds in the order std::clamp requires.
    return {std::max(mn.x, contentSize_.width + a.right - bounds().size.width),
            std::max(mn.y, contentSize_.height + a.bottom - bounds().size.height)};
}

void ScrollView::beginDragging() {
    if (dragging_) return;
    dragging_ = true;
    RunLoop::main().setCurrentMode(RunLoopMode::Tracking);
    if (auto d = delegate.lock()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::endDragging() {
    if (!dragging_) return;
    // Cleared before the delegate is called, so isDragging is already false inside
    // scrollViewDidEndDragging.
    dragging_ = false;
    RunLoop::main().setCurrentMode(RunLoopMode::Default);
    if (auto d = delegate.lock()) d->scrollViewDidEndDragging(*this, false);
}

std::shared_ptr<PanGestureRecognizer> ScrollView::panGestureRecognizer() {
    if (!pan_) {
        pan_ = std::make_shared<PanGestureRecognizer>();
        pan_->setClass(Runtime::classNamed("UIScrollViewPanGestureRecognizer"));
        // The view owns the recognizer, which holds this closure; a strong pointer would form a
        // cycle and keep both alive. shared_from_this requires the view to be owned by a
        // shared_ptr already.
        std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
        pan_->addTarget(nullptr, "handlePan:", [weak](GestureRecognizer& r) {
            if (auto self = weak.lock()) self->handlePan(static_cast<PanGestureRecognizer&>(r));
        });
        addGestureRecognizer(pan_);
    }
    return pan_;
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
    switch (pan.state()) {
        case GestureRecognizerState::Began:
            // With scrolling disabled dragging_ stays false, so the later Changed events of this
            // gesture do nothing either.
            if (!scrollEnabled_) return;
            panStartOffset_ = contentOffset();
            beginDragging();
            [[fallthrough]];
        case GestureRecognizerState::Changed: {
            if (!dragging_) return;
            Point t = pan.translationInView(this);
            Point mn = minimumContentOffset(), mx = maximumContentOffset();
            bool horizontal = contentSize_.width > bounds().size.width;
            // The offset is taken from the start of the pan, not from the last event, so steps do
            // not add up. From y 100, a finger 30 points up (t.y = -30) gives 130. Sideways
            // movement counts only when the content is wider than the view.
            Point o{horizontal ? std::clamp(panStartOffset_.x - t.x, mn.x, mx.x) : contentOffset().x,
                    std::clamp(panStartOffset_.y - t.y, mn.y, mx.y)};
            setContentOffset(o);
            break;
        }
        case GestureRecognizerState::Ended:
        case GestureRecognizerState::Cancelled:
            endDragging();
            if (auto d = delegate.lock()) d->scrollViewDidEndDecelerating(*this);
            break;
        default: break;
    }
}

void ScrollView::describeProperties(std::vector<std::string>& parts) const {
    parts.push_back("contentOffset: " + toString(contentOffset()) + "; contentSize: " + toString(contentSize_) +
                    "; adjustedContentInset: {" + formatNumber(adjustedContentInset().top) + ", " +
                    formatNumber(adjustedContentInset().left) + ", " + formatNumber(adjustedContentInset().bottom) +
                    ", " + formatNumber(adjustedContentInset().right) + "}");
}

}  // namespace tovik::platform
