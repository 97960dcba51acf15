#pragma once
// A fixture for the facade's rules on the manual clock: the local configuration service (so that
// initialize fetches a real configuration), a fresh activation state, a key window with a root
// controller, and readers of what reached the current session.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TovikSDK/Tovik.h"
#include "facade/TovikPrivate.h"
#include "core/SDKConfigManager.h"
#include "core/Session.h"
#include "core/SessionManager.h"
#include "core/config/ConfigurationModel.h"
#include "core/events/CustomEvent.h"
#include "core/events/SessionInternalPropertyEvent.h"
#include "devserver/ConfigService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/DevServerEnvironment.h"
#include "support/ConfigurationDocuments.h"

namespace tovik::facadetest {

inline constexpr const char* kToken = "facade-token";
inline constexpr const char* kSiteId = "facade-site";

// Records every user, keeps batches in the session (no upload tick within a test), records no video.
inline nlohmann::json configurationDocument(long long maxBackgroundTime = 300) {
    // The site id equals the one initialize passes. A test that needs further keys edits the
    // returned JSON before turning it into a model.
    return testsupport::configurationDocumentWith({{"appid", kSiteId},
                                                   {"baseConfig", {{"maxBackgroundTime", maxBackgroundTime}}},
                                                   {"replayConfig", {{"enabled", false}, {"replayUploadConfig", "cellular"}}},
                                                   {"behaviorConfig", {{"eventUploadInterval", 1000000}}}});
}

inline std::shared_ptr<ConfigurationModel> configurationModel(const nlohmann::json& document) {
    auto model = ConfigurationModel::initWithDictionary(document);
    // Parsing may give no model, so sampling is guarded and the null goes on to the caller.
    if (model) model->setSampling();
    return model;
}

class FacadeFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The server hands out the default document with its 300 s idle time. A test that wants
        // other values replaces the model in the configuration manager and leaves the server
        // alone.
        env_ = new testsupport::DevServerEnvironment(
            [](devserver::DevServer& server) { server.config().setConfigDocument(configurationDocument().dump()); });
    }
    static void TearDownTestSuite() {
        // The facade outlives the suite, so it is shut down while the server still exists.
        if (Tovik::mainInstance().initialized()) Tovik::disable();
        delete env_;
        env_ = nullptr;
    }

    // Table tests call this at the start of a case, so their first case runs it twice with no
    // TearDown between. Steps added here must therefore replace state, not add to it.
    void SetUp() override {
        ASSERT_TRUE(env_->started());
        platform::RunLoop::main().adoptCurrentThreadAsMain();
        if (facade().initialized()) Tovik::disable();
        clock_ = std::make_shared<platform::ManualClock>();
        // The clock goes in before the resets below, so that state made by them starts on manual
        // time.
        platform::Clock::install(clock_);
        platform::Application::shared().resetForTesting();
        platform::Screen::resetMainScreen();
        if (platform::ProcessInfo::processInfo().isLowPowerModeEnabled())
            platform::ProcessInfo::processInfo().setLowPowerModeEnabled(false);
        SessionManager::sharedManager().resetForRelaunch();
        facade().resetLifecycleStateForTesting();
        // initialize waits for a non-null configuration; one left from an earlier test would end
        // that wait before the fetch was answered.
        SDKConfigManager::sharedInstance().setCurrentConfiguration(nullptr);
        auto& defaults = platform::UserDefaults::standard();
        // These entries outlive a test in storage. A pause left behind, for example, would make
        // the next initialize start no session.
        defaults.removeObjectForKey(kTovikPausedKey);
        defaults.removeObjectForKey(kIdentityKey);
        platform::FileManager::defaultManager().removeItem(archivePath());

        // The window is made after the application's reset, which leaves no key window.
        window_ = std::make_shared<platform::Window>();
        root_ = std::make_shared<platform::ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        // The first orientation event may come 1.8 s after the activation state was made.
        clock_->advance(2.0);
    }

    // Also called by table tests between their cases; a second call does nothing.
    void TearDown() override {
        if (!clock_) return;
        // Disabling comes before the pump, so steps it may leave pending run here too, while the
        // manual clock is still installed.
        if (facade().initialized()) Tovik::disable();
        platform::RunLoop::main().runFor(30);  // delayed steps of this test run now, not in the next
        SessionManager::sharedManager().resetForRelaunch();
        facade().resetLifecycleStateForTesting();
        SDKConfigManager::sharedInstance().setCurrentConfiguration(nullptr);
        platform::Application::shared().resetForTesting();
        platform::Clock::install(nullptr);
        // The empty pointer is the mark that the guard at the top reads on a second call.
        clock_.reset();
    }

    static TovikPrivate& facade() { return TovikPrivate::mainInstance(); }
    static SessionManager& sessions() { return SessionManager::sharedManager(); }
    static std::filesystem::path archivePath() { return platform::AppContainer::documents() / "session_config"; }

    // initialize against the local configuration service; the configuration answer starts a session
    // (the application is active).
    void initialize() {
        // A failed ASSERT returns from this helper only, and the calling test goes on. No session
        // is asserted here, because a launch with a stored pause rightly has none.
        Tovik::initialize(kToken, kSiteId);
        ASSERT_TRUE(facade().initialized());
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [] { return SDKConfigManager::sharedInstance().currentConfiguration() != nullptr; }, 30));
        // The configuration being set is not yet the session being started; this short pump lets
        // the steps that follow the answer run.
        platform::RunLoop::main().runFor(0.2);
    }
    // The configuration in force, replaced by one with another idle time.
    void useMaxBackgroundTime(long long seconds) {
        SDKConfigManager::sharedInstance().setCurrentConfiguration(configurationModel(configurationDocument(seconds)));
    }

    // Everything the session holds: closed batches, then the current one.
    static std::vector<AbstractEventPtr> events(const SessionPtr& session) {
        std::vector<AbstractEventPtr> out;
        // A null session gives an empty list, so a caller may pass the current session without
        // checking it. The order of batches matters to the termination test, which compares
        // positions in this list.
        if (!session) return out;
        for (const auto& batch : session->eventMessages()) {
            for (const auto& e : batch->eventsSet()) out.push_back(e);
        }
        if (auto batch = session->eventMessage()) {
            for (const auto& e : batch->eventsSet()) out.push_back(e);
        }
        return out;
    }
    static std::vector<AbstractEventPtr> currentEvents() { return events(sessions().currentSession()); }
    static std::size_t countOfType(const std::vector<AbstractEventPtr>& all, EventType type) {
        std::size_t n = 0;
        for (const auto& e : all) n += e->eventType() == type ? 1 : 0;
        return n;
    }
    // The dictionaries of the internal-property reports.
    static std::vector<nlohmann::json> internalProperties(const std::vector<AbstractEventPtr>& all) {
        std::vector<nlohmann::json> out;
        for (const auto& e : all) {
            auto property = std::dynamic_pointer_cast<SessionInternalPropertyEvent>(e);
            // Other events are skipped, so the result can be shorter than the input. Passing a
            // single event gives zero or one entry, which tests use to ask whether that event is
            // such a report.
            if (property && property->payloadType() == 2 && property->additionalSessionInfo())
                out.push_back(*property->additionalSessionInfo());
        }
        return out;
    }
    static std::size_t countProperty(const std::vector<AbstractEventPtr>& all, const nlohmann::json& dictionary) {
        std::size_t n = 0;
        // The whole dictionary must be equal: {"al": "nc"} does not match a report that holds a
        // further key beside it.
        for (const auto& p : internalProperties(all)) n += p == dictionary ? 1 : 0;
        return n;
    }
    static std::vector<std::shared_ptr<CustomEvent>> customEvents(const std::vector<AbstractEventPtr>& all,
                                                                  const std::string& key) {
        std::vector<std::shared_ptr<CustomEvent>> out;
        for (const auto& e : all) {
            auto custom = std::dynamic_pointer_cast<CustomEvent>(e);
            if (custom && custom->key() == key) out.push_back(custom);
        }
        return out;
    }
    double nowMs() const { return clock_->wallMilliseconds(); }

    // One static shared by all suites derived from this fixture. It is set at suite start and
    // deleted at suite end, so two of these suites must not overlap.
    static testsupport::DevServerEnvironment* env_;
    std::shared_ptr<platform::ManualClock> clock_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::ViewController> root_;
};

// Being inline, this definition can sit in a header included by several test files and still be
// one object.
inline testsupport::DevServerEnvironment* FacadeFixture::env_ = nullptr;

}  // namespace tovik::facadetest
