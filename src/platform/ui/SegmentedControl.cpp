/*
 * Shows a row of equally wide segments, found and drawn by dividing the bounds by their number.
 * selected_ is an index into titles_ or kSegmentedControlNoSegment, and the methods that add or
 * clear segments adjust it to match. A tap that changes the selection sends value-changed; setting
 * the index in code sends nothing.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/foundation/Exception.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* SegmentedControl::staticClass() {
    static Class* cls = Runtime::registerClass("UISegmentedControl", Control::staticClass());
    return cls;
}

SegmentedControl::SegmentedControl(std::vector<std::optional<std::string>> items) : Control(Rect(0, 0, 200, 32)), titles_(std::move(items)) {
    setClass(staticClass());
}

void SegmentedControl::setSelectedSegmentIndex(long index) {
    // The size is cast to long because comparing -1 with an unsigned size would turn it into a
    // huge number. Three segments accept -1 to 2.
    if (index < kSegmentedControlNoSegment || index >= static_cast<long>(titles_.size()))
        Exception::raise(kRangeException, "index " + std::to_string(index) + " beyond bounds [0 .. " +
                                              std::to_string(static_cast<long>(titles_.size()) - 1) + "]");
    selected_ = index;
}

std::optional<std::string> SegmentedControl::titleForSegmentAtIndex(std::size_t index) const {
    return index < titles_.size() ? titles_[index] : std::nullopt;
}

void SegmentedControl::setTitle(std::optional<std::string> title, std::size_t index) {
    if (index < titles_.size()) titles_[index] = std::move(title);
}

void SegmentedControl::insertSegmentWithTitle(std::optional<std::string> title, std::size_t index, bool) {
    // An index past the end appends.
    index = std::min(index, titles_.size());
    titles_.insert(titles_.begin() + static_cast<long>(index), std::move(title));
    // Keeps the same segment selected. With index 1 selected, inserting at 0 or 1 moves it to 2
    // and inserting at 2 leaves it. No selection (-1) is below every index and stays.
    if (selected_ >= static_cast<long>(index)) ++selected_;
}

void SegmentedControl::removeAllSegments() {
    titles_.clear();
    selected_ = kSegmentedControlNoSegment;
}

void SegmentedControl::didTapInside(Point p) {
    if (titles_.empty() || bounds().size.width <= 0) return;
    // A control 200 wide with 4 segments has 50 for each, so x 120 gives 2.4 and segment 2. x 200
    // gives 4, which the next line rejects, as it does a tap on the segment already selected.
    long index = static_cast<long>((p.x - bounds().minX()) / (bounds().size.width / titles_.size()));
    if (index < 0 || index >= static_cast<long>(titles_.size()) || index == selected_) return;
    selected_ = index;
    sendActionsForControlEvents(kControlEventValueChanged);
}

void SegmentedControl::drawContent(GraphicsContext& ctx) {
    if (titles_.empty()) return;
    Rect b = bounds();
    double w = b.size.width / titles_.size();
    Font f = Font::systemFont(13);
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        Rect seg(b.minX() + i * w, b.minY(), w, b.size.height);
        if (static_cast<long>(i) == selected_) {
            ctx.setFillColor(Color::whiteColor());
            ctx.fillRect(seg.insetBy(2, 2));
        }
        std::string t = titles_[i].value_or("");
        Size s = f.sizeOfText(t);
        // Centres the text: a title 30 wide in a segment of 50 starts 10 in. One wider than its
        // segment sticks out equally on both sides.
        ctx.drawText(t, {seg.minX() + (w - s.width) / 2, seg.minY() + (seg.size.height - s.height) / 2}, f, Color::blackColor());
    }
}

}  // namespace tovik::platform
