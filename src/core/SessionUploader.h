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
//
// A failing collector. Two kinds of failure are told apart by the answer:
// - an outage (no answer, a 5xx, 408 or 429) backs off the uploader as a whole: after a failed post no
//   request starts for one upload interval, then for twice as long after each further failure, at
//   most kMaximumRetryWaitSeconds (on the platform clock, measured from the start of the failed try);
//   while the collector fails, one request at a time tries it, and that single try goes to the due
//   batches in turn (the one that has waited longest since its last try, or since the uploader first
//   saw it), whichever session they belong to. So the request rate of an outage falls with the backoff
//   however many batches pile up meanwhile (each tick still closes one per session). The first
//   accepted post ends the backoff: the doubling starts from the interval again and the batches that
//   waited are posted in queue order.
// - a refusal of one batch (any other 4xx: the collector answers, but not to that batch) backs off
//   that batch alone, with a doubling wait of its own on the same steps; every other batch goes on at
//   its usual pace, and the uploader's backoff is neither started nor ended by it.
// At most kMaximumRequestsInFlight event requests are out at once; a batch that finds no free slot
// stays pending, and the end of a request posts the batches that waited for one. No failure drops a
// batch: every batch is tried again until it is accepted (only the cap on undelivered batches,
// SessionQueue::limitUndeliveredBatches, drops the oldest ones).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/EventMessage.h"
#include "core/Session.h"
#include "platform/net/HttpRequest.h"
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
    // The most batches that were being posted at once in this process (each is one request).
    std::size_t mostRequestsInFlight() const { return mostRequestsInFlight_.load(); }
    // Failed tries in a row since the collector last accepted a batch (0 while it answers). Refusals
    // of single batches are not counted here.
    int consecutiveFailures() const;
    // Refusals in a row of this batch (0 for a batch the collector has not refused).
    int refusalsOfBatch(const EventMessagePtr& batch) const;
    // An answer that refuses the one batch it carried, rather than showing a collector that fails:
    // a 4xx other than 408 and 429.
    static bool isRefusalOfTheBatch(int statusCode);
    // Whole-request timeout of an event request, seconds (the HTTP client's default unless set).
    void setRequestTimeout(double seconds) { requestTimeoutSeconds_.store(seconds); }

    void setEnvironment(Environment environment);
    // Back to a fresh process: default wiring, no timer, no addresses. For tests.
    void resetForTesting();
    // Ends the backoff, as a new process starts without one (the session manager's simulated relaunch).
    void forgetFailuresForRelaunch();

    static constexpr const char* kContentType = "application/octet-stream;charset=utf-8";
    static constexpr std::int64_t kIssuedAtOffsetSeconds = 12000;
    static constexpr double kMinimumUploadIntervalSeconds = 1.0;
    static constexpr std::size_t kMaximumRequestsInFlight = 4;
    static constexpr double kMaximumRetryWaitSeconds = 60.0;
    static constexpr double kDefaultRequestTimeoutSeconds = 60.0;

    SessionUploader(const SessionUploader&) = delete;
    SessionUploader& operator=(const SessionUploader&) = delete;

private:
    SessionUploader();
    ~SessionUploader() = default;

    Environment environment() const;
    // The configuration when every gate of the road is open (initialized, both credentials, a
    // configuration that lets data be uploaded); null otherwise.
    std::shared_ptr<ConfigurationModel> roadConfiguration();
    // Posts the session's pending batches that are due, in queue order, while slots are free.
    void postPendingBatches(const SessionPtr& session, const std::shared_ptr<ConfigurationModel>& configuration);
    // After a request ended: the batches that found no free slot get one now.
    void postBatchesWaitingForASlot();

    enum class Claim { Claimed, NotNow, NoSlot };
    // Claims a batch for posting: NotNow when it is uploaded, already being posted here, waiting after
    // a refusal of its own, or the backoff of a failing collector allows no request now (or gives the
    // single try to another batch); NoSlot when kMaximumRequestsInFlight requests are out.
    Claim claim(const EventMessagePtr& batch, double now);
    enum class Outcome { Delivered, Refused, Failed, NotTried };
    // Ends a claim. Delivered marks the batch uploaded and ends the backoff; Refused makes the batch
    // wait on its own; Failed grows the uploader's backoff; NotTried (no request was made) only makes
    // the batch pending again. The try started at `triedAt`, `interval` is the upload interval.
    void release(const EventMessagePtr& batch, Outcome outcome, double triedAt, double interval);
    // The wait after the `failures`-th failure in a row: the interval, doubled after each further
    // one, at most a minute (never less than the interval).
    static double retryWait(int failures, double interval);
    void post(const SessionPtr& session, const EventMessagePtr& batch,
              const std::shared_ptr<ConfigurationModel>& configuration);

    mutable std::mutex timerMutex_;
    std::shared_ptr<platform::Timer> sessionUploadTimer_;

    mutable std::mutex urlMutex_;
    std::set<std::string> urlStrings_;

    // Guards inFlight_ and the backoff (and the batches' uploading marks as the uploader sets them).
    mutable std::mutex claimMutex_;
    std::unordered_set<const EventMessage*> inFlight_;
    struct Backoff {
        int failures = 0;           // failed tries in a row (0: the collector answers)
        double notBefore = 0;       // platform uptime before which no request starts
        double interval = 0;        // the upload interval when it last failed
        double lastFailedTry = 0;   // start of the try that set notBefore
    };
    Backoff backoff_;
    // What the uploader keeps of each pending batch it has walked: its place in the turn of an outage
    // and its own wait after refusals. Dropped when the batch is delivered or freed, or when no pass
    // has walked it for two ticks.
    struct BatchRecord {
        std::weak_ptr<EventMessage> batch;
        std::uint64_t turn = 0;      // lower: longer since its last try (or since it was first seen)
        std::uint64_t seenInPass = 0;
        int refusals = 0;            // refusals in a row
        double notBefore = 0;        // no try of this batch before this uptime (after a refusal)
        double interval = 0;         // the upload interval when it was last refused
    };
    // The batch records (claimMutex_ held).
    BatchRecord& recordOf(const EventMessagePtr& batch);
    void forgetRecord(const EventMessage* batch);
    bool waitingAfterRefusal(const BatchRecord& record, double now) const;
    // During an outage: whether `batch` has the single try, i.e. no other due batch walked in this or
    // the previous pass has waited longer (claimMutex_ held; prunes records of freed or stale batches).
    bool hasTheTurn(const EventMessage* batch, double now);
    std::unordered_map<const EventMessage*, BatchRecord> records_;
    std::map<std::uint64_t, const EventMessage*> turns_;  // turn -> batch, in turn order
    std::uint64_t nextTurn_ = 1;
    std::uint64_t pass_ = 0;  // ticks that walked the sessions
    std::atomic<bool> slotWanted_{false};
    std::atomic<std::size_t> requestsInFlight_{0};
    std::atomic<std::size_t> requestsStarted_{0};
    std::atomic<std::size_t> mostRequestsInFlight_{0};
    std::atomic<double> requestTimeoutSeconds_{kDefaultRequestTimeoutSeconds};

    mutable std::mutex environmentMutex_;
    Environment environment_;
    // ---- video upload and left-over scan (defined in SessionUploader+Video.cpp) ------------------
    //
    // uploadFileAtPath posts one recording of Documents/Tovik/<sessionId>/ as a multipart form (one
    // part "data", "video/mp4", streamed from the file) to the configuration's replayUploadUri, over
    // a session manager pinned to the service's certificate, and reports each step as a recording
    // status ("rs"). HTTP 200 with a JSON (or empty) body deletes the file and runs the left-over
    // scan, which offers every file of the other session folders. Other answers keep the file; an
    // unreadable file is deleted. Each path is uploaded once at a time in this process (the set of
    // paths in flight, under its own lock); the scan skips files the recorder or the stitcher hold
    // (VideoFiles::holdFile) and never follows a link. Deletes act only on safe paths of the home
    // folder (VideoFiles::isSafeLibraryPath).
