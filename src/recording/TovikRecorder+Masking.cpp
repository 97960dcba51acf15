// The mask pass of the frame recorder: after every drawn window it paints an opaque rectangle in the
// mask colour over each view of the masking registry, unless the view is off screen, exempt, or has
// been found completely covered by other content for more than the configured number of passes.
// Every painted view is handed to the on-device masking preview.
//
// The pass never pauses, not even while the library's own screens (feedback form, developer menu,
// masking preview alert) are shown: what they cover is left out by the covered-view rule as any
// cover is, and their own sensitive fields are masked like any other.
//
// Each view is placed and tested in its own window: its rectangle is its frame converted into its
// window and then into the frame's coordinates (the screen, with the key window's origin at the
// frame's origin), and the occlusion test samples a 4 x 8 grid over the view's rectangle in its
// window and hit-tests that window at each point; one point that shows the view is enough to paint
// it and restart its covered count. Main thread only, inside the draw step of a frame.
#include "recording/TovikRecorder.h"

#include <algorithm>

#include "MaskingPreview/OnDeviceMaskingPreview.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "recording/ReactNativeInputClasses.h"

namespace tovik {

namespace {

using platform::Rect;
using platform::View;

// A view without a background colour is see-through: it counts as alpha 0, never as opaque, so a clear
// overlay (a touch catcher, a container) does not hide what lies beneath it.
double backgroundAlpha(const View& view) {
    const auto& colour = view.backgroundColor();
    return colour ? colour->alpha : 0.0;
}

// The view's frame in its own window's coordinates; an empty rectangle when it is in no window.
Rect rectInOwnWindow(const View& view, const platform::Window* window) {
    auto superview = view.superview();
    if (!window || !superview) return Rect();
    return superview->convertRectToView(view.frame(), window);
}

// A hit view seen through: faded (alpha below 1) or hidden, itself or any of its ancestors.
bool fadedOrHidden(const std::shared_ptr<View>& view) {
    for (auto v = view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 1) return true;
    return false;
}

bool isExempt(const std::shared_ptr<View>& view, const std::vector<std::shared_ptr<View>>& exempt) {
    if (exempt.empty()) return false;
    return std::any_of(exempt.begin(), exempt.end(), [&](const std::shared_ptr<View>& e) {
        return e && (e == view || view->isDescendantOfView(e.get()));
    });
}

}  // namespace

platform::Point TovikRecorder::frameOrigin() {
    // The frame shows the key window's area of the screen.
    auto keyWindow = platform::Application::shared().keyWindow();
    return keyWindow ? keyWindow->frame().origin : platform::Point{};
}

platform::Rect TovikRecorder::rectInFrame(const std::shared_ptr<platform::View>& view) {
    if (!view) return Rect();
    auto window = view->window();
    const Rect inWindow = rectInOwnWindow(*view, window.get());
    if (!window) return inWindow;
    const platform::Point origin = frameOrigin();
    const Rect windowFrame = window->frame();
    const Rect windowBounds = window->bounds();
    return Rect(inWindow.origin.x - windowBounds.origin.x + windowFrame.origin.x - origin.x,
                inWindow.origin.y - windowBounds.origin.y + windowFrame.origin.y - origin.y, inWindow.size.width,
                inWindow.size.height);
}

void TovikRecorder::maskSensitiveInformationInContext(platform::GraphicsContext& context) {
    auto delegate = delegate_.lock();
    if (!delegate) return;

    // Snapshots: the preview's layout below re-enters the registry while this loop runs.
    const std::vector<std::shared_ptr<View>> maskable = delegate->maskableViews();
    const std::vector<std::shared_ptr<View>> exempt = delegate->unMaskedViews();
    const platform::Color colour = maskColor();

    for (const auto& view : maskable) {
        if (!view) continue;
        if (!view->window() || !view->superview() || view->isHidden()) continue;
        if (isExempt(view, exempt)) continue;
        if (hasViewIntersecting(view)) continue;
        const Rect rect = rectInFrame(view);
        context.saveGState();
        context.setFillColor(colour);
        context.beginPath();
        context.addRect(rect);
        context.closePath();
        context.fillPath();
        context.restoreGState();
        OnDeviceMaskingPreview::sharedInstance().handleOnDeviceMaskingPreviewForView(view);
    }
}

bool TovikRecorder::hasViewIntersecting(const std::shared_ptr<platform::View>& view) {
    if (!view) return false;
    const auto window = view->window();
    const Rect r = rectInOwnWindow(*view, window.get());
    const float x0 = static_cast<float>(r.origin.x), y0 = static_cast<float>(r.origin.y);
    const float stepX = static_cast<float>(r.size.width) / 7.0f, stepY = static_cast<float>(r.size.height) / 3.0f;
    for (int i = 0; i <= 3; ++i) {
        for (int j = 0; j <= 7; ++j) {
            const platform::Point p{x0 + static_cast<float>(j) * stepX, y0 + static_cast<float>(i) * stepY};
            if (pointIntersectsView(p, view)) {
                viewsToSkipMask_.erase(view.get());
                return false;
            }
        }
    }
    auto it = viewsToSkipMask_.find(view.get());
    if (it == viewsToSkipMask_.end()) {
        viewsToSkipMask_[view.get()] = 1;
        return false;
    }
    const std::int32_t covered = ++it->second;
    return static_cast<std::uint64_t>(covered) > framesToStillAddMask_;
}

bool TovikRecorder::pointIntersectsView(platform::Point point, const std::shared_ptr<platform::View>& view) {
    if (!view) return false;
    // Always shown: images, the configured classes and the React Native inputs are never skipped.
    if (view->isKindOfClass(platform::ImageView::staticClass())) return true;
    for (const auto& name : configMaskedClasses_)
        if (const auto* cls = platform::Runtime::classNamed(name); cls && view->isKindOfClass(cls)) return true;
    for (const char* name : kReactNativeInputClasses)
        if (const auto* cls = platform::Runtime::classNamed(name); cls && view->isKindOfClass(cls)) return true;

    const auto window = view->window();
    if (!window) return false;
    const auto hit = window->hitTest(point, nullptr);
    if (!hit) return false;  // nothing there: covered

    bool seeThrough = false;
    if (backgroundAlpha(*hit) < 1) {
        const auto hitSuperview = hit->superview();
        if (!hitSuperview) {
            seeThrough = true;
        } else if (hitSuperview->className() == "UITransitionView") {
            return true;
        } else {
            seeThrough = backgroundAlpha(*hitSuperview) < 1;
        }
    }
    // An opaque colour drawn at half strength still lets the view show through.
    if (!seeThrough && fadedOrHidden(hit)) seeThrough = true;
    if (hit == view || view->isDescendantOfView(hit.get()) || hit->className().starts_with("_")) return true;
    const auto superview = view->superview();
    if (superview && (hit == superview || hit->isDescendantOfView(superview.get()))) return true;
    return seeThrough;
}

}  // namespace tovik
