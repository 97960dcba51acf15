#pragma once
// Shared by the upload unit and integration tests: a configuration that passes every gate, and an
// uploader environment whose pieces a test sets directly.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Session.h"
#include "core/SessionUploader.h"
#include "core/config/ConfigurationModel.h"
#include "platform/dispatch/RunLoop.h"
#include "support/ConfigurationDocuments.h"

namespace tovik::uploadtest {

inline constexpr const char* kSiteId = "site-42";
inline constexpr const char* kAccessToken = "access-token-42";
inline constexpr const char* kCollectAddress = "https://collect.tovik.com/v1/events";

inline nlohmann::json configurationDocument(const std::string& eventTrackingUri = kCollectAddress,
                                            long long uploadInterval = 10) {
    return testsupport::configurationDocumentWith({{"baseConfig", {{"eventTrackingUri", eventTrackingUri}}},
                                                   {"behaviorConfig", {{"eventUploadInterval", uploadInterval}}}});
}

// Waits (real time) for work on other threads, such as a request on the HTTP client's network thread,
// pumping the main run loop without moving a manual clock. Not a timing rule: a bound on waiting.
inline bool waitFor(const std::function<bool()>& predicate, double realSeconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    for (;;) {
        platform::RunLoop::main().runFor(0);
        if (predicate()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A mapped configuration with its sampling rolled (the document records everybody).
inline std::shared_ptr<ConfigurationModel> makeConfiguration(const nlohmann::json& document = configurationDocument()) {
    auto configuration = ConfigurationModel::initWithDictionary(document);
    if (configuration) configuration->setSampling();
    return configuration;
}

// What the uploader sees, settable by the test (thread-safe).
struct FakeWorld {
    std::atomic<bool> initialized{true};
    std::mutex mutex;
    std::optional<std::string> siteId = std::string(kSiteId);
    std::optional<std::string> authToken = std::string(kAccessToken);
    std::shared_ptr<ConfigurationModel> configuration = makeConfiguration();
    std::vector<SessionPtr> queue;
    std::vector<SessionPtr> removed;
    std::atomic<int> packetsSubmitted{0};

    SessionUploader::Environment environment() {
        SessionUploader::Environment env;
        env.facadeInitialized = [this] { return initialized.load(); };
        env.siteId = [this] {
            std::lock_guard lock(mutex);
            return siteId;
        };
        env.authToken = [this] {
            std::lock_guard lock(mutex);
            return authToken;
        };
        env.sdkVersion = [] { return std::string("1.5.3"); };
        env.currentConfiguration = [this] {
            std::lock_guard lock(mutex);
            return configuration;
        };
        env.queuedSessions = [this] {
            std::lock_guard lock(mutex);
            return queue;
        };
        env.removeFromQueue = [this](const SessionPtr& session) {
            std::lock_guard lock(mutex);
            removed.push_back(session);
            std::erase(queue, session);
        };
        env.currentSession = [this]() -> SessionPtr {
            std::lock_guard lock(mutex);
            return queue.empty() ? nullptr : queue.back();
        };
        return env;
    }
};

}  // namespace tovik::uploadtest
