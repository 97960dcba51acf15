// The on-device masking preview: overlays over the painted views that follow them and go away when the
// preview is off, the long press installed once per view, the information alert and its actions, and
// an alert that could not be presented holding nothing (so masking is never left suspended).
#include "MaskingPreview/OnDeviceMaskingPreview.h"

#include <gtest/gtest.h>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace tovik {
namespace {

using platform::Rect;
using platform::View;
using ViewPtr = std::shared_ptr<View>;

// Colour components run from 0 to 1, so the 8-bit values are divided by 255; 41 becomes about
// 0.161. The alpha of 1 means the overlay must hide the content completely.
const platform::Color kMaskColor(41.0 / 255, 46.0 / 255, 61.0 / 255, 1);

// Every overlay in the tree under `view` (the view included).
std::vector<ViewPtr> overlaysUnder(const ViewPtr& view) {
    // Walks the tree depth first, the view itself before its subviews, and recognises overlays by
    // tag alone. Because it searches every level, an overlay added at the wrong depth or added
    // twice still shows up in the count.
    std::vector<ViewPtr> found;
    if (view->tag() == OnDeviceMaskingPreview::kOverlayTag) found.push_back(view);
    for (const auto& sub : view->subviews()) {
        auto more = overlaysUnder(sub);
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

std::vector<std::shared_ptr<platform::LongPressGestureRecognizer>> longPresses(const View& view) {
    std::vector<std::shared_ptr<platform::LongPressGestureRecognizer>> found;
    for (const auto& r : view.gestureRecognizers())
        if (auto press = std::dynamic_pointer_cast<platform::LongPressGestureRecognizer>(r)) found.push_back(press);
    return found;
}

// An action without a title is listed as an empty string, so the result keeps one entry per action
// and the comparison also checks their number and order.
std::vector<std::string> actionTitles(const platform::AlertController& alert) {
    std::vector<std::string> titles;
    for (const auto& action : alert.actions()) titles.push_back(action->title().value_or(""));
    return titles;
}

// One window with controller, container and masked view, built afresh for each test. The preview
// is a shared instance whose state would otherwise carry over, so it is reset both before and
// after.
class MaskingPreview : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main().adoptCurrentThreadAsMain();
        // The test owns this clock, which takes the place of the real one before anything that
        // measures time is created. TearDown must install null again, or later tests would run on
        // it.
        clock_ = std::make_shared<platform::ManualClock>(1'700'000'000'000.0);
        platform::Clock::install(clock_);
        platform::Application::shared().resetForTesting();
        preview().resetForTesting();
        controller = std::make_shared<platform::ViewController>();
        // The class name contains underscores on purpose: the alert is expected to show
        // "_Checkout_ViewController" as "CheckoutViewController".
        controller->setClass(platform::Runtime::registerClass("_Checkout_ViewController", "UIViewController"));
        window = std::make_shared<platform::Window>(Rect(0, 0, 390, 844));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        container = std::make_shared<View>(Rect(0, 100, 390, 400));
        controller->view()->addSubview(container);
        masked = std::make_shared<View>(Rect(20, 20, 200, 40));
        container->addSubview(masked);
        platform::RunLoop::main().drain();
    }
    void TearDown() override {
        preview().resetForTesting();
        window->setHidden(true);
        platform::Application::shared().resetForTesting();
        platform::Clock::install(nullptr);
    }
    static OnDeviceMaskingPreview& preview() { return OnDeviceMaskingPreview::sharedInstance(); }
    // The preview offers only a toggle, so the current state is checked first; a second call would
    // otherwise switch it off.
    void switchOn() {
        if (!preview().enabled()) preview().toggleMaskingPreview();
    }
    // The information gesture of `view` as a person makes it: a finger held down for `seconds`.
    void press(const ViewPtr& view, double seconds) {
        platform::TouchDriver driver(window);
        // A null target converts to window coordinates, which is where the touch driver works. For
        // the masked view the centre of its bounds is (100, 20), which lies at (120, 140) in the
        // controller's view after adding the offsets (20, 20) and (0, 100).
        const auto at = view->convertPointToView({view->bounds().midX(), view->bounds().midY()}, nullptr);
        const int finger = driver.down(at);
        platform::RunLoop::main().runFor(seconds);
        driver.up(finger);
        // The alert is presented in a later turn of the main queue, so the queue is emptied before
        // the caller looks at the result.
        platform::RunLoop::main().drain();
    }

    std::shared_ptr<platform::ManualClock> clock_;
    std::shared_ptr<platform::ViewController> controller;
    std::shared_ptr<platform::Window> window;
    ViewPtr container, masked;
};

TEST_F(MaskingPreview, EachPaintedViewGetsOneOverlayThatFollowsItsBounds) {
    switchOn();
    // Three passes stand for repeated drawing of the same view. A pass must find the overlay it
    // added before and reuse it, or the count below would be three.
    for (int pass = 0; pass < 3; ++pass) preview().handleOnDeviceMaskingPreviewForView(masked);
    auto overlays = overlaysUnder(masked);
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0]->superview(), masked);
    EXPECT_EQ(masked->subviews().back(), overlays[0]) << "the overlay is the topmost subview";
    // A subview is placed in its parent's own coordinates, so the overlay takes the bounds, not
    // the frame. After the move to (10, 10, 300, 80) below it must therefore be at (0, 0, 300,
    // 80).
    EXPECT_EQ(overlays[0]->frame(), masked->bounds());
    EXPECT_EQ(overlays[0]->backgroundColor(), kMaskColor);

    masked->setFrame(Rect(10, 10, 300, 80));
    preview().handleOnDeviceMaskingPreviewForView(masked);
    ASSERT_EQ(overlaysUnder(masked).size(), 1u);
    EXPECT_EQ(overlaysUnder(masked)[0]->frame(), Rect(0, 0, 300, 80));
}

