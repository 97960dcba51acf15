// tovik-demo: a host app on the platform layer. It starts the local services, initializes the library
// against them, plays a scripted user journey, sends the app to the background so that the session
// ends and uploads, prints what the services received, and checks that no sensitive field shows
// unmasked in any frame of the uploaded video.
//
//   tovik-demo --work DIR [--config FILE]
//
// Exit status: 0 when the services received the session and every sensitive field was masked in
// every frame; 1 when nothing was received; 3 when the masking check failed.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "DemoEventMarker.h"
#include "DemoFrameProbe.h"
#include "DemoMasking.h"
#include "DemoScreens.h"
#include "DemoFeedback.h"
#include "DemoServices.h"
#include "DemoVideo.h"
#include <nlohmann/json.hpp>

#include "TovikSDK/Tovik.h"
#include "core/SDKConfigManager.h"
#include "core/SessionManager.h"
#include "core/SessionUploader.h"
#include "core/Session.h"
#include "feedback/FeedbackFormEmailCell.h"
#include "platform/dispatch/RunLoop.h"
#include "recording/VideoRecorder.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;
using namespace tovik;
using namespace tovik::platform;

namespace {

// Passed both to the event collection service and to Tovik::initialize, so the two sides work with
// the same token.
constexpr const char* kAccessToken = "demo-access-token";
constexpr const char* kSiteId = "demo-site";

// std::endl flushes, so progress lines show up at once during the long waits of the run.
void say(const std::string& line) { std::cout << "[demo] " << line << std::endl; }

// Waits by running the main run loop instead of sleeping, so work queued there goes on. The answer
// tells whether done() came true within the given seconds.
bool pumpUntil(const std::function<bool()>& done, double seconds) { return RunLoop::main().runUntil(done, seconds); }

// Codes that are not in the table come back as "other". The results are string literals, so the
// pointers stay valid.
const char* eventTypeName(std::int64_t code) {
    static const std::map<std::int64_t, const char*> names = {
        {3, "page size"},      {4, "scroll offset"},     {18, "page view"},   {25, "resize"},
        {30, "custom"},        {32, "tap"},              {33, "press"},       {34, "swipe"},
        {35, "pinch"},         {51, "user property"},    {52, "session property"},
        {53, "identity"},      {54, "session start"},    {55, "session end"}, {56, "view start"},
        {57, "view end"},      {58, "device information"}, {60, "orientation"}, {62, "shake"},
        {65, "internal property"}};
    auto it = names.find(code);
    return it == names.end() ? "other" : it->second;
}

struct Screens {
    std::shared_ptr<demo::FrameProbeWindow> window;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<demo::SignInViewController> signIn;
};

Screens buildScreens() {
    Screens s;
    s.signIn = std::make_shared<demo::SignInViewController>();
    s.navigation = std::make_shared<NavigationController>(s.signIn);
    s.window = std::make_shared<demo::FrameProbeWindow>();
    // The fields the masking check must find masked whenever they show.
    std::weak_ptr<demo::SignInViewController> weakSignIn = s.signIn;
    std::weak_ptr<Window> weakWindow = s.window;
    s.window->setSensitiveViews([weakSignIn, weakWindow] {
        std::vector<std::pair<std::string, std::shared_ptr<View>>> views;
        if (auto signIn = weakSignIn.lock(); signIn && signIn->userField) {
            views.emplace_back("user name", signIn->userField);
            views.emplace_back("password", signIn->passwordField);
            views.emplace_back("card number", signIn->cardField);
            views.emplace_back("member number", signIn->memberLabel);
        }
        // The feedback form's e-mail address, wherever the form lays its cell out.
        std::function<void(const std::shared_ptr<View>&)> find = [&](const std::shared_ptr<View>& view) {
            if (auto cell = std::dynamic_pointer_cast<FeedbackFormEmailCell>(view); cell && cell->textfield)
                views.emplace_back("feedback e-mail", cell->textfield);
            for (const auto& sub : view->subviews()) find(sub);
        };
        if (auto window = weakWindow.lock()) find(window);
        return views;
    });
    s.window->setRootViewController(s.navigation);
    s.window->makeKeyAndVisible();
    std::weak_ptr<NavigationController> nav = s.navigation;
    s.signIn->onSignIn = [nav](const std::string& user) {
        say("signed in as \"" + user + "\"");
        Tovik::mainInstance().identify(user + "@example.com");
        Tovik::mainInstance().addUserProperties(nlohmann::json{{"plan", "family"}, {"signedInWith", "password"}});
        std::vector<std::string> items;
        for (int i = 1; i <= 40; ++i) items.push_back("Product " + std::to_string(i));
        auto list = std::make_shared<demo::ListViewController>(items);
        list->onSelect = [nav](const std::string& item) {
            say("opened " + item);
            Tovik::mainInstance().track("Product Viewed", nlohmann::json{{"product", item}});
            auto detail = std::make_shared<demo::DetailViewController>(item);
            detail->onAction = [item](const std::string& action) {
                say("tapped \"" + action + "\"");
                if (action == "Add to cart") Tovik::mainInstance().track("Added To Cart", nlohmann::json{{"product", item}, {"quantity", 1}});
            };
            if (auto n = nav.lock()) n->pushViewController(detail, true);
        };
        if (auto n = nav.lock()) n->pushViewController(list, true);
    };
    return s;
}

// The touches go to fixed points, so this script depends on the layout of the demo's screens: a
// control that moves needs new coordinates here. Text is inserted directly into the field objects,
// and the run loop is run between steps so that their effects can take place before the next
// touch.
void playJourney(Screens& screens) {
    TouchDriver fingers;
    // Sign in: type into the fields (masked in the video with the member number), then the button.
    // The person takes a few seconds over it, once the screen is being recorded.
    pumpUntil([] { return VideoRecorder::sharedInstance().recording(); }, 10);
    RunLoop::main().runFor(1.0);
    fingers.tap({195, 222});
    screens.signIn->userField->insertText("jamie");
    RunLoop::main().runFor(0.6);
    fingers.tap({195, 278});
    screens.signIn->passwordField->insertText("correct horse");
    RunLoop::main().runFor(0.6);
    fingers.tap({195, 334});
    screens.signIn->cardField->insertText("4111 1111 1111 1111");
    RunLoop::main().runFor(0.6);
    fingers.tap({195, 437});
    RunLoop::main().runFor(0.5);

    // The list: scroll down and back, then open a product.
    fingers.swipe({195, 700}, {195, 300}, 0.4, 8);
    RunLoop::main().runFor(0.5);
    // The reverse of the swipe before, 400 points back, ahead of the tap that opens a product.
    fingers.swipe({195, 300}, {195, 700}, 0.4, 8);
    RunLoop::main().runFor(0.5);
    fingers.tap({195, 200});
    RunLoop::main().runFor(0.5);

    // The detail screen: buttons, a long press and a pinch.
    fingers.tap({195, 245});
    fingers.tap({195, 315});
    fingers.longPress({195, 160}, 1.0);
    fingers.pinch({195, 420}, 80, 220, 0.3, 4);
    RunLoop::main().runFor(0.5);

    // Turn the device, then back.
    Application::shared().setStatusBarOrientation(3);
    // Holding the first orientation for a second lets it be handled before the second change
    // replaces it.
    RunLoop::main().runFor(1.0);
    Application::shared().setStatusBarOrientation(1);
    RunLoop::main().runFor(1.0);
}

// Reads what the in-process services hold, so it has to run while they exist and after the final
// upload has been waited for.
void printReport(demo::DemoServices& services) {
    auto& events = services.events();
    std::cout << "\n===== what the services received =====\n";
    std::cout << "configuration requests: " << services.server().requestsForPath("/appconfig").size() << "\n";
    std::cout << "event batches accepted: " << events.acceptedCount() << ", refused: " << events.rejectedCount()
              << "\n";
    const auto sessions = events.sessionIds();
    std::cout << "sessions: " << sessions.size() << "\n";
    for (const auto& sid : sessions) std::cout << "  " << sid << ": " << events.eventsOfSession(sid).size() << " events\n";
    std::cout << "events by type:\n";
    // The cast matches %lld, since std::int64_t may be plain long. Mixing printf with std::cout
    // keeps its order because the standard streams are synchronized by default.
    for (const auto& [code, count] : events.eventCountsByType())
        std::printf("  %-20s (et %3lld): %zu\n", eventTypeName(code), static_cast<long long>(code), count);
    std::cout << "taps (element path, title):\n";
    for (const auto& sid : sessions) {
        for (const auto& event : events.eventsOfSession(sid)) {
            const auto& d = event.at("d");
            // 32 is the code eventTypeName calls "tap". An event without "et" reads as 0 and is
            // skipped.
            if (d.value("et", 0) != 32) continue;
            // The key is checked first, because operator[] on a const JSON object requires it to
            // exist.
            std::string path = d.contains("source") ? d["source"].value("elements", "") : "";
            // Vertical tabs separate the elements: "A\vB\vC" is printed as "A > B > C". The
            // inserted text contains no vertical tab, so searching from the start again comes to
            // an end.
            for (auto pos = path.find("\v"); pos != std::string::npos; pos = path.find("\v")) path.replace(pos, 1, " > ");
            std::cout << "  " << path << "  \"" << d.value("v", "") << "\"\n";
        }
    }
    std::cout << "records: " << services.recordDir().string() << "\n";
    std::cout.flush();
}

}  // namespace

