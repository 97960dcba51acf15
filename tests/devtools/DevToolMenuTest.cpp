// The developer menu and the on-device form preview: their alerts and tables, the rows' texts by
// state, each entry's action, and the showing flags that the mask pass reads (true only while the
// alert is on screen).
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "EventMarker/Connection/EventMarkerConnectionManager.h"
#include "MaskingPreview/OnDeviceMaskingPreview.h"
#include "TovikSDK/Tovik.h"
#include "facade/TovikPrivate.h"
#include "core/SDKConfigManager.h"
#include "core/ViewControllerUtilities.h"
#include "core/config/ConfigurationModel.h"
#include "core/config/FeedbackInstancesConfigurationModel.h"
#include "devtools/TovikDevToolManager.h"
#include "feedback/FeedbackContainerViewController.h"
#include "feedback/FeedbackInstancePreviewCell.h"
#include "feedback/OnDeviceFeedbackPreviewManager.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/NetworkSettings.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "support/ConfigurationDocuments.h"

namespace tovik {
namespace {

using nlohmann::json;
using platform::AlertController;
using platform::IndexPath;
using platform::RunLoop;

// Starts at the key window's root and goes to the topmost controller. The result is null without a
// key window, and also when the topmost controller is not an alert, so tests use it to check that
// nothing is presented as well.
std::shared_ptr<AlertController> topAlert() {
    auto window = platform::Application::shared().keyWindow();
    if (!window) return nullptr;
    return std::dynamic_pointer_cast<AlertController>(ViewControllerUtilities::topViewControllerFromBase(window->rootViewController()));
}

// Looks only at the direct subviews of the alert's content and returns the first table. A null
// alert gives null, so the result of topAlert() can be passed in unchecked.
std::shared_ptr<platform::TableView> tableIn(const std::shared_ptr<AlertController>& alert) {
    if (!alert || !alert->contentViewController()) return nullptr;
    for (const auto& view : alert->contentViewController()->view()->subviews())
        if (auto table = std::dynamic_pointer_cast<platform::TableView>(view)) return table;
    return nullptr;
}

// One form entry of the configuration. The mid is derived from the number, so 7 gives "form-7".
json instance(long projectId, bool disabled, bool ios) {
    return {{"projectId", projectId}, {"mid", "form-" + std::to_string(projectId)}, {"disabled", disabled}, {"targetingnativeios", ios}};
}

// The address and port here must stay in step with the "portal.tovik.com:8443" override in SetUp,
// or the event marker would not be led to the local listener.
std::shared_ptr<ConfigurationModel> configurationWith(json instances) {
    return ConfigurationModel::initWithDictionary(testsupport::configurationDocumentWith(
        {{"baseConfig", {{"deviceBrowserAddress", "portal.tovik.com"}, {"deviceBrowserPort", "8443"}}},
         {"feedbackConfig",
          {{"enabled", true}, {"repeatDaysAfterDecline", 3}, {"repeatDaysAfterSubmit", 30}, {"instances", std::move(instances)}}}}));
}

// The managers, the configuration and the application are shared by the whole process, so state is
// cleared both before and after each test. Presentations finish on the main run loop, which the
// tests drain by hand; a check made before draining sees the state from before the presentation or
// dismissal.
class DevToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests drain the main loop from their own thread, so that thread has to count as the
        // main one.
        RunLoop::main().adoptCurrentThreadAsMain();
        platform::Application::shared().resetForTesting();
        EventMarkerConnectionManager::sharedInstance().resetForTesting();
        // The preview is switched by a toggle, so its state is checked first; an unconditional
        // call would turn it on when it was off.
        if (OnDeviceMaskingPreview::sharedInstance().enabled()) OnDeviceMaskingPreview::sharedInstance().toggleMaskingPreview();
        auto& config = SDKConfigManager::sharedInstance();
        config.setSiteId("site-1");
        config.setAuthToken("token-1");
        config.setCurrentConfiguration(configurationWith(json::array({instance(7, false, true)})));
        // The portal's name leads to a listener that never answers: a started marker stays running.
        listener_.open(boost::asio::ip::tcp::v4());
        // Port 0 lets the system pick a free port, which is read back below for the override.
        // Connections are never accepted by the test.
        listener_.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
        listener_.listen();
        platform::NetworkSettings::shared().setHostOverride("portal.tovik.com:8443",
                                                            "127.0.0.1:" + std::to_string(listener_.local_endpoint().port()));
        freshWindow();
    }
    // Gives a new key window with an empty root controller. Tests that damage the window call it
    // again between cases.
    void freshWindow() {
        platform::Application::shared().resetForTesting();
        window_ = std::make_shared<platform::Window>();
        root_ = std::make_shared<platform::ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        // Comes before the override and the listener are removed, so that a marker left running by
        // a test is reset while its address still leads to this machine.
        EventMarkerConnectionManager::sharedInstance().resetForTesting();
        if (OnDeviceMaskingPreview::sharedInstance().enabled()) OnDeviceMaskingPreview::sharedInstance().toggleMaskingPreview();
        dismissAll();
        RunLoop::main().drain();
        platform::NetworkSettings::shared().removeHostOverride("portal.tovik.com:8443");
        listener_.close();
        auto& config = SDKConfigManager::sharedInstance();
        config.setCurrentConfiguration(nullptr);
        config.setSiteId(std::nullopt);
        config.setAuthToken(std::nullopt);
        platform::Application::shared().resetForTesting();
    }
    static TovikDevToolManager& menu() { return TovikDevToolManager::sharedManager(); }
    static OnDeviceFeedbackPreviewManager& preview() { return OnDeviceFeedbackPreviewManager::sharedManager(); }
    static void drain() { RunLoop::main().drain(); }
    void dismissAll() {
        // Dismissing from the root takes down what is presented on it; with nothing presented only
        // the draining remains.
        if (root_ && root_->presentedViewController()) root_->dismissViewControllerAnimated(false);
        drain();
    }

