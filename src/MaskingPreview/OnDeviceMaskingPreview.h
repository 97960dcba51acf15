#pragma once
// The on-device masking preview: a developer tool that shows, in the running app, which views the
// screen video masks. While it is on, every view the mask pass paints gets a real overlay in the mask
// colour laid over it; a three-second long press on such a view opens an alert naming the view
// controller it belongs to, with a way to stop the preview. The video's masks do not pause while that
// alert is on screen. Switched on and off from the developer menu.
//
// Main thread only: the mask pass calls in from the frame's draw step, the recognizers and the alert's
// actions run there.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace tovik::platform {
class AlertController;
class GestureRecognizer;
class View;
class ViewController;
}  // namespace tovik::platform

namespace tovik {

class OnDeviceMaskingPreview {
public:
    using ViewPtr = std::shared_ptr<platform::View>;
    // The tag that marks an overlay.
    static constexpr long kOverlayTag = 264823497;
    static constexpr double kInformationPressSeconds = 3.0;

    static OnDeviceMaskingPreview& sharedInstance();

    // Logs the change and flips the switch; overlays follow at the next mask passes.
    void toggleMaskingPreview();
    bool enabled() const { return enabled_.load(); }
    // True while the information alert is on screen: held and still presented, however it left
    // (its actions, the host's dismissal, a replaced presentation).
    bool isShowingAlert() const;

    // For each view the mask pass paints: its overlay is shown when the preview is on, removed when off.
    void handleOnDeviceMaskingPreviewForView(const ViewPtr& view);
    // How many views the mask pass has handed over in this process.
    std::uint64_t handledViewCount() const { return handledViews_.load(); }
    void showMaskInRealUIIfNeededForView(const ViewPtr& view);
    void removeMaskInRealUIIfNeededForView(const ViewPtr& view);
    // An overlay over the view's bounds as its topmost subview; a web view's lies in its superview.
    void addNewRealMaskInView(const ViewPtr& view);
    void addNewRealMaskInWebViewView(const ViewPtr& view);
    // The three-second long press that opens the information alert (installed once per view).
    void addShowInformationGesture(const ViewPtr& view);
    void showViewInformationGestureRecognizerAction(platform::GestureRecognizer& recognizer);

    // The controller the view belongs to: the first responder after the view and its superviews, when
    // it is a controller.
    static std::shared_ptr<platform::ViewController> viewControllerForView(const ViewPtr& view);
    // That controller's class name without underscores; "ViewController" without one.
    static std::string viewControllerNameForView(const ViewPtr& view);
    // Shows the alert, or, when one is on screen, dismisses it.
    void showAlertWithTitle(const std::string& title, const std::string& message);
    static bool isWebView(const ViewPtr& view);

    // The alert on screen, or null. For tests.
    std::shared_ptr<platform::AlertController> alertController() const { return alertController_; }
    // Off, no alert, no memory of overlays or gestures. For tests.
    void resetForTesting();

    OnDeviceMaskingPreview(const OnDeviceMaskingPreview&) = delete;
    OnDeviceMaskingPreview& operator=(const OnDeviceMaskingPreview&) = delete;

private:
    OnDeviceMaskingPreview() = default;
    // The overlay of `view`: a tagged view among it and its descendants, or a web view's own overlay.
    ViewPtr overlayForView(const ViewPtr& view) const;
    ViewPtr makeOverlay(const platform::View& view, bool inSuperview) const;

    std::atomic<bool> enabled_{false};
    std::atomic<std::uint64_t> handledViews_{0};
    std::shared_ptr<platform::AlertController> alertController_;
    // The web views' overlays, which live beside them in their superviews.
    std::unordered_map<const platform::View*, std::pair<std::weak_ptr<platform::View>, std::weak_ptr<platform::View>>>
        webViewOverlays_;
    // The views that carry the information gesture already.
    std::unordered_map<const platform::View*, std::weak_ptr<platform::View>> viewsWithGesture_;
};

}  // namespace tovik