public:
    // What the video road reads besides Environment (tests may replace any member).
    struct VideoEnvironment {
        std::function<void(const nlohmann::json& properties)> sendSessionInternalProperties;
        std::function<bool()> lowPowerModeEnabled;
        std::function<bool(const ConfigurationModel& configuration)> canUploadSessionsInCurrentNetwork;
    };
    // The values a recording's URL gives: name without ".mp4", the folder's name, and start and end
    // when the name splits at "_" into exactly two parts.
    struct VideoFileFacts {
        std::string fileName;
        std::string sessionId;
        std::optional<std::string> start;
        std::optional<std::string> end;
    };

    void uploadFileAtPath(const std::optional<std::filesystem::path>& fileUrl);
    // Removes the file or folder with its contents; an unsafe path is logged and left alone.
    void deleteDirectoryAtPath(const std::filesystem::path& path);
    void checkDirectoryForMissingUploads();
    void uploadMissingFiles(const std::vector<std::string>& entries);
    std::filesystem::path tovikHomeDirectory();
    // "session_id", "site_id", "start_ts", "end_ts", "height", "width", "fps", in this order; empty
    // without a session id or an appid. Width and height are the file's own (`videoSize`, width then
    // height), else the main screen's bounds.
    std::vector<std::pair<std::string, std::string>> requestParametersForSessionId(
        const std::string& sessionId, const std::string& videoStartTime, const std::string& endTime,
        std::optional<std::pair<double, double>> videoSize = std::nullopt);
    // "x-authorized-identity" (appid) and "x-authorized-token" (token).
    std::vector<std::pair<std::string, std::string>> requestHeaders();
    platform::HttpRequest urlRequestForURL(const std::string& address, const std::filesystem::path& fileUrl,
                                           const std::string& fileName);

    static VideoFileFacts videoFileFacts(const std::filesystem::path& fileUrl);
    // The part's file name: ".mp4" appended unless present, every "_tmp" removed.
    static std::string multipartFileName(const std::string& parsedFileName);
    // The upload address: "?" unless already last, then "key=value&" per parameter, each key and value
    // percent-encoded on its own.
    static std::string videoUploadAddress(const std::string& replayUploadUri,
                                          const std::vector<std::pair<std::string, std::string>>& parameters);

    bool isVideoUploadInFlight(const std::filesystem::path& fileUrl) const;
    std::size_t videoUploadsInFlight() const;
    std::size_t videoUploadsStarted() const { return videoUploadsStarted_.load(); }
    void setVideoEnvironment(VideoEnvironment environment);

private:
    VideoEnvironment videoEnvironment() const;
    void sendRecordingStatus(const std::string& status, const std::optional<std::string>& reason = std::nullopt);
    // Claims `fileUrl` for one upload; false when it is already being uploaded.
    bool claimVideoUpload(const std::filesystem::path& fileUrl);
    void releaseVideoUpload(const std::filesystem::path& fileUrl);

    mutable std::mutex videoInFlightMutex_;
    std::set<std::string> videoInFlight_;
    std::atomic<std::size_t> videoUploadsStarted_{0};
    mutable std::mutex videoEnvironmentMutex_;
    VideoEnvironment videoEnvironment_;
    // ---- end of video upload and left-over scan --------------------------------------------------
};

}  // namespace tovik