    // Opens the menu and returns its alert once on screen.
    std::shared_ptr<AlertController> openMenu() {
        // The call only starts the presentation. The loop must be drained before topAlert() can be
        // relied on to find the menu.
        menu().showTovikToolAlert();
        drain();
        auto alert = topAlert();
        // A fatal assertion cannot be used in a function that returns a value, so a missing menu
        // is recorded as a failure and null may be returned; choose() then stops at its own table
        // check.
        EXPECT_TRUE(alert && alert->title() == std::optional<std::string>("Tovik Dev Tool"));
        return alert;
    }
    std::vector<std::string> rowTexts(const std::shared_ptr<AlertController>& alert) {
        auto table = tableIn(alert);
        std::vector<std::string> texts;
        if (!table) return texts;
        // Reads one row more than the three the table has, so expected lists end with the empty
        // text of a row out of range. A label without any text would show as "?" instead.
        for (long row = 0; row < 4; ++row)
            texts.push_back(menu().tableViewCellForRowAtIndexPath(*table, IndexPath{0, row})->textLabel()->text().value_or("?"));
        return texts;
    }
    // Calls the selection method directly rather than imitating a touch, so a test can also pass a
    // row that the table does not have. A failed assertion here leaves this helper only, not the
    // calling test.
    void choose(const std::shared_ptr<AlertController>& alert, long row) {
        auto table = tableIn(alert);
        ASSERT_TRUE(table);
        menu().tableViewDidSelectRowAtIndexPath(*table, IndexPath{0, row});
        drain();
    }

    // Must be declared before the listener, which is built on it; members are destroyed in reverse
    // order, so the listener goes first.
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor listener_{io_};
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::ViewController> root_;
};

