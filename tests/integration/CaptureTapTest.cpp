// The road of one tap: a finger on a button of a list screen, through the application's event
// delivery, gesture recognition and element identification, into the session and over pinned HTTPS to
// the local collection service, which receives it as a tap event with its element path and title.
#include <gtest/gtest.h>

#include "TovikSDK/Tovik.h"
#include "capture/RecorderBridge.h"
#include "core/SDKConfigManager.h"
#include "core/SessionManager.h"
#include "core/SessionUploader.h"
#include "core/upload/UploadTestSupport.h"
#include "devserver/ConfigService.h"
#include "devserver/EventCollectionService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "support/DevServerEnvironment.h"

namespace tovik {
namespace {

using devserver::EventCollectionService;
using platform::Rect;
using uploadtest::waitFor;

// Feeds the table 40 rows whatever the section. Cells come from the table's reuse pool, so
// "product" must be registered before the table asks for one, and the text is set on every call
// because a reused cell may still show another row. Row 0 reads "Product 1".
struct Products : platform::TableViewDataSource {
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override { return 40; }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                           const platform::IndexPath& indexPath) override {
        auto cell = table.dequeueReusableCell("product", indexPath);
        cell->textLabel()->setText("Product " + std::to_string(indexPath.row + 1));
        return cell;
    }
};

// Brings the shared parts of the process to a known state, starts the SDK against a local server,
// shows a screen, taps once and then polls the server for the event. The order matters: the
// session must exist before the tap, as its id is the key for finding the event.
TEST(CaptureTapTest, ATapOnAListScreensButtonReachesTheCollectionServiceWithItsPathAndTitle) {
    auto clock = std::make_shared<platform::ManualClock>();
    // The clock is installed for the whole process, ahead of the server and the SDK, and taken out
    // again as the last step.
    platform::Clock::install(clock);
    auto service = std::make_shared<EventCollectionService>(uploadtest::kAccessToken);
    auto document = uploadtest::configurationDocument(uploadtest::kCollectAddress, 10);
    document["appid"] = uploadtest::kSiteId;
    // The callback adds the collection service and the configuration to the server. The test keeps
    // its own pointer to the service, through which it later reads what arrived.
    testsupport::DevServerEnvironment env([&](devserver::DevServer& server) {
        server.addService(service);
        server.config().setConfigDocument(document.dump());
    });
    ASSERT_TRUE(env.started());
    // These objects outlive a single test. An SDK still running from an earlier one is stopped
    // first, then reachability, application, uploader and session manager are reset, all before
    // the SDK is initialised again.
    if (Tovik::mainInstance().initialized()) Tovik::disable();
    platform::Reachability::shared().reset();
    platform::Reachability::shared().startMonitoring();
    platform::Application::shared().resetForTesting();
    SessionUploader::sharedUploader().resetForTesting();
    SessionManager::sharedManager().resetForRelaunch();

    Tovik::initialize(uploadtest::kAccessToken, uploadtest::kSiteId);
    ASSERT_TRUE(Tovik::mainInstance().initialized());
    // The configuration arrives some time after initialisation returns, so the test waits for it
    // before it looks at the session.
    ASSERT_TRUE(waitFor([] { return SDKConfigManager::sharedInstance().currentConfiguration() != nullptr; }));
    auto& sessions = SessionManager::sharedManager();
    // A session is forced only if initialisation has not already opened one.
    if (!sessions.currentSession()) sessions.startOrResumeSessionForceNewSession(true);
    ASSERT_TRUE(waitFor([&] { return sessions.currentSession() != nullptr; }));
    const std::string sessionId = sessions.currentSession()->sessionId();

    // The list screen: a table of products under a navigation bar and an "Add to cart" button whose
    // action goes up the responder chain.
    auto list = std::make_shared<platform::ViewController>();
    // Gives the plain controller a runtime class name of its own; this name is the first element
    // of the path expected below.
    list->setClass(platform::Runtime::registerClass("ProductListViewController", "UIViewController"));
    list->setTitle(std::string("Products"));
    auto table = std::make_shared<platform::TableView>(Rect(0, 100, 390, 600));
    table->registerCell("product", [] {
        return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "product");
    });
    // Held in a local variable, so the data source lives until the test ends, however the table
    // refers to it.
    auto products = std::make_shared<Products>();
    table->dataSource = products;
    list->view()->addSubview(table);
    auto add = std::make_shared<platform::Button>(Rect(24, 740, 342, 50));
    add->setTitle(std::string("Add to cart"));
    int added = 0;
    add->addTarget(nullptr, "addToCart:", platform::kControlEventTouchUpInside,
                   [&](platform::Control&, platform::Event*) { ++added; });
    list->view()->addSubview(add);
    auto window = std::make_shared<platform::Window>(Rect(0, 0, 390, 844));
    window->makeKeyWindow();
    window->setRootViewController(std::make_shared<platform::NavigationController>(list));
    window->makeKeyAndVisible();
    // Lets the run loop turn so that the new screen can appear before the finger comes down.
    platform::RunLoop::main().runFor(0.1);

    // The middle of the button: 24 + 342 / 2 = 195 across and 740 + 50 / 2 = 765 down. The table
    // ends at 700, so it does not lie under the finger.
    platform::TouchDriver().tap({195, 765});
    // The app's own action must still run exactly once while the tap is being recorded.
    EXPECT_EQ(added, 1);

    // Runs from the screen's controller down to the button and its action name, joined by vertical
    // tabs. The window and the navigation controller do not appear in it.
    const std::string expectedPath = std::string("ProductListViewController\vUIView\vUIButton\vaddToCart:");
    // Returns the first tap event the service holds for this session, or nothing so far. It asks
    // the service anew on each call, which makes it usable for polling.
    auto delivered = [&]() -> std::optional<nlohmann::json> {
        for (const auto& event : service->eventsOfSession(sessionId))
            if (event.at("d").at("et") == static_cast<std::int64_t>(EventType::Tap)) return event;
        return std::nullopt;
    };
    // At most five rounds of ten seconds on the run loop. Each round then waits until the tap has
    // arrived or no request is in flight, and the loop ends early once the tap is there.
    for (int tick = 0; tick < 5 && !delivered(); ++tick) {
        platform::RunLoop::main().runFor(10);
        waitFor([&] { return delivered().has_value() || SessionUploader::sharedUploader().requestsInFlight() == 0; }, 10);
    }
    auto tap = delivered();
    ASSERT_TRUE(tap.has_value());
    EXPECT_EQ((*tap)["d"]["source"]["elements"], expectedPath);
    EXPECT_EQ((*tap)["d"]["v"], "Add to cart");
    EXPECT_EQ((*tap)["d"]["ps"], (nlohmann::json{{"x", 195}, {"y", 765}}));
    // The screen it happened on was recorded before it.
    bool pageView = false;
    // There is no further waiting here, so the page view has to be at the service by the time the
    // tap has been found.
    for (const auto& event : service->eventsOfSession(sessionId))
        if (event.at("d").at("et") == static_cast<std::int64_t>(EventType::NativePageView)) pageView = true;
    EXPECT_TRUE(pageView);

    window->setHidden(true);
    Tovik::disable();
    // Requests still under way are given time to finish before the uploader is reset.
    waitFor([] { return SessionUploader::sharedUploader().requestsInFlight() == 0; });
    SessionUploader::sharedUploader().resetForTesting();
    platform::Application::shared().resetForTesting();
    platform::Reachability::shared().reset();
    platform::Clock::install(nullptr);
}

}  // namespace
}  // namespace tovik