TEST_F(MaskingPreview, AWebViewsOverlayLiesBesideItOnceAndFollowsItsFrame) {
    auto web = std::make_shared<platform::WebView>(Rect(0, 100, 390, 200));
    container->addSubview(web);
    ASSERT_TRUE(OnDeviceMaskingPreview::isWebView(web));
    EXPECT_FALSE(OnDeviceMaskingPreview::isWebView(masked));
    switchOn();
    for (int pass = 0; pass < 3; ++pass) preview().handleOnDeviceMaskingPreviewForView(web);
    // The search starts at the container because a web view's overlay is its sibling. Being a
    // sibling, it shares the web view's coordinate space and has to copy the frame, origin
    // included, unlike the overlay inside an ordinary view.
    auto overlays = overlaysUnder(container);
    ASSERT_EQ(overlays.size(), 1u) << "one overlay for the web view, however many passes";
    EXPECT_EQ(overlays[0]->superview(), container);
    EXPECT_EQ(overlays[0]->frame(), web->frame());

    web->setFrame(Rect(0, 150, 390, 250));
    preview().handleOnDeviceMaskingPreviewForView(web);
    ASSERT_EQ(overlaysUnder(container).size(), 1u);
    EXPECT_EQ(overlaysUnder(container)[0]->frame(), web->frame());

    // With the preview off, the pass for the web view has to find and remove the overlay in the
    // parent; looking only among its own subviews would leave it on screen.
    preview().toggleMaskingPreview();
    preview().handleOnDeviceMaskingPreviewForView(web);
    EXPECT_TRUE(overlaysUnder(container).empty());
}

