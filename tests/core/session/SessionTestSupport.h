/*
 * Gives each session test its own state in place of what the process shares, and puts that back
 * afterwards. SetUp installs the manual clock and a temporary container root, resets the shared
 * session manager and then hands it a set of lambdas. These capture the fixture and read its
 * fields at the moment of the call, so a test steers the manager by assigning a field and reads
 * the outcome from observed. TearDown drains the main run loop while the fixture is still alive,
 * since delayed blocks may call those lambdas.
 */
#pragma once
// A fixture for the session tests: a fresh app container, the manual clock, a configuration that
// passes every gate, and collaborators of the session manager that the test watches and drives.
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/Session.h"
#include "core/SessionManager.h"
#include "core/config/ConfigurationModel.h"
#include "recording/StorageWatchDog.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ConfigurationDocuments.h"

namespace tovik::sessiontest {

inline constexpr double kStartMs = 1'700'000'000'000.0;

// recordEvents fills behaviorConfig.enabled, so false gives a document that differs in nothing but
// having its events disabled.
inline nlohmann::json configurationDocument(bool recordEvents = true) {
    return testsupport::configurationDocumentWith(
        {{"replayConfig", {{"replayUploadConfig", "WiFi"}}}, {"behaviorConfig", {{"enabled", recordEvents}}}});
}

// What the fake collaborators saw.
struct Observed {
    // Held by the fakes that touch the property list, the immediate uploads and the stored user
    // identifier.
    std::mutex mutex;
    std::vector<nlohmann::json> internalProperties;
    int recorderStarts = 0;
    int recorderStops = 0;
    int pageViews = 0;
    int uploadTimerStarts = 0;
    int uploadTimerStops = 0;
    std::vector<SessionPtr> uploadedNow;
    std::vector<std::function<void()>> pendingStops;  // completions held back when deferStops is set
};

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The test thread acts as the main thread, so delayed blocks run when a test calls runFor
        // and the test decides how far time moves.
        platform::RunLoop::main().adoptCurrentThreadAsMain();
        clock_ = std::make_shared<platform::ManualClock>(kStartMs);
        platform::Clock::install(clock_);
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "tovik-session-XXXXXX").string();
        // mkdtemp fills in the six X in place and therefore needs a writable buffer. The folder it
        // makes is unique, so tests do not see each other's archives.
        if (char* made = ::mkdtemp(pattern.data())) root_ = made;
        savedRoot_ = platform::AppContainer::root();
        platform::AppContainer::setRoot(root_);
        configuration = ConfigurationModel::initWithDictionary(configurationDocument());
        // A fatal failure here keeps the test body from running with a null configuration;
        // TearDown still runs.
        ASSERT_TRUE(configuration);
        manager().resetForRelaunch();
        installEnvironment();
    }

    void TearDown() override {
        // Let every delayed block of this test run now, so none fires inside the next test.
        platform::RunLoop::main().runFor(120);
        // The manager is reset while the container root and the clock of the test are still in
        // place; both are put back after it.
        manager().resetForRelaunch();
        platform::AppContainer::setRoot(savedRoot_);
        platform::Clock::install(nullptr);
        std::error_code ec;
        // The error_code form reports a failure without throwing, so a leftover folder does not
        // fail the test.
        std::filesystem::remove_all(root_, ec);
    }

    SessionManager& manager() { return SessionManager::sharedManager(); }

    // Collaborators that record what they are asked and that the test can steer.
    void installEnvironment() {
        SessionManager::Environment env;
        env.currentConfiguration = [this] { return configuration; };
        env.siteId = [] { return std::optional<std::string>("site-1"); };
        env.storedUserId = [this] {
            std::lock_guard<std::mutex> lock(observed.mutex);
            return storedUserId;
        };
        env.storeUserId = [this](const std::string& userId) {
            std::lock_guard<std::mutex> lock(observed.mutex);
            storedUserId = userId;
        };
        env.isPausedForService = [this](std::uint64_t service) {
            // A service without an entry answers 999, and with no entries at all the recorder does
            // start. A test that wants a refusal enters the service with its value.
            auto it = servicePauses.find(service);
            return it == servicePauses.end() ? std::uint64_t{999} : it->second;
        };
        env.sendSessionInternalProperties = [this](const nlohmann::json& properties) {
            std::lock_guard<std::mutex> lock(observed.mutex);
            observed.internalProperties.push_back(properties);
        };
        env.addPageViewOfTopViewController = [this] { ++observed.pageViews; };
        env.applicationIsActive = [this] { return applicationActive; };
        env.appEnvironment = [this] { return appEnvironment; };
        env.recorderRecording = [this] { return recording; };
        env.startRecorder = [this] {
            ++observed.recorderStarts;
            recording = true;
        };
        env.stopRecorder = [this](std::function<void()> completion) {
            ++observed.recorderStops;
            recording = false;
            // recording is already false at this point, even when the completion is held back.
            // With deferStops set, the test runs the stored completion itself; otherwise it runs
            // inside the stop call, before the manager gets control back.
            if (deferStops) {
                observed.pendingStops.push_back(std::move(completion));
            } else if (completion) {
                completion();
            }
        };
        env.currentVideoAsset = [this] { return currentVideoAsset; };
        env.completeRecorderNow = [] {};
        env.uploaderStopped = [this] { return uploaderStopped; };
        env.startUploadTimer = [this] {
            ++observed.uploadTimerStarts;
            uploaderStopped = false;
        };
        env.stopUploadTimer = [this] {
            ++observed.uploadTimerStops;
            uploaderStopped = true;
        };
        env.uploadSessionNow = [this](const SessionPtr& session) {
            std::lock_guard<std::mutex> lock(observed.mutex);
            observed.uploadedNow.push_back(session);
        };
        manager().setEnvironment(std::move(env));
        // The watchdog runs as under an initialized facade and reads this test's configuration.
        StorageWatchDog::Environment watchDog;
        watchDog.facadeInitialized = [] { return true; };
        watchDog.currentConfiguration = [this] { return configuration; };
        manager().storageWatchDog().setEnvironment(std::move(watchDog));
    }

    void setPaused(bool paused) {
        // Writes the flag directly, without the recorder stop and the five second delay that come
        // with pause().
        platform::UserDefaults::standard().setBool("is_tovik_paused", paused);
    }
    bool pausedFlag() { return platform::UserDefaults::standard().boolForKey("is_tovik_paused"); }

    // The events of the session's current batch.
    static std::vector<AbstractEventPtr> currentEvents(const SessionPtr& session) {
        // Closed batches are not included, so after enqueueEventMessage the list begins again with
        // the new batch. A null session gives an empty list.
        return session && session->eventMessage() ? session->eventMessage()->eventsSet()
                                                  : std::vector<AbstractEventPtr>{};
    }
    std::uint64_t nowMs() const { return static_cast<std::uint64_t>(clock_->wallMilliseconds()); }
    std::filesystem::path archivePath() const { return platform::AppContainer::documents() / "session_config"; }

    std::shared_ptr<platform::ManualClock> clock_;
    std::shared_ptr<ConfigurationModel> configuration;
    Observed observed;
    std::optional<std::string> storedUserId;
    std::map<std::uint64_t, std::uint64_t> servicePauses;
    bool applicationActive = true;
    AppEnvironment appEnvironment = AppEnvironment::Development;
    bool recording = false;
    bool deferStops = false;
    bool uploaderStopped = true;
    VideoAssetPtr currentVideoAsset;

private:
    std::filesystem::path root_;
    std::filesystem::path savedRoot_;
};

}  // namespace tovik::sessiontest
