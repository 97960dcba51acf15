/*
 * Places arranged views one after another along an axis, giving them the full size across it.
 * arranged_ holds the order and is kept apart from the subview list, so a view can remain a
 * subview without being arranged. Adding or removing arranged views only marks the layout as
 * needed; layoutSubviews collects the visible ones, works out their lengths and then sets the
 * frames.
 */
#include "platform/ui/StackView.h"

#include <algorithm>

#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* StackView::staticClass() {
    static Class* cls = Runtime::registerClass("UIStackView", View::staticClass());
    return cls;
}

StackView::StackView(std::vector<std::shared_ptr<View>> arranged) : arranged_(std::move(arranged)) {
    setClass(staticClass());
}

void StackView::addArrangedSubview(const std::shared_ptr<View>& view) { insertArrangedSubview(view, arranged_.size()); }

void StackView::insertArrangedSubview(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view) return;
    // Taking the view out first turns a repeated insert into a move, and the index counts
    // positions after that removal: A inserted at 2 in [A, B, C] gives [B, C, A].
    arranged_.erase(std::remove(arranged_.begin(), arranged_.end(), view), arranged_.end());
    arranged_.insert(arranged_.begin() + static_cast<long>(std::min(index, arranged_.size())), view);
    if (view->superview().get() != this) addSubview(view);
    setNeedsLayout();
}

void StackView::removeArrangedSubview(const std::shared_ptr<View>& view) {
    arranged_.erase(std::remove(arranged_.begin(), arranged_.end(), view), arranged_.end());
    setNeedsLayout();
}

// A view left in arranged_ after its removal would be added back as a subview by the next
// layoutSubviews.
void StackView::willRemoveSubview(View* subview) {
    arranged_.erase(std::remove_if(arranged_.begin(), arranged_.end(), [&](const auto& v) { return v.get() == subview; }),
                    arranged_.end());
}

void StackView::layoutSubviews() {
    // Arranged views given at construction become subviews on the first layout.
    for (auto& v : arranged_)
        if (v->superview().get() != this) addSubview(v);
    std::vector<std::shared_ptr<View>> shown;
    for (auto& v : arranged_)
        if (!v->isHidden()) shown.push_back(v);
    // With nothing shown, shown.size() - 1 below would wrap round, and lengths.back() would have
    // no element.
    if (shown.empty()) return;
    Rect b = bounds();
    bool horizontal = axis == LayoutAxis::Horizontal;
    double total = horizontal ? b.size.width : b.size.height;
    // Three views with spacing 10 in 320 points share 300, or 100 each under FillEqually.
    double free = total - spacing * static_cast<double>(shown.size() - 1);
    std::vector<double> lengths;
    for (auto& v : shown) {
        if (distribution == StackViewDistribution::FillEqually) {
            lengths.push_back(free / shown.size());
            continue;
        }
        Size intrinsic = v->intrinsicContentSize();
        // A negative intrinsic length means the view has none on this axis, so its current frame
        // is used.
        double own = horizontal ? (intrinsic.width >= 0 ? intrinsic.width : v->frame().size.width)
                                : (intrinsic.height >= 0 ? intrinsic.height : v->frame().size.height);
        lengths.push_back(std::max(0.0, own));
    }
    if (distribution == StackViewDistribution::Fill) {
        // The last view takes what is left (or gives back what is missing).
        double used = 0;
        for (double l : lengths) used += l;
        // With 300 free, lengths 80, 120 and 60 leave 40 over and the last becomes 100. If they
        // add up to 340 instead, the last loses 40, but never goes below 0.
        lengths.back() = std::max(0.0, lengths.back() + free - used);
    }
    double pos = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i]->setFrame(horizontal ? Rect(pos, 0, lengths[i], b.size.height) : Rect(0, pos, b.size.width, lengths[i]));
        pos += lengths[i] + spacing;
    }
}

}  // namespace tovik::platform
