/*
 * Draws wheels of rows and turns taps into picks, asking the data source for counts and the
 * delegate for titles on each call instead of caching them. The selection is kept in selected_,
 * one row index per component. Drawing, pointForRow and touchesEnded share one geometry: columns
 * of equal width, the selected row at the vertical middle, the others kRowHeight apart. A change
 * to that geometry has to be made in all three, or taps stop matching what is drawn.
 */
#include "platform/ui/PickerView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace tovik::platform {

Class* PickerView::staticClass() {
    static Class* cls = Runtime::registerClass("UIPickerView", View::staticClass());
    return cls;
}

PickerView::PickerView(Rect frame) : View(frame) { setClass(staticClass()); }

long PickerView::numberOfComponents() const {
    auto ds = dataSource.lock();
    // A data source that is gone counts as zero components, and a negative answer is raised to
    // zero, so callers can loop up to the result.
    return ds ? std::max(0L, ds->numberOfComponentsInPickerView(const_cast<PickerView&>(*this))) : 0;
}

long PickerView::numberOfRowsInComponent(long component) const {
    auto ds = dataSource.lock();
    if (!ds || component < 0 || component >= numberOfComponents()) return 0;
    return std::max(0L, ds->pickerViewNumberOfRowsInComponent(const_cast<PickerView&>(*this), component));
}

long PickerView::selectedRowInComponent(long component) const {
    if (component < 0 || component >= numberOfComponents()) return -1;
    if (numberOfRowsInComponent(component) == 0) return -1;
    // selected_ may be shorter than the component count; a component without an entry counts as
    // showing row 0.
    return component < static_cast<long>(selected_.size()) ? selected_[static_cast<std::size_t>(component)] : 0;
}

void PickerView::selectRow(long row, long component, bool) {
    if (component < 0 || component >= numberOfComponents() || row < 0 || row >= numberOfRowsInComponent(component)) return;
    // Grows only as far as needed, with row 0 for the components in between: a first selection in
    // component 2 makes three entries.
    if (static_cast<long>(selected_.size()) <= component) selected_.resize(static_cast<std::size_t>(component) + 1, 0);
    selected_[static_cast<std::size_t>(component)] = row;
}

void PickerView::pickRow(long row, long component) {
    if (component < 0 || component >= numberOfComponents() || row < 0 || row >= numberOfRowsInComponent(component)) return;
    // Stored before the delegate is told, so a delegate that reads the selection back gets the new
    // row.
    selectRow(row, component);
    if (auto d = delegate.lock()) d->pickerViewDidSelectRow(*this, row, component);
}

void PickerView::reloadAllComponents() {
    // Rows still in range keep their selection. A component that no longer exists has zero rows,
    // so its entry falls back to 0 too.
    for (long c = 0; c < static_cast<long>(selected_.size()); ++c)
        if (selected_[static_cast<std::size_t>(c)] >= numberOfRowsInComponent(c)) selected_[static_cast<std::size_t>(c)] = 0;
}

void PickerView::drawContent(GraphicsContext& ctx) {
    auto d = delegate.lock();
    long comps = numberOfComponents();
    if (!d || comps == 0) return;
    Rect b = bounds();
    double w = b.size.width / comps;
    Font f = Font::systemFont(20);
    for (long c = 0; c < comps; ++c) {
        long selected = selectedRowInComponent(c);
        if (selected < 0) continue;
        // The wheel: the selected row in the middle, its neighbours above and below in grey.
        const long rows = numberOfRowsInComponent(c);
        for (long row = 0; row < rows; ++row) {
            const double midY = b.midY() + (row - selected) * kRowHeight;
            // Skips rows wholly outside the view before their titles are asked for. At a height of
            // 216 the limit is 126 points from the middle, so at most three rows show on either
            // side of the selected one.
            if (midY < b.minY() - kRowHeight / 2 || midY > b.maxY() + kRowHeight / 2) continue;
            std::string t = d->pickerViewTitleForRow(*this, row, c).value_or("");
            // A title wider than its wheel ends with an ellipsis.
            const double room = w - 2 * kTitleInset;
            if (room > 0 && f.sizeOfText(t).width > room) t = truncateWithEllipsis(t, f, room);
            Size s = f.sizeOfText(t);
            ctx.drawText(t, {b.minX() + c * w + (w - s.width) / 2, midY - s.height / 2}, f,
                         row == selected ? Color::blackColor() : Color::grayColor(0.6));
        }
    }
}

Point PickerView::pointForRow(long row, long component) const {
    const long comps = std::max(1L, numberOfComponents());
    const Rect b = bounds();
    const double w = b.size.width / comps;
    const long selected = std::max(0L, selectedRowInComponent(component));
    return {b.minX() + component * w + w / 2, b.midY() + (row - selected) * kRowHeight};
}

void PickerView::touchesEnded(const TouchSet& touches, Event* event) {
    const long comps = numberOfComponents();
    if (touches.empty() || comps == 0) return View::touchesEnded(touches, event);
    const Point p = touches.front()->locationInView(this);
    const Rect b = bounds();
    // The clamp keeps a touch on the right edge in the last wheel: with two wheels in 320 points,
    // x = 320 gives 2, which becomes 1.
    const long component = std::clamp(static_cast<long>((p.x - b.minX()) / (b.size.width / comps)), 0L, comps - 1);
    const long selected = std::max(0L, selectedRowInComponent(component));
    // Rounds to the nearest row: 50 points below the middle is 1.39 rows, so the next row is
    // picked. A tap past either end is ignored, and a tap on the selected row still reaches the
    // delegate.
    const long row = selected + std::lround((p.y - b.midY()) / kRowHeight);
    if (row >= 0 && row < numberOfRowsInComponent(component)) pickRow(row, component);
}

}  // namespace tovik::platform
