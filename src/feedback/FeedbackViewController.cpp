/*
 * Presents a feedback form over a host view controller and takes it away again. show() stores the
 * form's id and the preview flag, then presentReplacingFromViewController loads the view,
 * dismisses whatever the host is already presenting and presents this controller. Loading the view
 * sets the presentation style and makes the controller its own transitioning delegate. Removal
 * optionally slides the view out before detaching and dismissing it.
 */
#include "feedback/FeedbackViewController.h"

#include <cstdlib>

#include "feedback/FeedbackAnimator.h"
#include "feedback/FeedbackContainerViewController.h"
#include "feedback/PresentationController.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Device.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"

namespace tovik {

platform::Class* FeedbackViewController::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackViewController", platform::ViewController::staticClass());
    return cls;
}

FeedbackViewController::FeedbackViewController() { setClass(staticClass()); }

// Makes a new container on each call and keeps no reference to it, so the caller owns it.
std::shared_ptr<FeedbackContainerViewController> FeedbackViewController::viewController() {
    return std::make_shared<FeedbackContainerViewController>();
}

int FeedbackViewController::systemMajorVersion() {
    const std::string version = platform::Device::currentDevice().systemVersion();
    // atoi stops at the first character that is not a digit, so "13.4.1" gives 13. A text without
    // a leading number gives 0, which selects the Popover style in viewDidLoad.
    return std::atoi(version.c_str());
}

void FeedbackViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    // A percent-driven interactive transition is only handed out during a dismissal in progress,
    // which nothing starts; a plain object stands for it.
    interactiveTransition_ = std::make_shared<platform::Object>();
    animator_ = std::make_shared<FeedbackAnimator>();
    setModalPresentationStyle(systemMajorVersion() >= 13 ? platform::ModalPresentationStyle::CurrentContext
                                                         : platform::ModalPresentationStyle::Popover);
    // shared_from_this needs an existing shared_ptr owner, so the view must not be loaded from the
    // constructor or for an instance on the stack.
    transitioningDelegate = shared_from_this();
}

void FeedbackViewController::presentReplacingFromViewController(const std::shared_ptr<platform::ViewController>& host,
                                                                bool animated, std::function<void()> completion) {
    // Has to come before the presentation, because viewDidLoad sets the modal style and the
    // delegate that it depends on. It also runs when the host is null.
    loadViewIfNeeded();
    if (!host) return;
    auto self = sharedAs<FeedbackViewController>();
    // The dismissal may finish later, so the host is held weakly: if it is gone by then, nothing
    // is presented and the completion is not called. This controller is held strongly and survives
    // the wait.
    std::weak_ptr<platform::ViewController> weakHost = host;
    auto present = [self, weakHost, animated, completion = std::move(completion)] {
        if (auto h = weakHost.lock()) h->presentViewController(self, animated, completion);
    };
    // The new form is presented from the dismissal's completion, so the two transitions do not
    // overlap.
    if (auto presented = host->presentedViewController()) presented->dismissViewControllerAnimated(animated, present);
    else present();
}

void FeedbackViewController::show(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& host,
                                  bool animated) {
    show(feedbackId, host, animated, false);
}

void FeedbackViewController::show(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& host,
                                  bool animated, bool previewMode) {
    // Stored before the presentation begins and kept even when the host is null and nothing is
    // shown.
    feedbackId_ = feedbackId;
    previewMode_ = previewMode;
    presentReplacingFromViewController(host, animated, nullptr);
}

void FeedbackViewController::removeFromViewControllerAnimated(bool animated) {
    auto self = sharedAs<FeedbackViewController>();
    // Asks for the view without loading it; when there is none, the slide is skipped and the
    // closing steps run at once.
    auto view = viewIfLoaded();
    // Containment order matters: the controller is told of the move to no parent first, and leaves
    // its parent only after its view is gone.
    willMoveToParentViewController(nullptr);
    // Captures strong references, so the controller and its view outlive the slide even if
    // everyone else lets go of them.
    auto close = [self, view] {
        // Constraints live in the views' own layout code here, so there are none to take off.
        if (view) view->removeFromSuperview();
        self->removeFromParentViewController();
        self->dismissViewControllerAnimated(true, nullptr);
    };
    if (animated && view) {
        // The distance is the view's own height, read before the transform changes its frame: a
        // view 600 high moves down by 600.
        const double height = view->frame().size.height;
        platform::ViewAnimation::animate(
            kRemoveSlideDuration, [view, height] { view->setTransform(platform::AffineTransform::translation(0, height)); },
            [close](bool) { close(); });
    } else {
        close();
    }
}

std::shared_ptr<platform::Object> FeedbackViewController::interactionControllerForDismissal() const {
    // Null means that the dismissal is not interactive.
    return dismissalInProgress_ ? interactiveTransition_ : nullptr;
}

std::shared_ptr<PresentationController> FeedbackViewController::presentationControllerForPresentedViewController(
    const std::shared_ptr<platform::ViewController>& presented, const std::shared_ptr<platform::ViewController>& presenting,
    const std::shared_ptr<platform::ViewController>&) {
    // The cast also yields null for a null argument, so only a feedback form gets the custom
    // presentation. The source controller, the third argument, plays no part.
    auto form = std::dynamic_pointer_cast<FeedbackViewController>(presented);
    if (!form) return nullptr;
    return std::make_shared<PresentationController>(form, presenting);
}

}  // namespace tovik
