#pragma once
// The base of the library's feedback screens: keeps which form is shown and whether in preview mode,
// presents the screen over a host controller (dismissing first whatever that controller presents),
// and takes it away with a slide down. It is its own transitioning delegate: the dismissal animator
// is a FeedbackAnimator, the presentation the platform's own (current context from system 13 on,
// popover before).
//
// +viewController makes the screens' initial controller, a new FeedbackContainerViewController
// whose view loads only when first needed. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"

namespace tovik::platform {
class ScrollView;
}

namespace tovik {

class FeedbackAnimator;
class FeedbackContainerViewController;
class PresentationController;

class FeedbackViewController : public platform::ViewController {
public:
    static constexpr double kRemoveSlideDuration = 0.3;

    FeedbackViewController();
    static platform::Class* staticClass();
    // The initial controller of the feedback screens: a new form controller.
    static std::shared_ptr<FeedbackContainerViewController> viewController();

    void viewDidLoad() override;
    void presentReplacingFromViewController(const std::shared_ptr<platform::ViewController>& host, bool animated,
                                            std::function<void()> completion);
    void show(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& host, bool animated);
    void show(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& host, bool animated,
              bool previewMode);
    void removeFromViewControllerAnimated(bool animated);
    bool isPreviewMode() const { return previewMode_; }
    const std::string& feedbackId() const { return feedbackId_; }

    // Transitioning-delegate answers.
    std::shared_ptr<platform::Object> animationControllerForPresentedController() const { return nullptr; }
    std::shared_ptr<FeedbackAnimator> animationControllerForDismissedController() const { return animator_; }
    std::shared_ptr<platform::Object> interactionControllerForPresentation() const { return nullptr; }
    std::shared_ptr<platform::Object> interactionControllerForDismissal() const;
    std::shared_ptr<PresentationController> presentationControllerForPresentedViewController(
        const std::shared_ptr<platform::ViewController>& presented, const std::shared_ptr<platform::ViewController>& presenting,
        const std::shared_ptr<platform::ViewController>& source);

    // Read by the card presentation only.
    bool keyboardVisible = false;
    std::function<void()> customDismissBlock;
    const std::optional<std::string>& dismissLabelText() const { return dismissLabelText_; }
    bool isFullScreenOnRegularHorizontalSizeClass = false;
    bool isDismissable = false;
    bool isDismissableWithSwipe() const { return false; }
    std::weak_ptr<platform::ScrollView> baseScrollView;

    // The major system version, read from the device (13 and later choose the current-context style).
    static int systemMajorVersion();

protected:
    std::string feedbackId_;
    bool previewMode_ = false;

private:
    std::shared_ptr<platform::Object> interactiveTransition_;
    std::shared_ptr<FeedbackAnimator> animator_;
    bool dismissalInProgress_ = false;
    std::optional<std::string> dismissLabelText_;
};

}  // namespace tovik
