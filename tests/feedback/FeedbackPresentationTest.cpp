// The feedback screens' presentation: shown from a host (replacing what the host presents), the
// presentation style by system version, the preview flag, removal with its 0.3 s slide, the
// dismissal animator's 0.18 s, the card presentation's frame, and the feedback-type screen's
// sections.
#include <gtest/gtest.h>

#include "feedback/FeedbackAnimator.h"
#include "feedback/FeedbackContainerViewController.h"
#include "feedback/FeedbackFormViewController.h"
#include "feedback/PresentationController.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "../platform/dispatch/ManualClockFixture.h"

namespace tovik {
namespace {

using platform::AffineTransform;
using platform::ModalPresentationStyle;
using platform::RunLoop;
using platform::ViewAnimation;

// Each test starts with a fresh window whose root is an empty host controller, so what the host
// presents comes from the test itself. The run loop and the application are shared between tests
// and have to be put in order around each one.
class FeedbackPresentationTest : public platform::testing::ManualClockTest {
protected:
    void SetUp() override {
        ManualClockTest::SetUp();
        RunLoop::main().adoptCurrentThreadAsMain();
        platform::Application::shared().resetForTesting();
        window = std::make_shared<platform::Window>();
        host = std::make_shared<platform::ViewController>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        // Cleared last, so that lastAnimation() reports only what the test itself starts.
        ViewAnimation::resetRecords();
    }
    void TearDown() override {
        // Lets work that is still queued, such as a 0.3 s slide, finish while the window and the
        // clock fixture are still there. The base class is torn down last for the same reason.
        RunLoop::main().runFor(1);
        window->setHidden(true);
        ManualClockTest::TearDown();
    }
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> host;
};

TEST_F(FeedbackPresentationTest, ShowPresentsFromTheHostWithThePreviewFlag) {
    auto form = FeedbackViewController::viewController();
    EXPECT_FALSE(form->isViewLoaded());  // the view loads only when needed
    // The preview flag is the fourth argument. Left out, as here, the form is not in preview; the
    // second form below passes true.
    form->show("12", host, true);
    EXPECT_EQ(form->feedbackId(), "12");
    EXPECT_FALSE(form->isPreviewMode());
    EXPECT_EQ(host->presentedViewController(), form);
    // The expectation is worked out from the current system version, so it holds on whichever one
    // is set. The next test pins fixed versions.
    EXPECT_EQ(form->modalPresentationStyle(), FeedbackViewController::systemMajorVersion() >= 13
                                                  ? ModalPresentationStyle::CurrentContext
                                                  : ModalPresentationStyle::Popover);
    // The form is its own transitioning delegate. The reference is weak, hence the lock(), so it
    // does not keep the form alive.
    EXPECT_EQ(form->transitioningDelegate.lock(), form);
    // The dismissal animator is the form's own; there is no interaction controller.
    auto animator = form->animationControllerForDismissedController();
    ASSERT_TRUE(animator);
    EXPECT_EQ(animator->transitionDuration(), 0.18);
    // The interactive flag changes the duration on the same animator, from 0.18 s to a full
    // second.
    animator->interactive = true;
    EXPECT_EQ(animator->transitionDuration(), 1.0);
    EXPECT_EQ(form->animationControllerForPresentedController(), nullptr);
    EXPECT_EQ(form->interactionControllerForDismissal(), nullptr);
    EXPECT_TRUE(form->presentationControllerForPresentedViewController(form, host, host));
    EXPECT_FALSE(form->presentationControllerForPresentedViewController(nullptr, host, host));

    // A second form replaces what the host presents: the first is dismissed, then the second shown.
    auto second = FeedbackViewController::viewController();
    second->show("13", host, false, true);
    EXPECT_TRUE(second->isPreviewMode());
    EXPECT_EQ(host->presentedViewController(), second);
    // The run loop has not turned since show(), so the first form must be detached within that
    // call and not by a later callback.
    EXPECT_EQ(form->presentingViewController(), nullptr);
}

TEST_F(FeedbackPresentationTest, StyleFollowsTheSystemVersion) {
    auto& device = platform::Device::currentDevice();
    // The device object is shared, so the version is put back at the end. The checks in the loop
    // are EXPECTs, which do not leave the test early and skip that step.
    const auto saved = device.systemVersion();
    // 13.0 is the first version with the current-context style and 12.4 lies below it. The version
    // is set before the form is made, and the style is read once the view has loaded, without
    // show().
    for (const auto& [version, style] : std::vector<std::pair<std::string, ModalPresentationStyle>>{
             {"12.4", ModalPresentationStyle::Popover}, {"13.0", ModalPresentationStyle::CurrentContext},
             {"17.2", ModalPresentationStyle::CurrentContext}}) {
        device.setSystemVersion(version);
        auto form = FeedbackViewController::viewController();
        form->loadViewIfNeeded();
        EXPECT_EQ(form->modalPresentationStyle(), style) << version;
    }
    device.setSystemVersion(saved);
}

TEST_F(FeedbackPresentationTest, RemovalSlidesDownThenDismisses) {
    auto form = FeedbackViewController::viewController();
    form->show("12", host, true);
    auto view = form->view();
    // Measured before the removal, because the slide must move the view down by exactly its own
    // height.
    const double height = view->frame().size.height;
    form->removeFromViewControllerAnimated(true);
    const auto slide = ViewAnimation::lastAnimation();
    ASSERT_TRUE(slide);
    EXPECT_EQ(slide->duration, 0.3);
    // The transform already has its end value when the animation starts; only the dismissal waits
    // for the end, just before the 0.31 s below are over.
    EXPECT_EQ(view->transform(), AffineTransform::translation(0, height));
    EXPECT_EQ(host->presentedViewController(), form);  // still there while it slides
    RunLoop::main().runFor(0.31);
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_EQ(view->superview(), nullptr);

    // Without animation: no slide, the dismissal at once.
    ViewAnimation::resetRecords();
    auto other = FeedbackViewController::viewController();
    other->show("12", host, false);
    other->removeFromViewControllerAnimated(false);
    EXPECT_FALSE(ViewAnimation::lastAnimation());
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(FeedbackPresentationTest, NoHostStillLoadsTheView) {
    auto form = FeedbackViewController::viewController();
    // With no host there is nothing to present from, yet show() must still load the view and must
    // not fail on the null pointer.
    form->show("12", nullptr, true);
    EXPECT_TRUE(form->isViewLoaded());
    RunLoop::main().runFor(0.5);  // no instance: it closes itself, harmlessly
    EXPECT_TRUE(form->isClosing());
}

TEST(FeedbackCardPresentationTest, CardFrame) {
    auto form = FeedbackViewController::viewController();
    PresentationController card(form, nullptr);
    EXPECT_EQ(card.dismissLabelText(), "Exit Feedback");
    const platform::Rect phone(0, 0, 390, 844), tablet(0, 0, 1024, 1366);
    card.compactHorizontalSizeClass = true;
    // In a compact width the card takes the full width and starts at the given inset: 844 - 47
    // leaves a height of 797.
    EXPECT_EQ(card.frameOfPresentedViewInContainerView(phone, 47), platform::Rect(0, 47, 390, 797));
    card.compactHorizontalSizeClass = false;
    // In a regular width the card is 600 wide and centred, (1024 - 600) / 2 = 212. Its top is 100
    // below the inset, 24 + 100 = 124, and it reaches the bottom edge: 1366 - 124 = 1242.
    EXPECT_EQ(card.frameOfPresentedViewInContainerView(tablet, 24), platform::Rect(212, 124, 600, 1242));
}

TEST_F(FeedbackPresentationTest, FeedbackTypeSections) {
    auto screen = std::make_shared<FeedbackFormViewController>();
    screen->loadViewIfNeeded();
    window->addSubview(screen->view());
    EXPECT_EQ(screen->picker->frame().size, (platform::Size{100, 220}));
    EXPECT_EQ(screen->feedbackTypeTextfield->inputView, screen->picker);
    for (const auto& s : {screen->suggestionStackView, screen->somethingWrongStackView, screen->positiveExperience,
                          screen->submitStackView}) {
        EXPECT_TRUE(s->isHidden());
        EXPECT_EQ(s->alpha(), 0.1);
    }
    EXPECT_TRUE(screen->feedbackTypeTextfield->text().empty());
    const std::vector<std::string> titles = {"Choose...", "I have a suggestion", "Something is wrong with the App",
                                             "I'd like to share a positive experience", ""};
    // Row 4 lies one past the last option and must give an empty title.
    for (long row = 0; row < 5; ++row) EXPECT_EQ(FeedbackFormViewController::titleForPickerOptionAtIndex(row), titles[row]);

    ASSERT_TRUE(screen->feedbackTypeTextfield->becomeFirstResponder());
    // Picking an option fills the text field, closes the picker and puts the matching section
    // second in the stack, with the submit section second from the end. The other sections stay
    // hidden.
    screen->picker->pickRow(2, 0);
    EXPECT_EQ(screen->feedbackTypeTextfield->text(), "Something is wrong with the App");
    EXPECT_FALSE(screen->feedbackTypeTextfield->isFirstResponder());  // the picker closed
    const auto animation = ViewAnimation::lastAnimation();
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->duration, 0.3);
    EXPECT_EQ(animation->delay, 0.15);
    EXPECT_EQ(animation->options, platform::kViewAnimationOptionCurveEaseOut);
    const auto& arranged = screen->mainStackView->arrangedSubviews();
    EXPECT_EQ(arranged[1], screen->somethingWrongStackView);
    EXPECT_EQ(arranged[arranged.size() - 2], screen->submitStackView);
    EXPECT_FALSE(screen->somethingWrongStackView->isHidden());
    EXPECT_EQ(screen->somethingWrongStackView->alpha(), 1);
    EXPECT_TRUE(screen->suggestionStackView->isHidden());

    ASSERT_TRUE(screen->feedbackTypeTextfield->becomeFirstResponder());
    // Going back to "Choose..." must undo the earlier pick: both its section and the submit
    // section are hidden again.
    screen->picker->pickRow(0, 0);
    EXPECT_TRUE(screen->feedbackTypeTextfield->isFirstResponder());  // "Choose..." leaves it open
    EXPECT_TRUE(screen->somethingWrongStackView->isHidden());
    EXPECT_TRUE(screen->submitStackView->isHidden());

    // A screen whose arrangement holds fewer than two sections still lays out.
    for (const auto& s : std::vector<std::shared_ptr<platform::View>>(arranged)) screen->mainStackView->removeArrangedSubview(s);
    screen->updateLayoutForPositiveExperience();
    EXPECT_FALSE(screen->positiveExperience->isHidden());
    EXPECT_LE(screen->mainStackView->arrangedSubviews().size(), 2u);
}

}  // namespace
}  // namespace tovik