TEST_F(MaskingPreview, SwitchingOffRemovesTheOverlayAtTheNextPassAndTheGestureIsInstalledOnce) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        switchOn();
        preview().handleOnDeviceMaskingPreviewForView(masked);
        EXPECT_EQ(overlaysUnder(masked).size(), 1u);
        preview().toggleMaskingPreview();
        // The toggle only changes the state. Overlays are brought into line when a view is next
        // handled, so a view that is not handled again keeps its overlay.
        EXPECT_EQ(overlaysUnder(masked).size(), 1u) << "nothing changes before the next pass";
        preview().handleOnDeviceMaskingPreviewForView(masked);
        EXPECT_TRUE(overlaysUnder(masked).empty());
    }
    // Three rounds with two passes each make six chances to add a recognizer. It is not removed
    // with the overlay either, so the press still works while the preview is off.
    auto presses = longPresses(*masked);
    ASSERT_EQ(presses.size(), 1u) << "toggling the preview never adds a second recognizer";
    EXPECT_DOUBLE_EQ(presses[0]->minimumPressDuration, 3.0);
    EXPECT_TRUE(masked->isUserInteractionEnabled());
    preview().handleOnDeviceMaskingPreviewForView(nullptr);  // ignored
}

TEST_F(MaskingPreview, ALongPressOfThreeSecondsShowsTheOwnerAndTheActionsFollowTheState) {
    switchOn();
    preview().handleOnDeviceMaskingPreviewForView(masked);
    // 2.9 and 3.1 seconds lie on either side of the 3.0 second minimum. The short press comes
    // first, while no alert is up, so a wrongly opened one cannot be mistaken for the result of
    // the long press.
    press(masked, 2.9);
    EXPECT_FALSE(preview().isShowingAlert()) << "shorter than three seconds";
    press(masked, 3.1);
    ASSERT_TRUE(preview().isShowingAlert());
    auto alert = preview().alertController();
    EXPECT_EQ(alert->title(), "View Information");
    EXPECT_EQ(alert->message(), "This view is in : CheckoutViewController");
    EXPECT_EQ(actionTitles(*alert), (std::vector<std::string>{"Stop Masking Preview", "Continue"}));
    EXPECT_EQ(alert->actions()[0]->style(), platform::AlertActionStyle::Destructive);
    EXPECT_EQ(controller->presentedViewController(), alert);

    ASSERT_TRUE(platform::TouchDriver::tapAlertAction("Stop Masking Preview"));
    EXPECT_FALSE(preview().isShowingAlert());
    // The destructive action does both things at once: it lets go of the alert and switches the
    // preview off. The next press depends on that, since the list of actions is built from the
    // state at that moment.
    EXPECT_FALSE(preview().enabled());

    // Off: the recognizer stays, and only "Continue" is offered.
    press(masked, 3.1);
    ASSERT_TRUE(preview().isShowingAlert());
    EXPECT_EQ(actionTitles(*preview().alertController()), std::vector<std::string>{"Continue"});
    ASSERT_TRUE(platform::TouchDriver::tapAlertAction("Continue"));
    EXPECT_FALSE(preview().isShowingAlert());
    EXPECT_EQ(controller->presentedViewController(), nullptr);
}

TEST_F(MaskingPreview, ASecondLongPressWhileTheAlertIsShownDismissesIt) {
    switchOn();
    preview().handleOnDeviceMaskingPreviewForView(masked);
    auto recognizer = longPresses(*masked).at(0);
    // The recognizer reports several states during one press. If Changed or Ended counted as well,
    // a single press would open the alert and then dismiss it again.
    recognizer->fire(platform::GestureRecognizerState::Changed);
    recognizer->fire(platform::GestureRecognizerState::Ended);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(preview().isShowingAlert()) << "only a press that has just begun opens the alert";
    recognizer->fire(platform::GestureRecognizerState::Began);
    platform::RunLoop::main().drain();
    ASSERT_TRUE(preview().isShowingAlert());
    // A second Began acts as a dismissal and does not open a replacement, so both the flag and the
    // controller's presented view must be clear afterwards.
    recognizer->fire(platform::GestureRecognizerState::Began);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(preview().isShowingAlert());
    EXPECT_EQ(controller->presentedViewController(), nullptr);
}

