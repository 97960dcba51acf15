// The mask pass of the frame recorder: after every drawn window it paints an opaque rectangle in the
// mask colour over each view of the masking registry, unless the view is off screen, exempt, or has
// been found completely covered by other content for more than the configured number of passes.
// Every painted view is handed to the on-device masking preview.
//
// The occlusion test samples a 4 x 8 grid over the view's rectangle and hit-tests the key window at
// each point; one point that shows the view is enough to paint it and restart its covered count.
// Main thread only, inside the draw step of a frame.
#include "recording/TovikRecorder.h"

#include <algorithm>

#include "MaskingPreview/OnDeviceMaskingPreview.h"
#include "TovikSDK/Tovik.h"
#include "devtools/TovikDevToolManager.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tovik {

namespace {

using platform::Rect;
using platform::View;

constexpr const char* kReactNativeInputClasses[] = {"RCTSinglelineTextInputView", "RCTMultilineTextInputView",
                                                    "RCTUITextField", "RCTUITextView"};

// A view without a background colour is see-through: it counts as alpha 0, never as opaque, so a clear
// overlay (a touch catcher, a container) does not hide what lies beneath it.
double backgroundAlpha(const View& view) {
    const auto& colour = view.backgroundColor();
    return colour ? colour->alpha : 0.0;
}

// The view's frame in key-window coordinates; an empty rectangle without a key window.
Rect rectInKeyWindow(const View& view, const platform::Window* keyWindow) {
    auto superview = view.superview();
    if (!keyWindow || !superview) return Rect();
    return superview->convertRectToView(view.frame(), keyWindow);
}

bool isExempt(const std::shared_ptr<View>& view, const std::vector<std::shared_ptr<View>>& exempt) {
    if (exempt.empty()) return false;
    return std::any_of(exempt.begin(), exempt.end(), [&](const std::shared_ptr<View>& e) {
        return e && (e == view || view->isDescendantOfView(e.get()));
    });
}

}  // namespace

void TovikRecorder::maskSensitiveInformationInContext(platform::GraphicsContext& context) {
    if (Tovik::mainInstance().isShowingFeedback()) return;
    if (TovikDevToolManager::sharedManager().isShowing()) return;
    if (OnDeviceMaskingPreview::sharedInstance().isShowingAlert()) return;
    auto delegate = delegate_.lock();
    if (!delegate) return;

    // Snapshots: the preview's layout below re-enters the registry while this loop runs.
    const std::vector<std::shared_ptr<View>> maskable = delegate->maskableViews();
    const std::vector<std::shared_ptr<View>> exempt = delegate->unMaskedViews();
    const auto keyWindow = platform::Application::shared().keyWindow();
    const platform::Color colour = maskColor();

    for (const auto& view : maskable) {
        if (!view) continue;
        if (!view->window() || !view->superview() || view->isHidden()) continue;
        if (isExempt(view, exempt)) continue;
        if (hasViewIntersecting(view)) continue;
        const Rect rect = rectInKeyWindow(*view, keyWindow.get());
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
    const auto keyWindow = platform::Application::shared().keyWindow();
    const Rect r = rectInKeyWindow(*view, keyWindow.get());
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

    const auto keyWindow = platform::Application::shared().keyWindow();
    if (!keyWindow) return false;
    const auto hit = keyWindow->hitTest(point, nullptr);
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
    if (hit == view || view->isDescendantOfView(hit.get()) || hit->className().starts_with("_")) return true;
    const auto superview = view->superview();
    if (superview && (hit == superview || hit->isDescendantOfView(superview.get()))) return true;
    return seeThrough;
}

}  // namespace tovik
