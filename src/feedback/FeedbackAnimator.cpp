/*
 * Slides the view two levels above the dismissed one down by the dismissed view's own height; when
 * that ancestor is absent nothing moves, but the completion is still passed to the animation.
 */
#include "feedback/FeedbackAnimator.h"

#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"

namespace tovik {

void FeedbackAnimator::animateTransition(const TransitionContext& context) {
    auto view = context.fromView;
    std::shared_ptr<platform::View> container = view && view->superview() ? view->superview()->superview() : nullptr;
    const double height = view ? view->frame().size.height : 0;
    const bool cancelled = context.cancelled;
    // Copied out of the context, so the animation's callbacks never touch the reference after this
    // method returns.
    auto complete = context.completeTransition;
    platform::ViewAnimation::animate(
        transitionDuration(),
        [container, height] {
            if (container) container->setTransform(platform::AffineTransform::translation(0, height));
        },
        [complete, cancelled](bool) {
            if (complete) complete(!cancelled);
        });
}

}  // namespace tovik
