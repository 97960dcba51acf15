/*
 * Checks how view controllers are shown, stacked, presented, selected in tabs and dismissed, and
 * when their views load. The fixture hooks viewWillAppear: in the method table and, at each call,
 * stores a snapshot of the receiver and of the navigation stack. Comparing the snapshots with the
 * later state shows whether the platform updated its bookkeeping before or after it told the
 * controller. Tests that use a navigation controller put it in the fixture's nav, since the hook
 * reads the stack from there.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Exception.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace tovik::platform;

namespace {

// What the hooked viewWillAppear: saw: the receiver and the navigation state at that moment.
struct Appearance {
    // The pointers serve as identities to compare; they do not keep the controllers alive.
    const ViewController* controller;
    std::size_t stackSize;
    const ViewController* top;
    const ViewController* presented;
};

class ViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureClassesRegistered();
        Application::shared().resetForTesting();
        window = std::make_shared<Window>();
        // Watch every viewWillAppear: the platform makes, through the method table.
        Class* vcClass = Runtime::classNamed("UIViewController");
        // Saved before the replacement, since the hook calls it and TearDown restores it.
        original = Runtime::lookup(vcClass, "viewWillAppear:");
        auto* self = this;
        Runtime::replaceMethod(vcClass, "viewWillAppear:", Implementation::make<bool>([self](Object* o, bool animated) {
                                   self->original.call(o, "viewWillAppear:", animated);
                                   auto* vc = static_cast<ViewController*>(o);
                                   // Stack size 0 and a null top remain when the test has set no
                                   // navigation controller.
                                   Appearance a{vc, 0, nullptr, vc->presentedViewController().get()};
                                   if (self->nav) {
                                       // The values are copied at the moment of the call, because
                                       // the stack may have changed by the time the test looks at
                                       // them.
                                       a.stackSize = self->nav->viewControllers().size();
                                       a.top = self->nav->topViewController().get();
                                   }
                                   self->appearances.push_back(a);
                               }));
    }
    // The hook holds a pointer to this fixture, so it must leave the method table before the
    // fixture is destroyed.
    void TearDown() override { Runtime::replaceMethod(Runtime::classNamed("UIViewController"), "viewWillAppear:", original); }

    std::shared_ptr<Window> window;
    std::shared_ptr<NavigationController> nav;
    std::vector<Appearance> appearances;
    Implementation original;
};

}  // namespace

TEST_F(ViewControllerTest, NavigationAppearanceSeesTheStackAlreadyUpdated) {
    auto first = std::make_shared<ViewController>();
    nav = std::make_shared<NavigationController>(first);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // Showing the container: the container, then its top child.
    ASSERT_EQ(appearances.size(), 2u);
    EXPECT_EQ(appearances[0].controller, nav.get());
    EXPECT_EQ(appearances[1].controller, first.get());
    EXPECT_EQ(first->navigationController(), nav);

    // Drops the records made while the window was shown, so the counts below cover the push alone.
    appearances.clear();
    auto second = std::make_shared<ViewController>();
    nav->pushViewController(second, true);
    // Only the pushed controller appears; the container is already on screen and is not told
    // again. The record is there as soon as the push returns, although it is animated.
    ASSERT_EQ(appearances.size(), 1u);
    EXPECT_EQ(appearances[0].controller, second.get());
    // A size of 2 with the new controller on top, seen from inside viewWillAppear:, proves that
    // the stack changes before the call.
    EXPECT_EQ(appearances[0].stackSize, 2u);
    EXPECT_EQ(appearances[0].top, second.get());
    EXPECT_TRUE(second->view()->isDescendantOfView(window.get()));
    EXPECT_FALSE(first->view()->window()) << "the covered controller's view leaves the window";

    appearances.clear();
    // The pop returns the controller it removed, and the one uncovered appears with the stack
    // already back to 1.
    EXPECT_EQ(nav->popViewControllerAnimated(true), second);
    ASSERT_EQ(appearances.size(), 1u);
    EXPECT_EQ(appearances[0].controller, first.get());
    EXPECT_EQ(appearances[0].stackSize, 1u);
    EXPECT_EQ(appearances[0].top, first.get());
    EXPECT_EQ(second->parentViewController(), nullptr);
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr) << "the root stays";

    // The first controller is still the root of the stack, so pushing it again would list it
    // twice.
    EXPECT_THROW(nav->pushViewController(first, false), Exception) << "the same controller twice";
}

TEST_F(ViewControllerTest, PushOnANavigationControllerOffScreenOnlyUpdatesTheStack) {
    nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    auto second = std::make_shared<ViewController>();
    // The container is in no window, so nothing appears, yet the stack still changes.
    nav->pushViewController(second, false);
    EXPECT_TRUE(appearances.empty());
    EXPECT_EQ(nav->topViewController(), second);
    EXPECT_EQ(nav->visibleViewController(), second);
}

TEST_F(ViewControllerTest, PresentationIsSetBeforeThePresentedControllerAppears) {
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // Forgets the root's own appearance, so the one record left belongs to the presented
    // controller.
    appearances.clear();

    auto modal = std::make_shared<ViewController>();
    bool done = false;
    root->presentViewController(modal, true, [&] { done = true; });
    // The completion has run by the time the call returns, even with animation requested.
    EXPECT_TRUE(done);
    ASSERT_EQ(appearances.size(), 1u);
    EXPECT_EQ(appearances[0].controller, modal.get());
    // This field describes the receiver: the modal controller itself presents nothing.
    EXPECT_EQ(appearances[0].presented, nullptr);
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    // Kept in a local so that, after dismissal, the test can check that this view left the window.
    auto container = modal->view()->superview();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->className(), "UITransitionView");
    EXPECT_EQ(container->superview(), window);

    // A second presentation from a controller that already presents is refused.
    bool secondDone = false;
    root->presentViewController(std::make_shared<ViewController>(), false, [&] { secondDone = true; });
    // A refused presentation does not run its completion, so a caller cannot rely on that block
    // for cleanup.
    EXPECT_FALSE(secondDone);

    bool dismissed = false;
    // Called on the presented controller, the dismissal still clears the link on both sides, the
    // root's and its own.
    modal->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->presentingViewController(), nullptr);
    EXPECT_EQ(container->superview(), nullptr);

    // A controller off screen cannot present.
    auto loose = std::make_shared<ViewController>();
    bool looseDone = false;
    loose->presentViewController(std::make_shared<ViewController>(), false, [&] { looseDone = true; });
    EXPECT_FALSE(looseDone);
}

TEST_F(ViewControllerTest, TabBarSelectionMayBeNone) {
    auto tab = std::make_shared<TabBarController>();
    auto a = std::make_shared<ViewController>();
    auto b = std::make_shared<ViewController>();
    // Setting the list selects its first controller without a separate call.
    tab->setViewControllers({a, b});
    EXPECT_EQ(tab->selectedViewController(), a);
    window->setRootViewController(tab);
    window->makeKeyAndVisible();
    tab->setSelectedIndex(1);
    EXPECT_EQ(tab->selectedViewController(), b);
    EXPECT_TRUE(b->view()->window());
    // Switching tabs takes the old controller's view out of the window.
    EXPECT_FALSE(a->view()->window());
    // With two controllers the valid indexes are 0 and 1, and 7 leaves the selection at 1.
    tab->setSelectedIndex(7);  // ignored
    EXPECT_EQ(tab->selectedIndex(), 1);
    // Passing null clears the selection, after which the index reads as not found.
    tab->setSelectedViewController(nullptr);
    EXPECT_EQ(tab->selectedViewController(), nullptr);
    EXPECT_EQ(tab->selectedIndex(), kNotFound);
}

TEST_F(ViewControllerTest, AlertActionsAreTappedByTitleAfterDismissal) {
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto alert = AlertController::alertControllerWithTitle("Delete?", "It cannot be undone", AlertControllerStyle::Alert);
    std::vector<std::string> log;
    alert->addAction(AlertAction::actionWithTitle("Cancel", AlertActionStyle::Cancel, [&](AlertAction&) {
        // The root is asked when the handler runs, not when the action is created, so the logged
        // word shows whether the alert was already gone.
        log.push_back(std::string("cancel, presented: ") + (root->presentedViewController() ? "yes" : "no"));
    }));
    alert->addAction(AlertAction::actionWithTitle("Delete", AlertActionStyle::Destructive, [&](AlertAction&) { log.push_back("delete"); }));
    auto content = std::make_shared<ViewController>();
    alert->setContentViewController(content);
    EXPECT_EQ(alert->contentViewController(), content);
    root->presentViewController(alert, true);
    EXPECT_EQ(alert->className(), "UIAlertController");

    // An unknown title returns false and leaves the alert up, so the next tap can still find
    // "Cancel".
    EXPECT_FALSE(TouchDriver::tapAlertAction("Nope"));
    EXPECT_TRUE(TouchDriver::tapAlertAction("Cancel"));
    // The "no" shows that dismissal comes before the handler, so a handler may present something
    // else from the same controller.
    EXPECT_EQ(log, (std::vector<std::string>{"cancel, presented: no"}));
    EXPECT_FALSE(TouchDriver::tapAlertAction("Delete")) << "the alert is gone";
}

TEST_F(ViewControllerTest, ViewLoadsLazilyOnce) {
    struct VC : ViewController {
        int loads = 0, didLoads = 0;
        // Supplies the view itself and counts the calls, so a second load would show up.
        void loadView() override {
            ++loads;
            setView(std::make_shared<View>(Rect(0, 0, 10, 10)));
        }
        void viewDidLoad() override { ++didLoads; }
    };
    auto vc = std::make_shared<VC>();
    // Asking whether the view is loaded does not load it; the first call to view() does.
    EXPECT_FALSE(vc->isViewLoaded());
    auto v = vc->view();
    EXPECT_EQ(vc->view(), v);
    // Two calls to view() ran loadView and viewDidLoad once each and returned the same object.
    EXPECT_EQ(vc->loads, 1);
    EXPECT_EQ(vc->didLoads, 1);
    // The view leads back to its controller once it has been set.
    EXPECT_EQ(v->viewController(), vc);
}
