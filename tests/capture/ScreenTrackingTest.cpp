// Screen tracking: page views of appearing controllers (containers, children, tab switches, alerts on
// top, ignored classes), the page size against the key window and the initial offset of the screen's scroll view,
// and the layout-time masking triggers.
#include <gtest/gtest.h>

#include "capture/CaptureTestSupport.h"
#include "capture/UIViewController+Swizzle.h"
#include "core/events/NativePageViewEvent.h"
#include "core/events/PageSizeEvent.h"
#include "core/events/ScrollOffsetEvent.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TouchDriver.h"

namespace tovik {
namespace {

using capturetest::CaptureFixture;
using platform::Rect;
using Screens = CaptureFixture;

// Checks which page view, page size and scroll offset events a controller leaves in the session,
// and which RecorderBridge slots a layout pass calls. PageView reduces an event to its url and
// title, so whole sequences compare with one ==. Some tests show a controller in the fixture's
// window and let the installed hooks act; others call addPageViewEvent directly to control the
// surroundings. Events add up within a session, so a test with several cases either compares
// against earlier counts or starts a new session per case. The scroll view search is tested on
// bare view trees.
struct PageView {
    std::optional<std::string> url, title;
    bool operator==(const PageView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PageView& p) {
    return out << "{" << p.url.value_or("<none>") << ", " << p.title.value_or("<none>") << "}";
}

std::vector<PageView> pageViews() {
    std::vector<PageView> out;
    for (const auto& e : CaptureFixture::recordedAs<NativePageViewEvent>(EventType::NativePageView))
        out.push_back({e->url(), e->title()});
    return out;
}

// Both sizes are dereferenced without a check, so this is for events that carry the two of them.
nlohmann::json sizes(const std::shared_ptr<PageSizeEvent>& e) {
    return {{"available", *e->availableSize()}, {"window", *e->windowSize()}};
}

TEST_F(Screens, ANavigationControllerAndEachControllerItShowsMakePageViews) {
    auto home = capturetest::controllerOfClass("CaptureHomeViewController");
    home->setTitle("Home");
    auto nav = std::make_shared<platform::NavigationController>(home);
    show(nav);
    // The container appears first, named by its class and titled by the controller on top.
    EXPECT_EQ(pageViews(), (std::vector<PageView>{{"UINavigationController", "Home"}, {"CaptureHomeViewController", "Home"}}));

    auto detail = capturetest::controllerOfClass("CaptureDetailViewController");
    detail->setTitle(" ");  // a blank title names the screen by its class
    // Pushed without animation, so the new controller's appearance is complete when the call
    // returns.
    nav->pushViewController(detail, false);
    // Two page views come from showing the navigation controller and its root, and the push adds
    // one for the detail screen; the container makes no second one.
    EXPECT_EQ(pageViews().size(), 3u);
    EXPECT_EQ(pageViews().back(), (PageView{"CaptureDetailViewController", "CaptureDetailViewController"}));
    EXPECT_EQ(recorded(EventType::PageSize).size(), 3u) << "every appearance sizes its page";
}

TEST_F(Screens, ATabSwitchByTouchOrByCodeIsNamedByTheNewTabsTitle) {
    auto home = capturetest::controllerOfClass("CaptureHomeTabViewController");
    home->setTitle("Home");
    auto settings = capturetest::controllerOfClass("CaptureSettingsTabViewController");
    settings->setTitle("Settings");
    auto tabs = std::make_shared<platform::TabBarController>();
    tabs->setViewControllers({home, settings});
    show(tabs);
    EXPECT_EQ(pageViews(), (std::vector<PageView>{{"UITabBarController", "Home"}, {"CaptureHomeTabViewController", "Home"}}));

    const PageView homeView{"CaptureHomeTabViewController", "Home"};
    const PageView settingsView{"CaptureSettingsTabViewController", "Settings"};
    struct Step {
        const char* name;
        std::function<void()> run;
        PageView expected;
    };
    platform::TouchDriver driver;
    auto tapItem = [&](std::size_t i) {
        const auto item = tabs->tabBar()->itemViews().at(i);
        const Rect frame = item->convertRectToView(item->bounds(), nullptr);
        driver.tap({frame.midX(), frame.midY()});
    };
    const Step steps[] = {
        {"touch on Settings", [&] { tapItem(1); }, settingsView},
        {"touch on Home", [&] { tapItem(0); }, homeView},
        {"selected index by code", [&] { tabs->setSelectedIndex(1); }, settingsView},
        {"selected controller by code", [&] { tabs->setSelectedViewController(home); }, homeView},
        {"new list by code, its first tab selected", [&] { tabs->setViewControllers({settings, home}); }, settingsView},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::size_t before = pageViews().size();
        step.run();
        ASSERT_EQ(pageViews().size(), before + 1) << "one page view per switch";
        EXPECT_EQ(pageViews().back(), step.expected);
    }
}

TEST_F(Screens, AControllerUnderAnAlertIsNamedByTheAlertsTitle) {
    struct Row {
        const char* name;
        std::optional<std::string> alertTitle;
        PageView expected;
    };
    // The expected {"", ""} of the untitled row means values that are present but empty, which do
    // not compare equal to missing ones.
    for (const Row& r : {Row{"titled alert", "Delete draft?", {"Delete draft?", "Delete draft?"}},
                         Row{"untitled alert", std::nullopt, {"", ""}}}) {
        SCOPED_TRACE(r.name);
        auto home = capturetest::controllerOfClass("CaptureHomeViewController");
        home->setTitle("Home");
        auto nav = std::make_shared<platform::NavigationController>(home);
        show(nav);
        // Both rows run in one session, so the checks below compare with these counts rather than
        // with fixed numbers.
        const std::size_t pagesBefore = pageViews().size(), sizesBefore = recorded(EventType::PageSize).size();

        auto alert = platform::AlertController::alertControllerWithTitle(r.alertTitle, "It cannot be undone",
                                                                         platform::AlertControllerStyle::Alert);
        alert->addAction(std::make_shared<platform::AlertAction>("OK", platform::AlertActionStyle::Default, nullptr));
        home->presentViewController(alert, false);
        EXPECT_EQ(pageViews().size(), pagesBefore) << "an alert makes no page view of its own";
        EXPECT_EQ(recorded(EventType::PageSize).size(), sizesBefore + 1) << "but its page is sized";

        // Presenting the alert makes no page view for the controller underneath, so the event is
        // requested directly while the alert is still on top.
        UIViewControllerSwizzle::addPageViewEvent(*home);
        ASSERT_EQ(pageViews().size(), pagesBefore + 1);
        EXPECT_EQ(pageViews().back(), r.expected);
        // Takes the alert down so that the next row starts with nothing presented in the shared
        // window.
        alert->dismissViewControllerAnimated(false);
    }
}

TEST_F(Screens, AnIgnoredControllerClassMakesNoPageViewButItsPageIsSized) {
    // This is a plain view controller whose runtime class merely carries the ignored name, so the
    // name is what has to match.
    auto input = capturetest::controllerOfClass("UIInputWindowController");
    show(input);
    EXPECT_TRUE(pageViews().empty());
    auto pageSizes = recordedAs<PageSizeEvent>(EventType::PageSize);
    ASSERT_EQ(pageSizes.size(), 1u);
    // With no scroll view on the screen, the available size equals the window's 390 by 844.
    EXPECT_EQ(sizes(pageSizes[0]), (nlohmann::json{{"available", {{"w", 390}, {"h", 844}}}, {"window", {{"w", 390}, {"h", 844}}}}));
}

TEST_F(Screens, PageSizeAndInitialOffsetWithAndWithoutAScrollView) {
    struct Row {
        const char* name;
        std::optional<platform::Size> contentSize;  // none: the screen has no scroll view
        std::optional<platform::Size> viewSize;     // the controller's view
        bool keyWindow;
        nlohmann::json pageSize;  // null: none recorded
        bool offset;
    };
    const nlohmann::json window = {{"w", 390}, {"h", 844}};
    // The page size needs a key window, while the offset needs just a scroll view. Content of 390
    // by 2000 becomes the available size, but content of 0 by 0 falls back to the window's 390 by
    // 844 and still records an offset. An unsized controller view changes nothing, as its frame is
    // not what gets reported.
    const Row rows[] = {
        {"plain screen", std::nullopt, std::nullopt, true, {{"available", window}, {"window", window}}, false},
        {"plain screen with an unsized view", std::nullopt, platform::Size{0, 0}, true,
         {{"available", window}, {"window", window}}, false},
        {"screen with content", platform::Size{390, 2000}, std::nullopt, true,
         {{"available", {{"w", 390}, {"h", 2000}}}, {"window", window}}, true},
        {"screen whose table has no content yet", platform::Size{0, 0}, std::nullopt, true,
         {{"available", window}, {"window", window}}, true},
        {"no key window", platform::Size{390, 2000}, std::nullopt, false, nullptr, true},
        {"no key window, no scroll view", std::nullopt, std::nullopt, false, nullptr, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets a new session, so the checks for exactly one event hold without counting
        // earlier rows.
        SessionManager::sharedManager().resetForRelaunch();
        startSession();
        // Set by hand because the screen is never shown here; null stands for an app without a key
        // window.
        platform::Application::shared().setKeyWindow(r.keyWindow ? window_ : nullptr);
        auto screen = capturetest::controllerOfClass("CaptureSizedViewController");
        if (r.viewSize) screen->view()->setFrame(Rect({0, 0}, *r.viewSize));
        if (r.contentSize) {
            // The scroll view sits one level below the controller's view, so finding it takes a
            // search through subviews.
            auto holder = std::make_shared<platform::View>(Rect(0, 0, 390, 844));
            auto scroll = std::make_shared<platform::ScrollView>(Rect(0, 0, 390, 844));
            scroll->setContentSize(*r.contentSize);
            // Keeps the platform from adding an inset of its own, so the 30 points set next are
            // the only one in play.
            scroll->contentInsetAdjustmentBehavior = platform::ScrollView::InsetAdjustment::Never;
            scroll->setContentInset({30, 0, 0, 0});
            // With a top inset of 30, an inset-corrected position would differ from 120; the check
            // below expects exactly 120.
            scroll->setContentOffset({0, 120});
            holder->addSubview(scroll);
            screen->view()->addSubview(holder);
        }
        // Called directly, so one request is measured without the further events that showing the
        // screen would bring.
        UIViewControllerSwizzle::addPageViewEvent(*screen);

        auto page = recordedAs<NativePageViewEvent>(EventType::NativePageView);
        ASSERT_EQ(page.size(), 1u);
        EXPECT_EQ(page[0]->t(), nowMs());
        auto pageSizes = recordedAs<PageSizeEvent>(EventType::PageSize);
        if (r.pageSize.is_null()) {
            EXPECT_TRUE(pageSizes.empty());
        } else {
            ASSERT_EQ(pageSizes.size(), 1u);
            EXPECT_EQ(sizes(pageSizes[0]), r.pageSize);
            EXPECT_EQ(pageSizes[0]->t(), nowMs());
        }
        auto offsets = recordedAs<ScrollOffsetEvent>(EventType::ScrollOffset);
        ASSERT_EQ(offsets.size(), r.offset ? 1u : 0u);
        if (r.offset) {
            EXPECT_EQ(*offsets[0]->position(), (nlohmann::json{{"x", 0}, {"y", 120}})) << "the raw offset, no inset";
            // The offset is stamped one millisecond after the page view: with the page view at T
            // it carries T + 1, so ordering by time keeps it behind its page.
            EXPECT_EQ(offsets[0]->t(), nowMs() + 1);
        }
    }
}

TEST(ScrollViewSearch, FirstDirectScrollViewElseTheLastSubtreesFind) {
    // This test runs without the fixture, so it asks for the platform classes itself before
    // building views.
    platform::ensureClassesRegistered();
    using platform::ScrollView;
    using platform::View;
    auto make = [] { return std::make_shared<View>(); };
    // root: [a: [scrollA], direct, b: [c: [scrollC]]]
    auto root = make(), a = make(), b = make(), c = make();
    auto scrollA = std::make_shared<ScrollView>(), scrollC = std::make_shared<ScrollView>();
    auto direct = std::make_shared<ScrollView>();
    a->addSubview(scrollA);
    c->addSubview(scrollC);
    b->addSubview(c);
    root->addSubview(a);
    // The root holds just `a`, so the search has to descend into it to find scrollA.
    EXPECT_EQ(UIViewControllerSwizzle::viewContainsScrollView(root.get()), scrollA);
    root->addSubview(b);
    // Both subtrees now contain a scroll view. The find in `a` is kept as a candidate and then
    // replaced by the deeper one in `b`.
    EXPECT_EQ(UIViewControllerSwizzle::viewContainsScrollView(root.get()), scrollC) << "a later subtree's find replaces";
    // Index 1 puts it between `a` and `b`, so it has to beat a candidate already found before it
    // as well as the one that would follow.
    root->insertSubview(direct, 1);
    EXPECT_EQ(UIViewControllerSwizzle::viewContainsScrollView(root.get()), direct) << "a direct scroll view answers at once";
    // The view passed in is not a candidate itself; the search looks at what is below it, and
    // scrollA has no scroll view there.
    EXPECT_EQ(UIViewControllerSwizzle::viewContainsScrollView(scrollA.get()), nullptr);
    // A null view gives null, so a caller need not check for a missing view first.
    EXPECT_EQ(UIViewControllerSwizzle::viewContainsScrollView(nullptr), nullptr);
}

TEST_F(Screens, LayoutPassesRunTheMaskingTriggers) {
    int markAll = 0, markScreen = 0;
    std::vector<std::shared_ptr<platform::ViewController>> listed;
    std::vector<std::shared_ptr<platform::View>> laidOut;
    RecorderBridge::Providers bridge;
    bridge.markAllTextFieldsAsSensitiveInformation = [&] { ++markAll; };
    bridge.markScreenAsSensitiveInformation = [&] { ++markScreen; };
    bridge.handleViewControllerBlacklistForViewController = [&](const std::shared_ptr<platform::ViewController>& c) {
        listed.push_back(c);
    };
    bridge.addAllTextFieldsAsMaskableViews = [&](const std::shared_ptr<platform::View>& v) { laidOut.push_back(v); };
    // Installed before show(), because showing the screen already runs a layout pass that the
    // counters should see.
    RecorderBridge::setProviders(bridge);

    auto screen = capturetest::controllerOfClass("CaptureFormViewController");
    show(screen);
    window_->layoutIfNeeded();
    // How many passes the platform makes is not fixed, so the test asks for a lower bound.
    EXPECT_GE(markAll, 1);
    // The number of passes is open, but the two triggers must go together: three marking calls,
    // for instance, need three entries for this screen. A pass that marked without handing over
    // this controller would break the equality.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), screen), markAll) << "each controller layout passes its controller";
    // Has to be checked before the picker appears, to show that an ordinary screen does not
    // trigger it.
    EXPECT_EQ(markScreen, 0);
    EXPECT_NE(std::find(laidOut.begin(), laidOut.end(), screen->view()), laidOut.end()) << "the view that laid out";

    auto picker = std::make_shared<platform::ImagePickerController>();
    screen->presentViewController(picker, false);
    window_->layoutIfNeeded();
    // Gives work already queued on the main loop a chance to run before the check, without waiting
    // any longer.
    platform::RunLoop::main().runFor(0);
    EXPECT_GE(markScreen, 1) << "a photo picker masks the whole screen";
}

}  // namespace
}  // namespace tovik
