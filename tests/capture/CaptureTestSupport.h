/*
 * Puts the process-wide singletons into a known state around each test and reads back what the
 * capture code recorded. The one-time setup redirects storage and network before the facade is
 * initialized; SetUp then installs clock and configuration before startSession opens a session
 * that depends on them. Events end up in the batches of SessionManager's current session, where
 * the static readers collect them. TearDown lets pending work finish first and takes the clock
 * away last. A test that changes other global state has to restore it itself.
 */
#pragma once
// A fixture for the capture tests: the manual clock, an initialized facade (once per process, its
// configuration request sent to a closed local port), a configuration that passes every gate, a
// current session whose collaborators do nothing, a key window, and readers of what reached the
// session through the event door.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TovikSDK/Tovik.h"
#include "capture/RecorderBridge.h"
#include "capture/ScrollOffsetEventManager.h"
#include "capture/TouchEventHandler.h"
#include "core/SDKConfigManager.h"
#include "core/SessionManager.h"
#include "core/config/ConfigurationModel.h"
#include "core/events/AbstractEvent.h"
#include "core/events/TapEvent.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkSettings.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/ConfigurationDocuments.h"

namespace tovik::capturetest {

inline constexpr double kStartMs = 1'700'000'000'000.0;

// Replay is switched off, so these tests depend on the event side of the configuration alone.
inline nlohmann::json configurationDocument() {
    return testsupport::configurationDocumentWith(
        {{"appid", "capture-site"}, {"replayConfig", {{"enabled", false}, {"replayUploadConfig", "WiFi"}}}});
}

// Gives null when the document is not accepted, which SetUp turns into a failed assertion.
// Sampling is settled here, before SetUp asks canStartUBA().
inline std::shared_ptr<ConfigurationModel> passingConfiguration() {
    auto model = ConfigurationModel::initWithDictionary(configurationDocument());
    if (model) model->setSampling();
    return model;
}

// A controller class with a name of its own, registered on first use.
template <class Base = platform::ViewController>
std::shared_ptr<Base> controllerOfClass(const std::string& className) {
    auto controller = std::make_shared<Base>();
    // The parent is the class the controller already has, so hooks on that class still apply
    // through inheritance. Tests ask for the same name repeatedly, so registering a known name has
    // to work.
    controller->setClass(platform::Runtime::registerClass(className, controller->getClass()));
    return controller;
}

// The readers are public and static so that free helpers outside the fixture, such as pageViews()
// in the screen tests, can call them.
class CaptureFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // gtest calls SetUpTestSuite once for each suite built on this fixture; the function-local
        // static keeps the body to a single run per process.
        static const bool prepared = [] {
            platform::RunLoop::main().adoptCurrentThreadAsMain();
            std::error_code ec;
            std::string pattern = (std::filesystem::temp_directory_path(ec) / "tovik-capture-XXXXXX").string();
            // mkdtemp writes the final name into the pattern in place, hence the mutable data().
            // It returns null on failure, and the container root then stays as it was.
            if (char* made = ::mkdtemp(pattern.data())) platform::AppContainer::setRoot(made);
            platform::UserDefaults::resetStandardForRelaunch();
            // The configuration request of initialize fails at once; the tests install their own.
            for (const char* host : {"config.tovik.com:443", "config-dev.tovik.com:443"})
                platform::NetworkSettings::shared().setHostOverride(host, "127.0.0.1:1");
            // The host overrides above must already be set, or the request would go out to the
            // real hosts.
            Tovik::initialize("capture-token", "capture-site");
            return true;
        }();
        (void)prepared;
    }

    void SetUp() override {
        platform::RunLoop::main().adoptCurrentThreadAsMain();
        clock_ = std::make_shared<platform::ManualClock>(kStartMs);
        // Installed before the session starts, so that the session's times come from the manual
        // clock too.
        platform::Clock::install(clock_);
        platform::Application::shared().resetForTesting();
        platform::UserDefaults::standard().setBool("is_tovik_paused", false);
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(Tovik::mainInstance().initialized());
        configuration_ = passingConfiguration();
        ASSERT_TRUE(configuration_ && configuration_->canStartUBA());
        // Must precede startSession(), whose environment hands this configuration to the session
        // manager.
        SDKConfigManager::sharedInstance().setCurrentConfiguration(configuration_);
        RecorderBridge::resetProviders();
        TouchEventHandler::sharedHandler().reset();
        startSession();
        ScrollOffsetEventManager::sharedInstance().resetForTesting();
        window_ = std::make_shared<platform::Window>(platform::Rect(0, 0, 390, 844));
    }

    void TearDown() override {
        // Runs pending main-loop work while the clock, session and window still exist, so that it
        // does not spill into the next test.
        platform::RunLoop::main().runFor(1.0);
        // The window is null when SetUp stopped at an assertion before creating it.
        if (window_) window_->setHidden(true);
        window_.reset();
        platform::Application::shared().resetForTesting();
        ScrollOffsetEventManager::sharedInstance().resetForTesting();
        RecorderBridge::resetProviders();
        SessionManager::sharedManager().resetForRelaunch();
        platform::UserDefaults::standard().setBool("is_tovik_paused", false);
        // Comes last, so the steps above still see the manual clock.
        platform::Clock::install(nullptr);
    }

    // A fresh current session; its collaborators (recorder, uploader, page views) do nothing.
    void startSession() {
        auto& manager = SessionManager::sharedManager();
        // Drops the previous session with its events, so a test can call this midway and count
        // from zero.
        manager.resetForRelaunch();
        SessionManager::Environment env;
        // Looked up at call time, so a configuration installed after the session started is seen
        // as well.
        env.currentConfiguration = [] { return SDKConfigManager::sharedInstance().currentConfiguration(); };
        env.siteId = [] { return std::optional<std::string>("capture-site"); };
        env.storedUserId = [] { return std::optional<std::string>("capture-user"); };
        env.storeUserId = [](const std::string&) {};
        env.sendSessionInternalProperties = [](const nlohmann::json&) {};
        env.addPageViewOfTopViewController = [] {};
        env.applicationIsActive = [] { return true; };
        env.recorderRecording = [] { return false; };
        env.startRecorder = [] {};
        // No recorder exists to report back, so the completion is called at once; a caller waiting
        // for it would otherwise never go on.
        env.stopRecorder = [](std::function<void()> completion) {
            if (completion) completion();
        };
        env.uploaderStopped = [] { return false; };
        env.startUploadTimer = [] {};
        env.stopUploadTimer = [] {};
        env.uploadSessionNow = [](const SessionPtr&) {};
        // The environment has to be in place before the start below, which relies on it.
        manager.setEnvironment(std::move(env));
        manager.startOrResumeSessionForceNewSession(true);
        ASSERT_TRUE(manager.currentSession());
    }

    // Shows `root` in the key window (its appearance runs now, with the window already key, as a
    // host's screen change finds it).
    void show(const std::shared_ptr<platform::ViewController>& root) {
        window_->makeKeyWindow();
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
        // Forces the layout now, so the layout hooks have run by the time show() returns.
        window_->layoutIfNeeded();
    }

