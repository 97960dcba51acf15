/*
 * Builds and lays out a card around the presented controller's view and takes it down again.
 * presentationTransitionWillBegin() must come first: it stores the container and creates the views
 * that containerViewDidLayoutSubviews() sizes on each later pass. A presentation that did not
 * complete and a dismissal that did both end in removeAddedViews(). Controllers and container are
 * held weakly, so each use locks them and does nothing, or falls back to a default, once they are
 * gone.
 */
#include "feedback/PresentationController.h"

#include <algorithm>

#include "feedback/FeedbackViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tovik {

using platform::Rect;

PresentationController::PresentationController(const std::shared_ptr<FeedbackViewController>& presented,
                                               const std::shared_ptr<platform::ViewController>& presenting)
    : presented_(presented), presenting_(presenting) {}

std::string PresentationController::dismissLabelText() const {
    if (auto form = presented_.lock())
        if (form->dismissLabelText()) return *form->dismissLabelText();
    return kDefaultDismissLabelText;
}

// In a regular size class, bounds of 800 by 1000 at the origin with safeTop 20 give top 120, width
// 600, x (800 - 600) / 2 = 100 and height 880. In a compact one, 390 by 844 with safeTop 47 gives
// x 0, y 47, width 390, height 797.
Rect PresentationController::frameOfPresentedViewInContainerView(const Rect& bounds, double safeTop) const {
    const double top = safeTop + (compactHorizontalSizeClass ? 0 : kTopOffset);
    const double width = std::min(kMaxWidth, bounds.size.width);
    // The clamp keeps the height from going negative when the container is shorter than the top
    // offset.
    return Rect(bounds.minX() + (bounds.size.width - width) / 2, bounds.minY() + top, width,
                std::max(0.0, bounds.size.height - top));
}

void PresentationController::presentationTransitionWillBegin(const std::shared_ptr<platform::View>& container) {
    auto form = presented_.lock();
    if (!container || !form) return;
    container_ = container;
    auto presentedView = form->view();
    blurView = std::make_shared<platform::View>(container->bounds());
    blurView->setBackgroundColor(platform::Color::blackColor(0.6));  // the dark blur
    blurView->setAlpha(0);
    container->addSubview(blurView);
    if (compactHorizontalSizeClass) {
        dismissLabel = std::make_shared<platform::Label>();
        dismissLabel->setText(dismissLabelText());
        dismissLabel->font = platform::Font::systemFont(14);
        dismissLabel->textColor = platform::Color::whiteColor();
        dismissLabel->textAlignment = platform::TextAlignment::Center;
        dismissLabel->setAlpha(0);
        container->addSubview(dismissLabel);
    }
    // Shadow and rounded corners need two views: a shadow is drawn outside its view's bounds, and
    // the clipping that rounds the content would cut it off.
    shadowView = std::make_shared<platform::View>();
    shadowView->layer().shadowColor = platform::Color::blackColor();
    shadowView->layer().shadowOpacity = 0.3f;
    shadowView->layer().shadowRadius = 20;
    shadowView->setClipsToBounds(false);
    cornerView = std::make_shared<platform::View>();
    cornerView->layer().cornerRadius = kCornerRadius;
    cornerView->setClipsToBounds(true);
    shadowView->addSubview(cornerView);
    // The presented view becomes a child of the corner view, so the later frames for it are in
    // card coordinates with origin 0, 0.
    cornerView->addSubview(presentedView);
    container->addSubview(shadowView);
    // Gives the new views their first frames; it relies on container_ having been set above.
    containerViewDidLayoutSubviews();
    blurView->setAlpha(1);
    if (dismissLabel) dismissLabel->setAlpha(1);
}

void PresentationController::presentationTransitionDidEnd(bool completed) {
    if (!completed) removeAddedViews();
}

void PresentationController::dismissalTransitionDidEnd(bool completed) {
    // A cancelled dismissal leaves the screen up, so its card views must stay.
    if (completed) removeAddedViews();
}

void PresentationController::containerViewDidLayoutSubviews() {
    auto container = container_.lock();
    if (!container) return;
    const Rect bounds = container->bounds();
    const double safeTop = container->safeAreaInsets().top;
    const Rect card = frameOfPresentedViewInContainerView(bounds, safeTop);
    if (blurView) blurView->setFrame(bounds);
    if (dismissLabel) dismissLabel->setFrame(Rect(0, safeTop, bounds.size.width, dismissLabel->font.lineHeight()));
    if (shadowView) shadowView->setFrame(card);
    if (cornerView) cornerView->setFrame(Rect(0, 0, card.size.width, card.size.height));
    // viewIfLoaded() keeps a layout pass from loading the view as a side effect.
    if (auto form = presented_.lock())
        if (auto v = form->viewIfLoaded()) v->setFrame(Rect(0, 0, card.size.width, card.size.height));
}

void PresentationController::dismiss() {
    auto form = presented_.lock();
    if (!form) return;
    // The custom block takes precedence over both other outcomes, even while the keyboard is
    // showing.
    if (form->customDismissBlock) return form->customDismissBlock();
    // With the keyboard up, this call just ends editing; the screen is dismissed by a later call,
    // once keyboardVisible is false.
    if (form->keyboardVisible) {
        if (auto v = form->viewIfLoaded())
            if (auto w = v->window())
                if (auto responder = w->firstResponder()) responder->resignFirstResponder();
        return;
    }
    form->dismissViewControllerAnimated(true, nullptr);
}

bool PresentationController::shouldReceiveTouchOnView(const platform::View* view, platform::Point point) const {
    auto form = presented_.lock();
    auto presentedView = form ? form->viewIfLoaded() : nullptr;
    if (!presentedView) return true;
    // Tested before the descendant check because UIKit's isDescendantOfView also answers true for
    // the view itself, which would turn touches on the card's own background away.
    if (view == presentedView.get()) return true;
    if (view && view->isDescendantOfView(presentedView.get())) return false;
    return true;
}

// Can be repeated harmlessly, as the pointers are reset. The corner view needs no removal of its
// own: it leaves the container with its parent, the shadow view.
void PresentationController::removeAddedViews() {
    for (auto* v : {&blurView, &shadowView}) {
        if (*v) (*v)->removeFromSuperview();
        v->reset();
    }
    if (dismissLabel) dismissLabel->removeFromSuperview();
    dismissLabel.reset();
    cornerView.reset();
}

}  // namespace tovik