int main(int argc, char** argv) {
    fs::path work;
    fs::path config = fs::path(TOVIK_SOURCE_DIR) / "examples/demo/demo-config.json";
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--work" && i + 1 < argc) work = argv[++i];
        else if (flag == "--config" && i + 1 < argc) config = argv[++i];
    }
    if (work.empty()) {
        std::cerr << "usage: tovik-demo --work DIR [--config FILE]\n";
        return 2;
    }
    fs::create_directories(work);
    RunLoop::main().adoptCurrentThreadAsMain();

    demo::DemoServices services(work, kAccessToken, config);
    if (!services.start()) {
        std::cerr << "[demo] the local services did not start\n";
        return 1;
    }
    say("local services on 127.0.0.1:" + std::to_string(services.server().port()) + ", work folder " + work.string());
    Reachability::shared().setSimulatedStatus(ReachabilityStatus::ReachableViaWiFi);

    Screens screens = buildScreens();
    Application::shared().launch();

    Tovik::initialize(kAccessToken, kSiteId);
    say(std::string("library initialized: ") + (Tovik::mainInstance().initialized() ? "yes" : "no") + ", version " +
        Tovik::tovikSDKVersionString());
    bool configured = pumpUntil([] { return SDKConfigManager::sharedInstance().currentConfiguration() != nullptr; }, 20);
    say(std::string("configuration fetched: ") + (configured ? "yes" : "no"));
    bool started = pumpUntil([] { return SessionManager::sharedManager().currentSession() != nullptr; }, 10);
    if (started) say("session started: " + SessionManager::sharedManager().currentSession()->sessionId());
    else say("no session started");

    Tovik::mainInstance().addSessionProperties(nlohmann::json{{"campaign", "winter-sale"}, {"abTest", "B"}});
    playJourney(screens);
    demo::playFeedbackJourney(services);
    demo::runEventMarker(services);
    Tovik::mainInstance().track("Journey Finished");
    say("replay address: " + Tovik::mainInstance().urlForCurrentSessionReplay());

    say("sending the app to the background");
    Application::shared().enterBackground();
    // The session ends once the app has stayed in the background for the configured idle time, and is
    // then uploaded at once.
    auto& received = services.events();
    auto session = SessionManager::sharedManager().currentSession();
    const auto acceptedBefore = received.acceptedCount();
    bool ended = pumpUntil([&] { return session && session->finished(); }, 30);
    say(std::string("session ended after the background idle time: ") + (ended ? "yes" : "no"));
    pumpUntil([&] { return received.acceptedCount() > acceptedBefore && SessionUploader::sharedUploader().requestsInFlight() == 0; }, 20);
    RunLoop::main().runFor(1);

    printReport(services);
    demo::reportVideo(services);
    const bool masked = demo::reportMasking(services, *screens.window).passed();
    Tovik::disable();
    RunLoop::main().runFor(0.5);
    if (services.events().acceptedCount() == 0) return 1;
    return masked ? 0 : 3;
}
