#pragma once
// A card-style presentation for the feedback screens. The presentation styles the screens set never
// ask for it, so no presentation uses it; it is kept with its rules: the card starts 100 points below
// the container's safe-area top (0 in a compact horizontal size class), is at most 600 points wide
// and centred, and reaches to the bottom; a dark veil covers the container, with a centred white
// "Exit Feedback" label (or the screen's own dismiss text) in a compact size class; a tap outside
// the card, or on the card itself but not its subviews, runs the dismiss callback.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/runtime/Object.h"

namespace tovik::platform {
class View;
class Label;
class ViewController;
}  // namespace tovik::platform

namespace tovik {

class FeedbackViewController;

class PresentationController : public platform::Object {
public:
    static constexpr const char* kDefaultDismissLabelText = "Exit Feedback";
    static constexpr double kTopOffset = 100;
    static constexpr double kMaxWidth = 600;
    static constexpr double kCornerRadius = 10;

    PresentationController(const std::shared_ptr<FeedbackViewController>& presented,
                           const std::shared_ptr<platform::ViewController>& presenting);

    std::string dismissLabelText() const;
    bool compactHorizontalSizeClass = true;
    // The card's frame in a container of `bounds` whose safe area starts at `safeTop`.
    platform::Rect frameOfPresentedViewInContainerView(const platform::Rect& bounds, double safeTop) const;

    // Builds the veil, label, shadow and corner views around the presented view in `container`.
    void presentationTransitionWillBegin(const std::shared_ptr<platform::View>& container);
    void presentationTransitionDidEnd(bool completed);
    void dismissalTransitionDidEnd(bool completed);
    void containerViewDidLayoutSubviews();
    // The dismiss callback: the screen's custom block, else end editing while the keyboard shows,
    // else dismiss the screen, animated.
    void dismiss();
    // Whether a touch at `point` (container coordinates) on `view` runs the dismiss callback.
    bool shouldReceiveTouchOnView(const platform::View* view, platform::Point point) const;

    std::shared_ptr<platform::View> blurView, shadowView, cornerView;
    std::shared_ptr<platform::Label> dismissLabel;

private:
    void removeAddedViews();
    std::weak_ptr<FeedbackViewController> presented_;
    std::weak_ptr<platform::ViewController> presenting_;
    std::weak_ptr<platform::View> container_;
};

}  // namespace tovik
