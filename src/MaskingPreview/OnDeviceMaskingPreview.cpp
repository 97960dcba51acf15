#include "MaskingPreview/OnDeviceMaskingPreview.h"

#include <algorithm>

#include "capture/ViewDetailUtilities.h"
#include "core/ViewControllerUtilities.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/graphics/Color.h"
#include "platform/logging/Log.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "recording/TovikRecorder.h"

namespace tovik {

namespace {

using platform::View;

// The first view tagged as an overlay among `view` and its descendants, depth first.
std::shared_ptr<View> taggedOverlay(const std::shared_ptr<View>& view) {
    if (!view) return nullptr;
    if (view->tag() == OnDeviceMaskingPreview::kOverlayTag) return view;
    for (const auto& subview : view->subviews())
        if (auto found = taggedOverlay(subview)) return found;
    return nullptr;
}

void layOutAtOnce(View& view) {
    // Marking comes first, because layoutIfNeeded does nothing for a view that needs no layout.
    view.setNeedsLayout();
    view.layoutIfNeeded();
}

}  // namespace

OnDeviceMaskingPreview& OnDeviceMaskingPreview::sharedInstance() {
    // Kept for the process: the mask pass may still call in while it exits.
    static auto* instance = new OnDeviceMaskingPreview();
    return *instance;
}

void OnDeviceMaskingPreview::toggleMaskingPreview() {
    const bool wasOn = enabled_.load();
    // The text names the state being entered, not the one being left.
    platform::Log::logger()->warn(wasOn ? "Masking Preview Disabled" : "Masking Preview Enabled");
    enabled_.store(!wasOn);
}

void OnDeviceMaskingPreview::handleOnDeviceMaskingPreviewForView(const ViewPtr& view) {
    handledViews_.fetch_add(1);
    // A failure in the preview ends here and does not reach the caller's own pass over the views.
    try {
        if (enabled()) {
            showMaskInRealUIIfNeededForView(view);
        } else {
            removeMaskInRealUIIfNeededForView(view);
        }
    } catch (...) {
    }
}

OnDeviceMaskingPreview::ViewPtr OnDeviceMaskingPreview::overlayForView(const ViewPtr& view) const {
    if (auto found = taggedOverlay(view)) return found;
    auto it = webViewOverlays_.find(view.get());
    // The key is a bare address, which a new view may reuse after the old one is freed. Comparing
    // the locked pointer tells such a stale entry from a real one.
    if (it == webViewOverlays_.end() || it->second.first.lock() != view) return nullptr;
    auto overlay = it->second.second.lock();
    // Only while it still lies beside the web view.
    return overlay && overlay->superview() && overlay->superview() == view->superview() ? overlay : nullptr;
}

void OnDeviceMaskingPreview::showMaskInRealUIIfNeededForView(const ViewPtr& view) {
    if (!view) return;
    auto overlay = overlayForView(view);
    if (!overlay) {
        if (isWebView(view)) {
            // Adds nothing while the web view has no superview; the next call for the view tries
            // again.
            addNewRealMaskInWebViewView(view);
        } else {
            addNewRealMaskInView(view);
        }
        layOutAtOnce(*view);
        return;
    }
    // A web view's overlay lies in its superview's space, every other overlay in the view's own.
    const bool besideView = overlay->superview() != view && !overlay->isDescendantOfView(view.get());
    // A web view with the frame (0, 64, 320, 400) needs an overlay with that same frame, while an
    // ordinary view of that frame needs (0, 0, 320, 400).
    const platform::Rect wanted = besideView ? view->frame() : view->bounds();
    // Compared first so that repeated passes over an unchanged view do not force a layout each
    // time.
    if (overlay->frame() != wanted) {
        overlay->setFrame(wanted);
        layOutAtOnce(*view);
    }
}

void OnDeviceMaskingPreview::removeMaskInRealUIIfNeededForView(const ViewPtr& view) {
    if (!view) return;
    if (auto overlay = overlayForView(view)) overlay->removeFromSuperview();
    // Erased even when no overlay was found, so an entry whose overlay was moved or freed does not
    // linger.
    webViewOverlays_.erase(view.get());
}

OnDeviceMaskingPreview::ViewPtr OnDeviceMaskingPreview::makeOverlay(const View& view, bool inSuperview) const {
    auto overlay = std::make_shared<View>(inSuperview ? view.frame() : view.bounds());
    overlay->setBackgroundColor(TovikRecorder::maskColor());
    // The tag is how later passes find the overlay again; without it each pass would add another
    // to an ordinary view.
    overlay->setTag(kOverlayTag);
    return overlay;
}

void OnDeviceMaskingPreview::addNewRealMaskInView(const ViewPtr& view) {
    if (!view) return;
    auto overlay = makeOverlay(*view, false);
    addShowInformationGesture(view);
    // Added last, so it lies above the subviews the view has at this moment.
    view->addSubview(overlay);
}

void OnDeviceMaskingPreview::addNewRealMaskInWebViewView(const ViewPtr& view) {
    if (!view) return;
    auto superview = view->superview();
    if (!superview) return;
    auto overlay = makeOverlay(*view, true);
    addShowInformationGesture(view);
    superview->addSubview(overlay);
    // Entries of freed views are dropped before each insertion, which keeps the map from growing.
    // It holds weak pointers only and keeps neither view nor overlay alive.
    for (auto it = webViewOverlays_.begin(); it != webViewOverlays_.end();)
        it = it->second.first.expired() ? webViewOverlays_.erase(it) : std::next(it);
    webViewOverlays_[view.get()] = {view, overlay};
}

void OnDeviceMaskingPreview::addShowInformationGesture(const ViewPtr& view) {
    if (!view) return;
    // Views such as labels ignore touches by default, and the recognizer would then never fire.
    // This runs before the early return below, so it is set again each time an overlay is added.
    view->setUserInteractionEnabled(true);
    // Once per view: overlays come and go with the switch, the recognizer stays.
    auto it = viewsWithGesture_.find(view.get());
    // The locked pointer is compared for the same reason as in overlayForView: an address alone
    // may belong to an earlier view.
    if (it != viewsWithGesture_.end() && it->second.lock() == view) return;
    for (auto e = viewsWithGesture_.begin(); e != viewsWithGesture_.end();)
        e = e->second.expired() ? viewsWithGesture_.erase(e) : std::next(e);
    auto press = std::make_shared<platform::LongPressGestureRecognizer>();
    press->minimumPressDuration = kInformationPressSeconds;
    press->addTarget(nullptr, "showViewInformationGestureRecognizerAction:",
                     [](platform::GestureRecognizer& recognizer) {
                         OnDeviceMaskingPreview::sharedInstance().showViewInformationGestureRecognizerAction(recognizer);
                     });
    view->addGestureRecognizer(press);
    viewsWithGesture_[view.get()] = view;
}

void OnDeviceMaskingPreview::showViewInformationGestureRecognizerAction(platform::GestureRecognizer& recognizer) {
    // A long press reports further states after Began. Acting on those too would call
    // showAlertWithTitle again, which dismisses an alert already held.
    if (recognizer.state() != platform::GestureRecognizerState::Began) return;
    auto view = recognizer.view();
    if (!view) return;
    showAlertWithTitle("View Information", "This view is in : " + viewControllerNameForView(view));
}

std::shared_ptr<platform::ViewController> OnDeviceMaskingPreview::viewControllerForView(const ViewPtr& view) {
    try {
        std::shared_ptr<platform::Responder> responder = view;
        while (responder && dynamic_cast<View*>(responder.get())) responder = responder->nextResponder();
        // The first responder that is not a view need not be a controller; the cast then gives
        // null and the caller falls back to a fixed name.
        return std::dynamic_pointer_cast<platform::ViewController>(responder);
    } catch (...) {
        return nullptr;
    }
}

std::string OnDeviceMaskingPreview::viewControllerNameForView(const ViewPtr& view) {
    try {
        auto owner = viewControllerForView(view);
        if (!owner) return "ViewController";
        const std::string description = owner->description();
        if (description.empty()) return "ViewController";
        std::string name = ViewDetailUtilities::stringFromRegex(description, "<(.*?)(?=\\:)");
        // Drops a leading "<" and every underscore, not just the first: "<_My_Screen: 0x1>" gives
        // "MyScreen".
        name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '<' || c == '_'; }), name.end());
        return name;
    } catch (...) {
        return "ViewController";
    }
}

