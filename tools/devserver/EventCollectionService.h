#pragma once
// The event collection service: POST kPath with the wire encoding of one Message.
//
// Checks, in order: "Content-Type" is "application/octet-stream;charset=utf-8" (415 otherwise),
// "Content-Length" is present (411) and equals the body's length (400), the "Authorization" header is
// an HS256 token that verifies with the access token (401), the body decodes as a Message (400), and
// every packet's size is the length of its data and its data is a JSON array (400). A batch that
// passes is answered 202.
//
// Every request that reaches the route is recorded: in memory (batches()) and, with a record folder,
// as a JSON line appended to "<recordDir>/events/batches.jsonl" (with the request's headers, the
// Authorization value redacted) while its raw body is kept as received in "body-<n>.bin" beside it.
// Faults (500, delay, dropped connection) are the DevServer's: setFault(kPath, ...). A refusal rule
// (setRefusal) refuses chosen batches for good, as a collector refuses one batch it will never take
// (a 400 for its content, a 413 for its size), while it takes every other.
//
// Duplicates: the wire message has no idempotency key, so a batch the client gave up on (its request
// timed out while the service still took it) arrives again. An accepted batch equal to one accepted before (same session, packet times and data) is a duplicate;
// its events are counted per batch in its record ("duplicateEvents"), in total in duplicateEventCount()
// and duplicateBatchCount(), and in the status ("duplicateBatches", "duplicateEvents").
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/DevServer.h"
#include "proto/Message.pb.h"

namespace tovik::devserver {

struct ReceivedEventBatch {
    std::uint64_t sequence = 0;  // 1, 2, ... in order of arrival
    double timeMs = 0;           // wall time of arrival
    int status = 0;              // what the service answered
    std::string error;           // why it refused (empty on 202)
    std::size_t duplicateEvents = 0;  // its events, when the same batch was accepted before
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;                 // the raw body as received
    std::filesystem::path bodyFile;   // empty without a record folder
    std::optional<nlohmann::json> tokenClaims;  // set when the token verified
    std::optional<wire::Message> message;       // set when the body decoded
    // The events of the message's packets, in order (each packet's data parsed).
    nlohmann::json events = nlohmann::json::array();

    bool accepted() const { return status == 202; }
    std::string header(const std::string& name) const;  // case-insensitive; "" when absent
    // The record line. `redactAuthorization` replaces the token by "<redacted>".
    nlohmann::json toJson(bool redactAuthorization = true) const;
};

class EventCollectionService : public DevService {
public:
    static constexpr const char* kPath = "/v1/events";
    static constexpr const char* kContentType = "application/octet-stream;charset=utf-8";
    // Bodies above this are refused with 413 before they are decoded.
    static constexpr std::size_t kMaxBodyBytes = 64u * 1024u * 1024u;

    // `accessToken`: the key the tokens must verify with. `recordDir`: empty keeps records in memory.
    explicit EventCollectionService(std::string accessToken, std::filesystem::path recordDir = {});

    std::string name() const override { return "events"; }
    void registerRoutes(DevServer& server, httplib::Server& http) override;
    nlohmann::json status() const override;

    void setAccessToken(std::string accessToken);
    // Asked about every batch that passed the checks: a status (400, 413, ...) refuses it with that
    // status, 0 accepts it. An empty rule accepts every batch.
    using RefusalRule = std::function<int(const ReceivedEventBatch& batch)>;
    void setRefusal(RefusalRule rule);
    // Where the records go from now on (empty: memory only).
    void setRecordDirectory(std::filesystem::path recordDir);

    // Thread-safe snapshots.
    std::vector<ReceivedEventBatch> batches() const;           // every request, accepted or not
    std::vector<ReceivedEventBatch> acceptedBatches() const;
    std::size_t acceptedCount() const;
    std::size_t rejectedCount() const;
    // Over the accepted batches: session ids, events of one session in arrival order, event counts by
    // their "et" code.
    std::set<std::string> sessionIds() const;
    std::vector<nlohmann::json> eventsOfSession(const std::string& sessionId) const;
    std::map<std::int64_t, std::size_t> eventCountsByType() const;
    std::size_t eventCount() const;
    // Accepted batches that had been accepted before, and their events (see above).
    std::size_t duplicateBatchCount() const;
    std::size_t duplicateEventCount() const;
    void clear();

    // The answer and record of one request (the route's body; public for tests of the checks).
    ReceivedEventBatch handle(const std::vector<std::pair<std::string, std::string>>& headers, std::string body,
                              double timeMs);

private:
    void store(ReceivedEventBatch& batch);

    mutable std::mutex mutex_;
    std::string accessToken_;
    RefusalRule refusal_;
    std::filesystem::path recordDir_;
    std::uint64_t nextSequence_ = 1;
    std::vector<ReceivedEventBatch> batches_;
    std::set<std::string> acceptedBatchKeys_;  // session id + each packet's time and data
    std::size_t duplicateBatches_ = 0;
    std::size_t duplicateEvents_ = 0;
};

}  // namespace tovik::devserver
