#include "devserver/EventCollectionService.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <httplib.h>

#include "core/JWTSigner.h"
#include "platform/foundation/JSONSerialization.h"

namespace tovik::devserver {

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    // Sizes are compared first because std::equal reads as many characters from b as a has; the
    // unsigned char casts keep bytes above 127 valid for tolower.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string headerOf(const std::vector<std::pair<std::string, std::string>>& headers, const std::string& name,
                     bool* present = nullptr) {
    // The first matching header wins. The present flag tells a missing header from an empty one,
    // which handle() needs to choose between 411 and 400.
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) {
            if (present) *present = true;
            return value;
        }
    }
    if (present) *present = false;
    return {};
}

// Lower case, without spaces: "application/octet-stream; charset=UTF-8" and the canonical form compare
// equal.
std::string normalizedMediaType(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::optional<std::size_t> parseLength(const std::string& text) {
    std::size_t value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // The whole text must be digits in range: "12" gives 12, while "", "-1", "12a" and a number
    // too large for size_t give nullopt.
    if (text.empty() || result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

double nowMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

nlohmann::json messageJson(const wire::Message& message) {
    nlohmann::json packets = nlohmann::json::array();
    for (const auto& packet : message.packet()) {
        // Data that does not parse as JSON appears as null, so a refused message can still be
        // logged. Payload values may be raw bytes, which JSON strings cannot hold, hence the
        // base64url text.
        nlohmann::json data = platform::JSONSerialization::JSONObjectWithData(packet.data()).value_or(nullptr);
        nlohmann::json payload = nlohmann::json::object();
        for (const auto& [key, value] : packet.payload()) payload[key] = JWTSigner::base64UrlEncode(value);
        packets.push_back({{"vid", packet.vid()},
                           {"ts", packet.ts()},
                           {"status", packet.status()},
                           {"size", packet.size()},
                           {"dataBytes", packet.data().size()},
                           {"data", data},
                           {"payload", payload}});
    }
    const auto& context = message.context();
    return {{"cid", message.cid()},
            {"uid", message.uid()},
            {"sid", message.sid()},
            {"domain", message.domain()},
            {"hasContext", message.has_context()},
            {"context",
             {{"ln", context.ln()}, {"lv", context.lv()}, {"ip", context.ip()}, {"ref", context.ref()}, {"ua", context.ua()}}},
            {"packet", packets}};
}

}  // namespace

std::string ReceivedEventBatch::header(const std::string& name) const { return headerOf(headers, name); }

// The body itself is left out: the line carries its size and the name of the file store() wrote.
// Claims and message are null when verification or parsing failed or was not reached.
nlohmann::json ReceivedEventBatch::toJson(bool redactAuthorization) const {
    nlohmann::json headerList = nlohmann::json::array();
    for (const auto& [key, value] : headers) {
        const bool secret = redactAuthorization && equalsIgnoringCase(key, "Authorization");
        headerList.push_back(nlohmann::json::array({key, secret ? std::string("<redacted>") : value}));
    }
    nlohmann::json line = {{"sequence", sequence},
                           {"timeMs", timeMs},
                           {"status", status},
                           {"error", error},
                           {"duplicateEvents", duplicateEvents},
                           {"headers", headerList},
                           {"bodySize", body.size()},
                           {"bodyFile", bodyFile.filename().string()},
                           {"tokenVerified", tokenClaims.has_value()},
                           {"tokenClaims", tokenClaims ? *tokenClaims : nlohmann::json(nullptr)},
                           {"message", message ? messageJson(*message) : nlohmann::json(nullptr)}};
    return line;
}

EventCollectionService::EventCollectionService(std::string accessToken, std::filesystem::path recordDir)
    : accessToken_(std::move(accessToken)), recordDir_(std::move(recordDir)) {}

void EventCollectionService::setAccessToken(std::string accessToken) {
    std::lock_guard lock(mutex_);
    accessToken_ = std::move(accessToken);
}

void EventCollectionService::setRefusal(RefusalRule rule) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(rule);
}

void EventCollectionService::setRecordDirectory(std::filesystem::path recordDir) {
    std::lock_guard lock(mutex_);
    recordDir_ = std::move(recordDir);
}

void EventCollectionService::registerRoutes(DevServer&, httplib::Server& http) {
    http.Post(kPath, [this](const httplib::Request& request, httplib::Response& response) {
        std::vector<std::pair<std::string, std::string>> headers(request.headers.begin(), request.headers.end());
        const ReceivedEventBatch batch = handle(headers, request.body, nowMs());
        response.status = batch.status;
        if (!batch.accepted()) response.set_content(batch.error + "\n", "text/plain");
    });
}

ReceivedEventBatch EventCollectionService::handle(const std::vector<std::pair<std::string, std::string>>& headers,
                                                  std::string body, double timeMs) {
    ReceivedEventBatch batch;
    batch.timeMs = timeMs;
    batch.headers = headers;
    batch.body = std::move(body);

    std::string accessToken;
    RefusalRule refusal;
    {
        std::lock_guard lock(mutex_);
        accessToken = accessToken_;
        refusal = refusal_;
    }
    auto refuse = [&](int status, std::string why) {
        batch.status = status;
        batch.error = std::move(why);
    };

    bool hasLength = false;
    const std::string lengthText = headerOf(headers, "Content-Length", &hasLength);
    const auto length = parseLength(lengthText);
    const std::string token = headerOf(headers, "Authorization");

    if (normalizedMediaType(headerOf(headers, "Content-Type")) != kContentType) {
        refuse(415, "Content-Type must be application/octet-stream;charset=utf-8");
    } else if (!hasLength) {
        refuse(411, "Content-Length is required");
    } else if (!length || *length != batch.body.size()) {
        refuse(400, "Content-Length does not match the body");
    } else if (batch.body.size() > kMaxBodyBytes) {
        refuse(413, "body too large");
    } else if (!(batch.tokenClaims = JWTSigner::verify(token, accessToken))) {
        refuse(401, "Authorization is not a token signed with the access token");
    } else {
        wire::Message message;
        if (!message.ParseFromString(batch.body)) {
            refuse(400, "body is not a Message");
        } else {
            std::string packetError;
            for (const auto& packet : message.packet()) {
                if (packet.size() < 0 || static_cast<std::size_t>(packet.size()) != packet.data().size()) {
                    packetError = "packet size is not the length of its data";
                    break;
                }
                auto events = platform::JSONSerialization::JSONObjectWithData(packet.data()).value_or(nullptr);
                if (!events.is_array()) {
                    packetError = "packet data is not a JSON array (or is nested too deeply)";
                    break;
                }
                for (auto& event : events) batch.events.push_back(std::move(event));
            }
            batch.message = std::move(message);
            if (!packetError.empty()) {
                refuse(400, packetError);
            } else if (const int status = refusal ? refusal(batch) : 0; status != 0) {
                refuse(status, "batch refused by the refusal rule");
            } else {
                batch.status = 202;
            }
        }
    }
    store(batch);
    return batch;
}

void EventCollectionService::store(ReceivedEventBatch& batch) {
    std::lock_guard lock(mutex_);
    batch.sequence = nextSequence_++;
    if (batch.accepted()) {
        // A batch is the same batch when its session, time and data are (event JSON alone is not
        // enough: times inside a batch are relative to it, so two batches may hold equal events).
        std::string key = batch.message->sid();
        // Session "s1" with one packet of time 5 and data "[1]" gives s1, 5 and [1] joined by the
        // 0x1f separator. Without a separator, session "a1" at time 2 and session "a" at time 12
        // would both start with "a12".
        for (const auto& packet : batch.message->packet()) key += '\x1f' + std::to_string(packet.ts()) + '\x1f' + packet.data();
        // insert() reports false for a key seen before. The batch stays accepted and its events
        // still count in eventCount(); only the duplicate counters tell the difference.
        if (!acceptedBatchKeys_.insert(std::move(key)).second) {
            batch.duplicateEvents = batch.events.size();
            duplicateEvents_ += batch.duplicateEvents;
            ++duplicateBatches_;
        }
    }
    if (!recordDir_.empty()) {
        std::error_code ec;
        const auto folder = recordDir_ / "events";
        std::filesystem::create_directories(folder, ec);
        char name[32];
        // Sequence 12 gives "body-000012.bin". The width pads and does not cut, and even a
        // 20-digit number fits the 32-byte buffer.
        std::snprintf(name, sizeof name, "body-%06llu.bin", static_cast<unsigned long long>(batch.sequence));
        batch.bodyFile = folder / name;
        {
            std::ofstream out(batch.bodyFile, std::ios::binary | std::ios::trunc);
            out.write(batch.body.data(), static_cast<std::streamsize>(batch.body.size()));
        }
        std::ofstream lines(folder / "batches.jsonl", std::ios::app);
        // Header values may hold invalid UTF-8, on which dump() throws by default; the replace
        // handler writes a substitute character instead. The token is redacted in the file only,
        // and the stored batch keeps it.
        lines << batch.toJson(true).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
    batches_.push_back(batch);
}

nlohmann::json EventCollectionService::status() const {
    std::lock_guard lock(mutex_);
    std::size_t accepted = 0, events = 0;
    std::set<std::string> sessions;
    for (const auto& batch : batches_) {
        if (!batch.accepted()) continue;
        ++accepted;
        events += batch.events.size();
        sessions.insert(batch.message->sid());
    }
    // Example: five stored batches with three accepted report 3 batches and 2 rejected. Repeated
    // batches count among the accepted, but a session counts once.
    return {{"batches", accepted},
            {"rejected", batches_.size() - accepted},
            {"events", events},
            {"sessions", sessions.size()},
            {"duplicateBatches", duplicateBatches_},
            {"duplicateEvents", duplicateEvents_}};
}

std::vector<ReceivedEventBatch> EventCollectionService::batches() const {
    std::lock_guard lock(mutex_);
    return batches_;
}

std::vector<ReceivedEventBatch> EventCollectionService::acceptedBatches() const {
    std::lock_guard lock(mutex_);
    std::vector<ReceivedEventBatch> out;
    for (const auto& batch : batches_) {
        if (batch.accepted()) out.push_back(batch);
    }
    return out;
}

std::size_t EventCollectionService::acceptedCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(batches_.begin(), batches_.end(), [](const auto& b) { return b.accepted(); }));
}

