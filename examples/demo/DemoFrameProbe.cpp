#include "DemoFrameProbe.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"

namespace demo {

using namespace tovik::platform;

namespace {

// Draws the number it holds as the stamp's blocks.
class StampView : public View {
public:
    StampView()
        : View(Rect(0, 0, FrameProbeWindow::kStampBlockWidth * (FrameProbeWindow::kStampBits + 1),
                    FrameProbeWindow::kStampBlockHeight)) {
        // It takes no touches, so it neither catches the user's taps nor counts as covering a view.
        setUserInteractionEnabled(false);
    }
    std::uint32_t value = 0;
    void drawContent(GraphicsContext& context) override {
        const double w = FrameProbeWindow::kStampBlockWidth, h = FrameProbeWindow::kStampBlockHeight;
        const auto* sync = FrameProbeWindow::kStampSyncColour;
        context.setFillColor(Color::fromBytes(sync[0], sync[1], sync[2]));
        context.fillRect(Rect(0, 0, w, h));
        for (int i = 0; i < FrameProbeWindow::kStampBits; ++i) {
            const bool one = (value >> (FrameProbeWindow::kStampBits - 1 - i)) & 1u;
            context.setFillColor(one ? Color::blackColor() : Color::whiteColor());
            context.fillRect(Rect((i + 1) * w, 0, w, h));
        }
    }
};

Rect intersect(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    const double x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    if (x1 <= x0 || y1 <= y0) return Rect(0, 0, 0, 0);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool empty(const Rect& r) { return r.size.width <= 0 || r.size.height <= 0; }

// The part of `view` that shows in `window`: its bounds in window points, clipped by every ancestor
// that clips and by the window; empty when it or an ancestor is hidden or fully transparent.
Rect shownRect(const View& view, const Window& window) {
    Rect r = view.convertRectToView(view.bounds(), &window);
    for (const View* v = &view; v; v = v->superview().get()) {
        if (v->isHidden() || v->alpha() <= 0) return Rect(0, 0, 0, 0);
        if (v != &view && v->clipsToBounds()) r = intersect(r, v->convertRectToView(v->bounds(), &window));
        if (v == &window) break;
    }
    return intersect(r, window.bounds());
}

bool opaque(const View& view) {
    for (const View* v = &view; v; v = v->superview().get())
        if (v->alpha() < 1) return false;
    const auto& background = view.backgroundColor();
    return background && background->alpha >= 1;
}

// Views in drawing order (each before its subviews, siblings back to front).
void inDrawingOrder(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& out) {
    out.push_back(view);
    for (const auto& sub : view->subviews()) inDrawingOrder(sub, out);
}

}  // namespace

void FrameProbeWindow::drawContent(GraphicsContext& context) {
    Window::drawContent(context);
    if (!stamping_) {
        if (stamp_) stamp_->setHidden(true);
        return;
    }
    if (!stamp_) stamp_ = std::make_shared<StampView>();
    stamp_->setHidden(false);
    // Above everything the window holds now, a presented screen included; the subviews are drawn
    // after this content, so the stamp shows in this very frame.
    if (stamp_->superview().get() != this) addSubview(stamp_);
    else bringSubviewToFront(stamp_);
    const std::uint32_t number = next_++ % (1u << kStampBits);
    static_cast<StampView&>(*stamp_).value = number;
    placements_[number] = placementNow();
}

FramePlacement FrameProbeWindow::placementNow() {
    FramePlacement placement;
    placement.window = bounds().size;
    if (!sensitiveViews_) return placement;
    std::vector<std::shared_ptr<View>> order;
    for (const auto& sub : subviews()) inDrawingOrder(sub, order);
    for (const auto& [name, view] : sensitiveViews_()) {
        ShownField field;
        field.name = name;
        if (view && view->window().get() == this) field.rect = shownRect(*view, *this);
        if (!empty(field.rect)) {
            // Opaque views drawn after the field, other than its own subviews, hide what lies under them.
            auto it = std::find(order.begin(), order.end(), view);
            if (it != order.end()) ++it;
            for (; it != order.end(); ++it) {
                const auto& other = *it;
                if (other->isDescendantOfView(view.get()) || !opaque(*other)) continue;
                const Rect cover = intersect(shownRect(*other, *this), field.rect);
                if (!empty(cover)) field.covers.push_back(cover);
            }
        }
        placement.fields.push_back(std::move(field));
    }
    return placement;
}

}  // namespace demo