// The host may take the alert away itself: it no longer counts as shown, and the next long press
// opens a new alert instead of only letting go of the old one.
TEST_F(MaskingPreview, AnAlertTheHostDismissedNoLongerCountsAndTheNextPressShowsANewOne) {
    switchOn();
    preview().handleOnDeviceMaskingPreviewForView(masked);
    auto recognizer = longPresses(*masked).at(0);
    recognizer->fire(platform::GestureRecognizerState::Began);
    platform::RunLoop::main().drain();
    ASSERT_TRUE(preview().isShowingAlert());
    // Holding this pointer keeps the first alert alive, so a new one cannot be created at the same
    // address and the inequality below really means a different object.
    auto first = preview().alertController();
    controller->dismissViewControllerAnimated(false);
    // No queue is drained in between: the answer has to follow from whether the alert is still
    // presented, not from a flag that only the alert's own actions clear.
    EXPECT_FALSE(preview().isShowingAlert());

    recognizer->fire(platform::GestureRecognizerState::Began);
    platform::RunLoop::main().drain();
    ASSERT_TRUE(preview().isShowingAlert());
    EXPECT_NE(preview().alertController(), first);
    EXPECT_EQ(controller->presentedViewController(), preview().alertController());
    ASSERT_TRUE(platform::TouchDriver::tapAlertAction("Continue"));
    EXPECT_FALSE(preview().isShowingAlert());
}

TEST_F(MaskingPreview, AnAlertThatCannotBePresentedHoldsNothing) {
    switchOn();
    preview().handleOnDeviceMaskingPreviewForView(masked);
    auto recognizer = longPresses(*masked).at(0);
    // Firing only queues the presentation. The form presented next takes the controller's single
    // place first, so when the queue is drained the alert has nowhere to go and must not be
    // recorded as shown.
    recognizer->fire(platform::GestureRecognizerState::Began);
    // Something else reaches the screen before the alert's turn of the main queue.
    auto form = std::make_shared<platform::ViewController>();
    controller->presentViewController(form, false);
    platform::RunLoop::main().drain();
    EXPECT_EQ(controller->presentedViewController(), form);
    EXPECT_FALSE(preview().isShowingAlert()) << "masking must not stay suspended";

    // Without a key window nothing is shown either.
    controller->dismissViewControllerAnimated(false);
    // Hiding the window and resetting the application leaves no key window to present from. The
    // recognizer still fires because the test calls it directly.
    window->setHidden(true);
    platform::Application::shared().resetForTesting();
    recognizer->fire(platform::GestureRecognizerState::Began);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(preview().isShowingAlert());
}

TEST_F(MaskingPreview, TheOwnerIsTheFirstControllerUpTheResponderChain) {
    // This view has no parent and no controller, so the walk up the responder chain ends without
    // an owner. The name then falls back to "ViewController", the same text as for a null view.
    auto loose = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto plain = std::make_shared<platform::ViewController>();
    auto inPlain = std::make_shared<View>();
    // This controller is never put into a window, which shows that the owner is found through the
    // responder chain alone and does not depend on being on screen.
    plain->view()->addSubview(inPlain);
    struct Row {
        const char* name;
        ViewPtr view;
        std::shared_ptr<platform::ViewController> owner;
        std::string shown;
    };
    const Row rows[] = {
        {"deep inside a controller whose name has underscores", masked, controller, "CheckoutViewController"},
        {"a controller's root view", controller->view(), controller, "CheckoutViewController"},
        {"a plain controller", inPlain, plain, "UIViewController"},
        {"a view outside any controller", loose, nullptr, "ViewController"},
        {"no view", nullptr, nullptr, "ViewController"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Owner and name are checked apart because they can differ in kind: a null owner still
        // yields a name to show, and a plain controller shows its class name "UIViewController".
        EXPECT_EQ(OnDeviceMaskingPreview::viewControllerForView(r.view), r.owner);
        EXPECT_EQ(OnDeviceMaskingPreview::viewControllerNameForView(r.view), r.shown);
    }
}

}  // namespace
}  // namespace tovik