TEST_F(DevToolsTest, MenuShowsItsTableAndCountsAsShowingOnlyWhileOnScreen) {
    EXPECT_FALSE(menu().isShowing());
    menu().showTovikToolAlert();
    EXPECT_FALSE(menu().isShowing()) << "not before the presentation has completed";
    drain();
    auto alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(menu().isShowing());
    EXPECT_EQ(alert->message(), "Select an option");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "Cancel");
    EXPECT_EQ(alert->actions()[0]->style(), platform::AlertActionStyle::Cancel);
    // The height fits the three rows exactly: 132 / 3 = 44 points each.
    EXPECT_EQ(alert->contentViewController()->preferredContentSize, platform::Size(272, 132));
    auto table = tableIn(alert);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->frame().size, platform::Size(272, 132));
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_TRUE(table->tableFooterView());

    // Tapping Cancel must clear both the flag and the manager's hold on the alert, once the loop
    // has been drained.
    ASSERT_TRUE(alert->tapActionWithTitle("Cancel"));
    drain();
    EXPECT_FALSE(menu().isShowing());
    EXPECT_EQ(menu().alertController(), nullptr);
}

// A menu the host takes away itself no longer counts as showing, and the menu opens again afterwards.
TEST_F(DevToolsTest, AMenuTheHostDismissedNoLongerCountsAsShowing) {
    auto alert = openMenu();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(menu().isShowing());
    root_->dismissViewControllerAnimated(false);
    EXPECT_FALSE(menu().isShowing());
    auto again = openMenu();
    ASSERT_TRUE(again);
    EXPECT_NE(again, alert);
    EXPECT_TRUE(menu().isShowing());
    ASSERT_TRUE(again->tapActionWithTitle("Cancel"));
    drain();
    EXPECT_FALSE(menu().isShowing());
}

TEST_F(DevToolsTest, RowTextsFollowTheStateWhenTheMenuOpens) {
    auto alert = openMenu();
    EXPECT_EQ(rowTexts(alert), (std::vector<std::string>{"Start Event Marker", "On-Device Feedback Preview", "Start Masking Preview", ""}));
    // The first menu is closed before the state changes, and the new texts are read from a menu
    // opened afterwards.
    alert->tapActionWithTitle("Cancel");
    drain();

    EventMarkerConnectionManager::sharedInstance().start();
    // Checked as a precondition: if the marker had not stayed running, the "Stop" text below would
    // fail for a misleading reason.
    ASSERT_TRUE(EventMarkerConnectionManager::sharedInstance().isRunning());
    OnDeviceMaskingPreview::sharedInstance().toggleMaskingPreview();
    alert = openMenu();
    EXPECT_EQ(rowTexts(alert), (std::vector<std::string>{"Stop Event Marker", "On-Device Feedback Preview", "Stop Masking Preview", ""}));
}

TEST_F(DevToolsTest, EachEntryRunsItsActionAfterTheMenuIsGone) {
    // Row 0 starts, then stops the event marker.
    choose(openMenu(), 0);
    EXPECT_TRUE(EventMarkerConnectionManager::sharedInstance().isRunning());
    EXPECT_FALSE(menu().isShowing());
    // The same row now has the opposite effect, because the marker is running when the menu opens.
    choose(openMenu(), 0);
    EXPECT_FALSE(EventMarkerConnectionManager::sharedInstance().isRunning());
    // Stopping the marker puts up an alert of its own, which has to be closed before the menu is
    // opened again.
    auto stopped = topAlert();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->title(), "Event Marker Stopped");
    stopped->tapActionWithTitle("Got It");
    drain();
    EXPECT_EQ(rowTexts(openMenu())[0], "Start Event Marker");
    // The menu opened just above was only read, not used, so it is still on screen.
    dismissAll();

    // Row 2 switches the masking preview.
    choose(openMenu(), 2);
    EXPECT_TRUE(OnDeviceMaskingPreview::sharedInstance().enabled());
    EXPECT_FALSE(menu().isShowing());

    // Row 1 opens the form preview's list; a row past the third does nothing.
    choose(openMenu(), 1);
    auto list = topAlert();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "Feedback Form Preview");
    EXPECT_EQ(list->message(), "Please select the form ID you wish to preview.");
    // The two flags change hands: the form list now counts as showing while the menu no longer
    // does.
    EXPECT_TRUE(preview().isShowingAlert());
    EXPECT_FALSE(menu().isShowing());
    list->tapActionWithTitle("Cancel");
    drain();
    EXPECT_FALSE(preview().isShowingAlert());

    // A row without an action still closes the menu and clears its flag; no other alert takes its
    // place.
    choose(openMenu(), 5);
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_FALSE(menu().isShowing());
}