std::size_t EventCollectionService::rejectedCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(batches_.begin(), batches_.end(), [](const auto& b) { return !b.accepted(); }));
}

std::set<std::string> EventCollectionService::sessionIds() const {
    std::lock_guard lock(mutex_);
    std::set<std::string> out;
    for (const auto& batch : batches_) {
        if (batch.accepted()) out.insert(batch.message->sid());
    }
    return out;
}

std::vector<nlohmann::json> EventCollectionService::eventsOfSession(const std::string& sessionId) const {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const auto& batch : batches_) {
        if (!batch.accepted() || batch.message->sid() != sessionId) continue;
        for (const auto& event : batch.events) out.push_back(event);
    }
    return out;
}

std::map<std::int64_t, std::size_t> EventCollectionService::eventCountsByType() const {
    std::lock_guard lock(mutex_);
    std::map<std::int64_t, std::size_t> out;
    for (const auto& batch : batches_) {
        if (!batch.accepted()) continue;
        for (const auto& event : batch.events) {
            // An event counts under the integer at d.et: {"d":{"et":4}} goes under 4, while
            // {"d":{"et":"4"}} or an event that is not an object goes under -1.
            std::int64_t type = -1;
            if (event.is_object()) {
                const auto d = event.find("d");
                if (d != event.end() && d->is_object()) {
                    const auto et = d->find("et");
                    if (et != d->end() && et->is_number_integer()) type = et->get<std::int64_t>();
                }
            }
            ++out[type];
        }
    }
    return out;
}

std::size_t EventCollectionService::eventCount() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& batch : batches_) {
        // A batch of 3 events sent twice gives 6 here and 3 in duplicateEventCount(), so the
        // difference is the number of events without repeats.
        if (batch.accepted()) count += batch.events.size();
    }
    return count;
}

std::size_t EventCollectionService::duplicateEventCount() const {
    std::lock_guard lock(mutex_);
    return duplicateEvents_;
}

std::size_t EventCollectionService::duplicateBatchCount() const {
    std::lock_guard lock(mutex_);
    return duplicateBatches_;
}

void EventCollectionService::clear() {
    std::lock_guard lock(mutex_);
    // nextSequence_ is not reset, so later body files get new names and do not overwrite earlier
    // ones. Forgetting the keys makes a batch sent again count as new.
    batches_.clear();
    acceptedBatchKeys_.clear();
    duplicateBatches_ = 0;
    duplicateEvents_ = 0;
}

}  // namespace tovik::devserver
