/*
 * Checks which controller ViewControllerUtilities::topViewControllerFromBase reports for a plain
 * controller, a navigation stack, a tab bar and chains of presentations. The fixture resets the
 * shared application and gives the test a key window, and the single test then walks its scenarios
 * one after another in that window. Later steps build on state left by earlier ones: the tab bar
 * has no selection when the modal goes up, and the navigation stack still holds its pushed
 * controller when it is shown again.
 */
#include <gtest/gtest.h>

#include "core/ViewControllerUtilities.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

using namespace tovik;
using namespace tovik::platform;

namespace {
class TopViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object is shared by the whole process, so state left by an earlier test
        // has to go before this test's window becomes key.
        Application::shared().resetForTesting();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    void show(const std::shared_ptr<ViewController>& root) { window->setRootViewController(root); }
    std::shared_ptr<Window> window;
};
}  // namespace

TEST_F(TopViewControllerTest, NavigationTabsAndPresentation) {
    EXPECT_EQ(ViewControllerUtilities::topViewControllerFromBase(nullptr), nullptr);

    auto plain = std::make_shared<ViewController>();
    show(plain);
    EXPECT_EQ(ViewControllerUtilities::topViewControllerFromBase(plain), plain);

    auto first = std::make_shared<ViewController>(), second = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(first);
    show(nav);
    nav->pushViewController(second, false);
    EXPECT_EQ(ViewControllerUtilities::topViewControllerFromBase(nav), second);

    // A tab bar controller: its selection, and itself without one.
    auto tab = std::make_shared<TabBarController>();
    auto inner = std::make_shared<ViewController>();
    auto tabNav = std::make_shared<NavigationController>(inner);
    tab->setViewControllers({tabNav});
    show(tab);
    // The walk passes two containers here: the tab bar leads to its selected tabNav, and tabNav to
    // inner. No selection was set by hand, so the tab bar has taken its only child as selected.
    EXPECT_EQ(ViewControllerUtilities::topViewControllerFromBase(tab), inner);
    tab->setSelectedViewController(nullptr);
    EXPECT_EQ(ViewControllerUtilities::topViewControllerFromBase(tab), tab);

    // What a controller presents wins, through containers too.
    auto modal = std::make_shared<ViewController>();
    tab->presentViewController(modal, false);
    EXPECT_EQ(ViewControllerUtilities::topViewControllerFromBase(tab), modal);
    auto modalNav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    auto deeper = std::make_shared<ViewController>();
    modalNav->pushViewController(deeper, false);
    modal->presentViewController(modalNav, false);
    // Here the chain is tab, modal, modalNav, deeper: two presentations followed by a descent into
    // the stack. Stopping at the first presented controller would give modal.
    EXPECT_EQ(ViewControllerUtilities::topViewControllerFromBase(tab), deeper);

    // A navigation controller presenting: its visible controller is the presented one.
    tab->dismissViewControllerAnimated(false);
    show(nav);
    auto overNav = std::make_shared<ViewController>();
    // The presenter is the controller on top of the stack, not nav itself, yet nav must report the
    // presented one as visible.
    second->presentViewController(overNav, false);
    EXPECT_EQ(nav->visibleViewController(), overNav);
    EXPECT_EQ(ViewControllerUtilities::topViewControllerFromBase(nav), overNav);

    // An empty navigation stack shows nothing.
    auto empty = std::make_shared<NavigationController>();
    EXPECT_EQ(ViewControllerUtilities::topViewControllerFromBase(empty), nullptr);
}
