#pragma once
// The dismissal animator of the feedback screens: slides the dismissed screen's container down by
// the screen's height over 0.18 s (1.0 s when `interactive` is set, which nothing does) and reports
// the transition complete unless it was cancelled.
#include <functional>
#include <memory>

#include "platform/runtime/Object.h"

namespace tovik::platform {
class View;
}

namespace tovik {

class FeedbackAnimator : public platform::Object {
public:
    // What a transition hands the animator.
    struct TransitionContext {
        std::shared_ptr<platform::View> fromView;  // the dismissed controller's view
        bool cancelled = false;
        std::function<void(bool completed)> completeTransition;
    };

    static constexpr double kDuration = 0.18;
    static constexpr double kInteractiveDuration = 1.0;

    bool interactive = false;
    double transitionDuration() const { return interactive ? kInteractiveDuration : kDuration; }
    void animateTransition(const TransitionContext& context);
};

}  // namespace tovik