bool OnDeviceMaskingPreview::isShowingAlert() const {
    return alertController_ && alertController_->presentingViewController() != nullptr;
}

void OnDeviceMaskingPreview::showAlertWithTitle(const std::string& title, const std::string& message) {
    try {
        // An alert the host took off the screen is let go: the press shows a new one.
        if (alertController_ && !isShowingAlert()) alertController_.reset();
        if (alertController_) {
            auto held = std::move(alertController_);
            alertController_.reset();
            held->dismissViewControllerAnimated(false);
            return;
        }
        auto alert = platform::AlertController::alertControllerWithTitle(title, message,
                                                                         platform::AlertControllerStyle::Alert);
        if (enabled()) {
            alert->addAction(platform::AlertAction::actionWithTitle(
                "Stop Masking Preview", platform::AlertActionStyle::Destructive, [](platform::AlertAction&) {
                    auto& preview = OnDeviceMaskingPreview::sharedInstance();
                    preview.alertController_.reset();
                    preview.toggleMaskingPreview();
                }));
        }
        alert->addAction(platform::AlertAction::actionWithTitle(
            "Continue", platform::AlertActionStyle::Default,
            [](platform::AlertAction&) { OnDeviceMaskingPreview::sharedInstance().alertController_.reset(); }));
        auto window = platform::Application::shared().keyWindow();
        auto top = window ? ViewControllerUtilities::topViewControllerFromBase(window->rootViewController()) : nullptr;
        if (!top) return;
        platform::DispatchQueue::main()->async([top, alert] {
            try {
                // Held only once it is on screen: a refused presentation (the controller already
                // presents something) leaves nothing held.
                top->presentViewController(alert, true,
                                           [alert] { OnDeviceMaskingPreview::sharedInstance().alertController_ = alert; });
            } catch (...) {
            }
        });
    } catch (...) {
    }
}

bool OnDeviceMaskingPreview::isWebView(const ViewPtr& view) {
    // Subclasses of the web view class count as well, and null gives false.
    return view && view->isKindOfClass(platform::WebView::staticClass());
}

void OnDeviceMaskingPreview::resetForTesting() {
    // Resets the records only: overlays and recognizers already attached to views stay there, and
    // handledViews_ keeps its count.
    enabled_.store(false);
    alertController_.reset();
    webViewOverlays_.clear();
    viewsWithGesture_.clear();
}

}  // namespace tovik