public:
    // Every event of the current session, in the order it arrived.
    static std::vector<AbstractEventPtr> recorded() {
        std::vector<AbstractEventPtr> out;
        auto session = SessionManager::sharedManager().currentSession();
        // Without a session the result is empty rather than a failure, so a test expecting no
        // events should also know that a session exists.
        if (!session) return out;
        // The batches in eventMessages() are read before the single eventMessage(); swapping the
        // two loops would break the arrival order.
        for (const auto& batch : session->eventMessages())
            for (const auto& event : batch->eventsSet()) out.push_back(event);
        if (auto batch = session->eventMessage())
            for (const auto& event : batch->eventsSet()) out.push_back(event);
        return out;
    }

    static std::vector<AbstractEventPtr> recorded(EventType type) {
        std::vector<AbstractEventPtr> out;
        for (const auto& event : recorded())
            if (event->eventType() == type) out.push_back(event);
        return out;
    }

    // Events of the right EventType but another C++ class are dropped, so a check on the result's
    // size also checks the class.
    template <class E>
    static std::vector<std::shared_ptr<E>> recordedAs(EventType type) {
        std::vector<std::shared_ptr<E>> out;
        for (const auto& event : recorded(type))
            if (auto typed = std::dynamic_pointer_cast<E>(event)) out.push_back(typed);
        return out;
    }

    // The gesture events (taps, presses, swipes, pinches).
    static std::vector<std::shared_ptr<TapEvent>> gestures() {
        // Selection goes by C++ class and not by EventType, so the different gesture kinds come
        // back in one list.
        std::vector<std::shared_ptr<TapEvent>> out;
        for (const auto& event : recorded())
            if (auto tap = std::dynamic_pointer_cast<TapEvent>(event)) out.push_back(tap);
        return out;
    }

protected:
    // The cast is exact here: whole milliseconds around 1.7e12 lie far below 2^53, up to which a
    // double holds every integer.
    std::int64_t nowMs() const { return static_cast<std::int64_t>(clock_->wallMilliseconds()); }

    std::shared_ptr<platform::ManualClock> clock_;
    std::shared_ptr<ConfigurationModel> configuration_;
    std::shared_ptr<platform::Window> window_;
};

// "A\vB\vC" from {"A", "B", "C"}.
inline std::string path(std::initializer_list<const char*> items) {
    std::string out;
    for (const char* item : items) {
        // The separator goes in once there is text before it, so one item gives no separator and
        // an empty list gives an empty string.
        if (!out.empty()) out += '\v';
        out += item;
    }
    return out;
}

}  // namespace tovik::capturetest
