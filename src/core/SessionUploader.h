#pragma once
// Sends the recorded events to the library's event collection service.
//
// A repeating timer on the main run loop walks the queued sessions; every session that holds events
// gets its current batch closed and each pending batch posted as one wire Message (protocol buffers)
// with an HS256 token in "Authorization". HTTP 202 marks a batch uploaded and the next pass removes it
// from its session. The request is accepted only from a server whose leaf certificate is the pinned
// certificate of a recorded collection address and whose chain the system trusts.
//
// Batch marks: a batch is claimed for posting in one atomic step (its `uploading` flag, and the set of
// batches this process is posting), so two passes never post the same batch at the same time. A
// request that fails (transport error, any status but 202) releases the claim, so the next tick sends
// the batch again; a batch carrying an `uploading` mark that no request of this process holds (left
// by an earlier run in the archive) is pending again.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "core/EventMessage.h"
#include "core/Session.h"
#include "platform/net/ServerTrust.h"
#include "proto/Message.pb.h"

namespace tovik {

class ConfigurationModel;

namespace platform {
class Timer;
}

class SessionUploader {
public:
    // What the uploader reads from the rest of the library. The default wiring reads the facade, the
    // configuration manager and the session manager; tests may replace any member (an empty member
    // keeps its default).
    struct Environment {
        std::function<bool()> facadeInitialized;
        std::function<std::optional<std::string>()> siteId;
        std::function<std::optional<std::string>()> authToken;
        std::function<std::string()> sdkVersion;
        std::function<std::shared_ptr<ConfigurationModel>()> currentConfiguration;
        std::function<std::vector<SessionPtr>()> queuedSessions;
        std::function<void(const SessionPtr&)> removeFromQueue;
        std::function<SessionPtr()> currentSession;
        // Runs `work` and then `completion` on a new background queue.
        std::function<void(std::function<void()> work, std::function<void()> completion)> uploadEventPacket;
    };

    static SessionUploader& sharedUploader();

    // Starts the repeating event upload timer on the main run loop when capture may start
    // (`canStartUBA`); an interval of 0 s or less from the configuration is raised to 1 s.
    void initializeEventUploadTimer();
    void stopEventUploadInterval();
    // True while no upload timer is held.
    bool stopped() const;
    // The tick (main thread).
    void eventUploadIntervalAction();

    // Uploads the session's batches now (through the main queue, then a background queue).
    void uploadSessionNow(const SessionPtr& session);
    void uploadCurrentSessionNow();
    // The road of the batches (background queue; never the main thread).
    void uploadEventData(const SessionPtr& session);

    // The wire message of one batch; without a packet when the events cannot be written as JSON.
    wire::Message protobufMessageWithSession(const SessionPtr& session, const EventMessagePtr& eventMessage);
    // The signed token of the event road ("" when it cannot be made). Never logged.
    std::string jsonWebToken();
    // Claims {"iss": siteId, "iat": now - 12,000 s, truncated} signed with `authToken`.
    static std::string jsonWebTokenFor(const std::string& siteId, const std::string& authToken, double nowMilliseconds);
    // The current configuration exists, is valid and its base configuration is enabled.
    bool canUploadData();

    // The trust decision of the event road's requests (the HTTP client's network thread).
    bool evaluateServerTrust(const platform::ServerTrustChallenge& challenge) const;
    // The address with its last path component removed twice ("https://h.com/a/b" -> "https://h.com/").
    static std::string pinningBaseAddress(const std::string& url);

    // Every collection address a request was sent to in this process.
    std::set<std::string> urlStrings() const;
    // Requests started and not yet ended.
    std::size_t requestsInFlight() const { return requestsInFlight_.load(); }
    // Requests started in this process.
    std::size_t requestsStarted() const { return requestsStarted_.load(); }

    void setEnvironment(Environment environment);
    // Back to a fresh process: default wiring, no timer, no addresses. For tests.
    void resetForTesting();

    static constexpr const char* kContentType = "application/octet-stream;charset=utf-8";
    static constexpr std::int64_t kIssuedAtOffsetSeconds = 12000;
    static constexpr double kMinimumUploadIntervalSeconds = 1.0;

    SessionUploader(const SessionUploader&) = delete;
    SessionUploader& operator=(const SessionUploader&) = delete;

private:
    SessionUploader();
    ~SessionUploader() = default;

    Environment environment() const;
    // Claims a batch for posting; false when it is uploaded or already being posted here.
    bool claim(const EventMessagePtr& batch);
    // Ends a claim: `delivered` marks the batch uploaded, otherwise it is pending again.
    void release(const EventMessagePtr& batch, bool delivered);
    void post(const SessionPtr& session, const EventMessagePtr& batch,
              const std::shared_ptr<ConfigurationModel>& configuration);

    mutable std::mutex timerMutex_;
    std::shared_ptr<platform::Timer> sessionUploadTimer_;

    mutable std::mutex urlMutex_;
    std::set<std::string> urlStrings_;

    std::mutex claimMutex_;
    std::unordered_set<const EventMessage*> inFlight_;
    std::atomic<std::size_t> requestsInFlight_{0};
    std::atomic<std::size_t> requestsStarted_{0};

    mutable std::mutex environmentMutex_;
    Environment environment_;
};

}  // namespace tovik