TEST_F(DevToolsTest, TheDeveloperGestureOverTheShowingMenuSelectsNoRow) {
    // Time runs on the manual clock: the six-second hold passes at once.
    platform::Clock::install(std::make_shared<platform::ManualClock>());
    struct RealClockAgain {
        ~RealClockAgain() { platform::Clock::install(nullptr); }
    } restore;
    auto press = std::make_shared<platform::LongPressGestureRecognizer>();
    press->minimumPressDuration = 6.0;
    press->numberOfTouchesRequired = 2;
    press->addTarget(nullptr, "eventMarkerGestureRecognizerAction:", [](platform::GestureRecognizer& r) {
        if (r.state() == platform::GestureRecognizerState::Began) menu().showTovikToolAlert();
    });
    window_->addGestureRecognizer(press);

    auto alert = openMenu();
    auto table = tableIn(alert);
    ASSERT_TRUE(table);
    table->layoutIfNeeded();
    auto row0 = table->cellForRowAtIndexPath(IndexPath{0, 0});
    ASSERT_TRUE(row0);
    const auto b = row0->bounds();
    const platform::Point first = row0->convertPointToView({b.midX() - 40, b.midY()}, nullptr);
    const platform::Point second = row0->convertPointToView({b.midX() + 40, b.midY()}, nullptr);
    auto hit = window_->hitTest(first, nullptr);
    ASSERT_TRUE(hit && (hit == row0 || hit->isDescendantOfView(row0.get()))) << "the fingers rest on the first row";

    const unsigned before = menu().alertRequests();
    platform::TouchDriver fingers(window_);
    fingers.multiFingerPress({first, second}, 6.5);
    drain();
    EXPECT_EQ(menu().alertRequests(), before + 1) << "the gesture asked for the menu again";
    EXPECT_EQ(topAlert(), alert) << "no second menu over the first";
    EXPECT_EQ(alert->presentedViewController(), nullptr);
    EXPECT_EQ(menu().alertController(), alert) << "the shown menu is still the one whose rows answer";
    EXPECT_FALSE(EventMarkerConnectionManager::sharedInstance().isRunning()) << "lifting the fingers chose no entry";
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);

    // A plain tap on the same row still chooses it.
    fingers.tap(first);
    drain();
    EXPECT_TRUE(EventMarkerConnectionManager::sharedInstance().isRunning());
}

TEST_F(DevToolsTest, AskingForTheMenuWhileItShowsOrIsOnItsWayShowsNoSecondOne) {
    // Twice before the first is on screen, then again while it shows.
    menu().showTovikToolAlert();
    menu().showTovikToolAlert();
    drain();
    auto alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(root_->presentedViewController(), alert);
    EXPECT_EQ(alert->presentedViewController(), nullptr) << "one menu on screen";
    menu().showTovikToolAlert();
    drain();
    EXPECT_EQ(topAlert(), alert);
    EXPECT_TRUE(menu().isShowing());
    // Closed with Cancel, the menu opens again.
    ASSERT_TRUE(alert->tapActionWithTitle("Cancel"));
    drain();
    EXPECT_FALSE(menu().isShowing());
    auto again = openMenu();
    ASSERT_TRUE(again);
    EXPECT_NE(again, alert);
    EXPECT_TRUE(menu().isShowing());
    // A menu the host took away without its buttons does not block the next one.
    root_->dismissViewControllerAnimated(false);
    drain();
    auto third = openMenu();
    EXPECT_TRUE(third && third != again);
}

TEST_F(DevToolsTest, NothingToShowOnOrAFailedPresentationLeavesTheMenuNotShowing) {
    struct Case {
        const char* name;
        // Breaks one condition that presenting needs, after a fresh window has been set up.
        std::function<void(platform::ViewController& root)> arrange;
    };
    // In the first case there is no window to present on. In the second there is one, but the
    // root's view is no longer inside it, so the presentation itself fails.
    const Case cases[] = {
        {"no_key_window", [](platform::ViewController&) { platform::Application::shared().setKeyWindow(nullptr); }},
        {"root_view_outside_the_window", [](platform::ViewController& root) { root.view()->removeFromSuperview(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages the window, so the next one needs a new one.
        freshWindow();
        c.arrange(*root_);
        menu().showTovikToolAlert();
        drain();
        EXPECT_FALSE(menu().isShowing()) << "masking is not left suspended";
        EXPECT_EQ(menu().alertController(), nullptr);
        // The form list must keep the same rule as the menu: a presentation that never happened
        // leaves its flag off.
        preview().showAvailableFeedbackAlert();
        drain();
        EXPECT_FALSE(preview().isShowingAlert());
    }
}

TEST_F(DevToolsTest, PreviewListMessageIsShownWholeInsideItsAlert) {
    // The narrowest screen: the message takes more than one line of the alert.
    platform::Screen::setMainScreen(std::make_shared<platform::Screen>(platform::Rect(0, 0, 320, 568), 2));
    struct ScreenAgain {
        ~ScreenAgain() { platform::Screen::resetMainScreen(); }
    } restore;
    freshWindow();
    preview().showAvailableFeedbackAlert();
    drain();
    auto alert = topAlert();
    ASSERT_TRUE(alert && alert->title() == std::optional<std::string>("Feedback Form Preview"));
    window_->layoutIfNeeded();
    const std::string message = "Please select the form ID you wish to preview.";
    std::shared_ptr<platform::Label> label;
    std::shared_ptr<platform::View> box;
    std::function<void(const std::shared_ptr<platform::View>&)> walk = [&](const std::shared_ptr<platform::View>& v) {
        if (auto l = std::dynamic_pointer_cast<platform::Label>(v); l && l->text() == message) label = l;
        if (v->className() == "_UIAlertControllerView") box = v;
        for (const auto& sub : v->subviews()) walk(sub);
    };
    walk(alert->view());
    ASSERT_TRUE(label && box);
    const auto frame = label->convertRectToView(label->bounds(), nullptr);
    const auto boxFrame = box->convertRectToView(box->bounds(), nullptr);
    const auto lines = label->linesForWidth(frame.size.width);
    EXPECT_GE(lines.size(), 2u) << "wrapped within the alert";
    std::string joined;
    for (const auto& line : lines) joined += (joined.empty() ? "" : " ") + line;
    EXPECT_EQ(joined, message) << "every word, none cut";
    EXPECT_GE(frame.size.height, label->heightForWidth(frame.size.width)) << "as high as its lines";
    EXPECT_TRUE(boxFrame.containsRect(frame));
    EXPECT_TRUE(window_->bounds().containsRect(boxFrame));
    // The list sits below the whole message.
    auto table = tableIn(alert);
    ASSERT_TRUE(table);
    EXPECT_GE(table->convertRectToView(table->bounds(), nullptr).minY(), frame.maxY());
}

TEST_F(DevToolsTest, PreviewListIsFortyPointsARowAndAtMostFourRowsHigh) {
    struct Case {
        std::size_t instances;
        double height;
    };
    // Height is 40 points a row up to four rows: 1 gives 40 and 4 gives 160, while 6 would need
    // 240 but stays at 160. With 0 forms the alert still appears, with a table of no height.
    for (const Case c : {Case{0, 0}, Case{1, 40}, Case{4, 160}, Case{6, 160}}) {
        SCOPED_TRACE(c.instances);
        json list = json::array();
        for (std::size_t i = 0; i < c.instances; ++i) list.push_back(instance(100 + static_cast<long>(i), false, true));
        SDKConfigManager::sharedInstance().setCurrentConfiguration(configurationWith(list));
        preview().showAvailableFeedbackAlert();
        drain();
        auto alert = topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->contentViewController()->preferredContentSize, platform::Size(272, c.height));
        auto table = tableIn(alert);
        ASSERT_TRUE(table);
        // The limit applies to the height only; with six forms the table still reports six rows.
        EXPECT_EQ(table->numberOfRowsInSection(0), static_cast<long>(c.instances));
        alert->tapActionWithTitle("Cancel");
        drain();
    }
    SDKConfigManager::sharedInstance().setCurrentConfiguration(nullptr);
    platform::TableView empty;
    EXPECT_EQ(preview().tableViewNumberOfRowsInSection(empty, 0), 0) << "no configuration: no rows";
}

TEST_F(DevToolsTest, PreviewCellsShowNumberStatusAndDot) {
    // Green stands for a form that is enabled and meant for iOS; the other three combinations get
    // amber.
    const platform::Color green(0.388, 0.787, 0.651, 1), amber(0.957, 0.693, 0.341, 1);
    struct Case {
        const char* name;
        bool disabled, ios;
        std::string text;
        platform::Color dot;
    };
    // Being disabled takes precedence over not being meant for iOS, so the fourth case reads "44
    // Disabled". An enabled iOS form has no status text, which leaves the space after its number.
    const Case cases[] = {
        {"disabled_ios", true, true, "41 Disabled", amber},
        {"enabled_not_ios", false, false, "42 Not enabled for iOS.", amber},
        {"enabled_ios", false, true, "43 ", green},
        {"disabled_not_ios", true, false, "44 Disabled", amber},
    };
    json list = json::array();
    long id = 41;
    // Numbers are handed out in table order from 41, so row 0 must show 41 and row 3 must show 44.
    for (const auto& c : cases) list.push_back(instance(id++, c.disabled, c.ios));
    SDKConfigManager::sharedInstance().setCurrentConfiguration(configurationWith(list));
    preview().showAvailableFeedbackAlert();
    drain();
    auto table = tableIn(topAlert());
    ASSERT_TRUE(table);
    long row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = std::dynamic_pointer_cast<FeedbackInstancePreviewCell>(preview().tableViewCellForRowAtIndexPath(*table, IndexPath{0, row++}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->reuseIdentifier(), "InstancePreviewCell");
        EXPECT_EQ(cell->cellInfoLabel->text(), c.text);
        EXPECT_EQ(cell->statusIndicator->backgroundColor(), c.dot);
        // A corner radius of half the height, together with clipping, is what rounds the
        // indicator's ends.
        EXPECT_DOUBLE_EQ(cell->statusIndicator->layer().cornerRadius, cell->statusIndicator->frame().size.height / 2);
        EXPECT_TRUE(cell->statusIndicator->clipsToBounds());
    }
}

TEST_F(DevToolsTest, ChoosingAnInstanceOpensItsFormInPreviewMode) {
    SDKConfigManager::sharedInstance().setCurrentConfiguration(
        configurationWith(json::array({instance(7, false, true), instance(9, true, false)})));
    preview().showAvailableFeedbackAlert();
    drain();
    auto alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(preview().isShowingAlert());
    auto table = tableIn(alert);
    ASSERT_TRUE(table);
    preview().tableViewDidSelectRowAtIndexPath(*table, IndexPath{0, 1});
    drain();
    EXPECT_FALSE(preview().isShowingAlert());
    EXPECT_EQ(preview().previewFeedbackId(), "9");
    auto form = TovikPrivate::mainInstance().currentFeedback();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->feedbackId(), "9");
    EXPECT_TRUE(form->isPreviewMode()) << "a disabled instance not meant for iOS opens in preview";
    RunLoop::main().runFor(1.5);  // the form's own closing (its document cannot be fetched here)
}

}  // namespace
}  // namespace tovik
