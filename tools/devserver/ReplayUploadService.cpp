#include "devserver/ReplayUploadService.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <system_error>

#include <httplib.h>

#include "devserver/ConfigService.h"
#include "platform/foundation/JSONSerialization.h"

namespace tovik::devserver {

namespace fs = std::filesystem;

namespace {

// The order matters: the first absent field in this list is the one named in the refusal.
const char* const kQueryFields[] = {"session_id", "site_id", "start_ts", "end_ts", "height", "width", "fps"};
const char* const kNumericFields[] = {"start_ts", "end_ts", "height", "width", "fps"};

double nowMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Skips one leading minus and then needs at least one digit: "-12" passes, while "", "-", "+5" and
// "1.5" fail.
bool isDecimalInteger(const std::string& text) {
    std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    return i < text.size() && std::all_of(text.begin() + static_cast<long>(i), text.end(),
                                          [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// An MPEG-4 file opens with a box whose type is "ftyp".
bool looksLikeMp4(const std::string& content) { return content.size() >= 12 && content.compare(4, 4, "ftyp") == 0; }

// A name safe to store under the records folder.
std::string storableName(const std::string& name) {
    std::string out;
    for (char c : name) {
        // Path separators and spaces fall outside this set, so "a/b c.mp4" becomes "a_b_c.mp4" and
        // stays a single path component.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        out += plain ? c : '_';
    }
    // Dots survive the replacement above, so a name such as ".." would still mean a folder; it
    // gets the fallback name instead.
    if (out.empty() || out.find_first_not_of('.') == std::string::npos) out = "upload.mp4";
    return out;
}

}  // namespace

// When a header is repeated, the first one in the list wins.
std::string ReceivedReplay::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (::strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return {};
}

std::string ReceivedReplay::field(const std::string& key) const {
    const auto found = queryFields.find(key);
    return found == queryFields.end() ? std::string() : found->second;
}

nlohmann::json ReceivedReplay::toJson() const {
    nlohmann::json headerList = nlohmann::json::array();
    for (const auto& [key, value] : headers) {
        // Header names compare without case, since a client may spell them in any way. Only the
        // JSON is redacted; the headers vector keeps the real token.
        const bool secret = ::strcasecmp(key.c_str(), "x-authorized-token") == 0;
        headerList.push_back(nlohmann::json::array({key, secret ? std::string("<redacted>") : value}));
    }
    // The MP4 bytes are represented by their size alone, which keeps each record line short.
    return {{"sequence", sequence},
            {"timeMs", timeMs},
            {"status", status},
            {"error", error},
            {"query", query},
            {"fields", queryFields},
            {"headers", headerList},
            {"parts", partCount},
            {"partName", partName},
            {"partContentType", partContentType},
            {"partFileName", partFileName},
            {"size", content.size()},
            {"storedFile", storedFile.filename().string()}};
}

ReplayUploadService::ReplayUploadService(fs::path recordDir) : recordDir_(std::move(recordDir)) {}

void ReplayUploadService::setRecordDirectory(fs::path recordDir) {
    std::lock_guard lock(mutex_);
    recordDir_ = std::move(recordDir);
}

// A pair set here takes precedence over the configuration document for the requests that follow.
void ReplayUploadService::setExpectedCredentials(std::string identity, std::string token) {
    std::lock_guard lock(mutex_);
    expected_ = std::make_pair(std::move(identity), std::move(token));
}

void ReplayUploadService::registerRoutes(DevServer& server, httplib::Server& http) {
    // Also under a longer path ("/api/v1/upload"): a configuration may name any address of the host.
    http.Post(R"((/api)?/v1/upload)", [this, &server](const httplib::Request& request, httplib::Response& response) {
        ReceivedReplay replay;
        replay.timeMs = nowMs();
        const auto q = request.target.find('?');
        if (q != std::string::npos) replay.query = request.target.substr(q + 1);
        for (const auto& [key, value] : request.params) replay.queryFields.emplace(key, value);
        for (const auto& [key, value] : request.headers) {
            if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
            replay.headers.emplace_back(key, value);
        }
        replay.partCount = request.files.size();
        if (!request.files.empty()) {
            const auto& part = request.files.begin()->second;
            replay.partName = part.name;
            replay.partContentType = part.content_type;
            replay.partFileName = part.filename;
            replay.content = part.content;
        }

        std::optional<std::pair<std::string, std::string>> expected;
        {
            std::lock_guard lock(mutex_);
            expected = expected_;
        }
        if (!expected) {
            const auto document =
                platform::JSONSerialization::JSONObjectWithData(server.config().configDocument()).value_or(nullptr);
            if (document.is_object() && document.contains("appid") && document.contains("token") &&
                document["appid"].is_string() && document["token"].is_string())
                expected = std::make_pair(document["appid"].get<std::string>(), document["token"].get<std::string>());
        }
        const std::string identity = replay.header("x-authorized-identity");
        const std::string token = replay.header("x-authorized-token");
        auto refuse = [&](int status, std::string why) {
            replay.status = status;
            replay.error = std::move(why);
        };

        if (identity.empty() || token.empty() || (expected && (identity != expected->first || token != expected->second))) {
            refuse(401, "x-authorized-identity and x-authorized-token must carry the site's appid and token");
        } else if (!request.is_multipart_form_data()) {
            refuse(415, "Content-Type must be multipart/form-data with a boundary");
        } else if (replay.partCount != 1 || replay.partName != kPartName || replay.partContentType != kPartType ||
                   replay.partFileName.empty()) {
            refuse(400, "the body must hold one file part \"data\" of type video/mp4 with a file name");
        } else if (!looksLikeMp4(replay.content)) {
            refuse(400, "the part is not an MPEG-4 file");
        } else {
            for (const char* key : kQueryFields) {
                if (replay.field(key).empty()) {
                    refuse(400, std::string("query field ") + key + " is missing");
                    break;
                }
            }
            if (replay.error.empty()) {
                for (const char* key : kNumericFields) {
                    if (!isDecimalInteger(replay.field(key))) {
                        refuse(400, std::string("query field ") + key + " is not a decimal integer");
                        break;
                    }
                }
            }
            if (replay.error.empty()) replay.status = 200;
        }
        store(replay);
        response.status = replay.status;
        if (replay.accepted()) {
            response.set_content(nlohmann::json({{"status", "ok"}, {"id", replay.sequence}}).dump(), "application/json");
        } else {
            response.set_content(replay.error + "\n", "text/plain");
        }
    });
}

// Works on the caller's record, filling in sequence and storedFile. The lock is held through the
// file writes, so the lines in uploads.jsonl follow the same order as the sequence numbers.
void ReplayUploadService::store(ReceivedReplay& replay) {
    std::lock_guard lock(mutex_);
    replay.sequence = nextSequence_++;
    if (!recordDir_.empty()) {
        std::error_code ec;
        const fs::path folder = recordDir_ / "replays";
        fs::create_directories(folder, ec);
        if (replay.accepted()) {
            // The sequence prefix keeps uploads with equal file names apart, for example
            // "1-clip.mp4" and "2-clip.mp4". The path is set before toJson() runs so that the
            // record line includes it.
            replay.storedFile = folder / (std::to_string(replay.sequence) + "-" + storableName(replay.partFileName));
            std::ofstream out(replay.storedFile, std::ios::binary | std::ios::trunc);
            out.write(replay.content.data(), static_cast<std::streamsize>(replay.content.size()));
        }
        std::ofstream lines(folder / "uploads.jsonl", std::ios::app);
        // Header and query text may hold bytes that are not UTF-8, on which a default dump()
        // throws; the replace handler substitutes them instead.
        lines << replay.toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
    uploads_.push_back(replay);
}

nlohmann::json ReplayUploadService::status() const {
    std::lock_guard lock(mutex_);
    std::size_t accepted = 0, bytes = 0;
    for (const auto& upload : uploads_) {
        if (!upload.accepted()) continue;
        ++accepted;
        bytes += upload.content.size();
    }
    return {{"uploads", accepted}, {"rejected", uploads_.size() - accepted}, {"bytes", bytes}};
}

std::vector<ReceivedReplay> ReplayUploadService::uploads() const {
    std::lock_guard lock(mutex_);
    return uploads_;
}

std::vector<ReceivedReplay> ReplayUploadService::acceptedUploads() const {
    std::lock_guard lock(mutex_);
    std::vector<ReceivedReplay> out;
    for (const auto& upload : uploads_)
        if (upload.accepted()) out.push_back(upload);
    return out;
}

// The lock is taken inside acceptedUploads(), so calling this with mutex_ already held would
// deadlock.
std::size_t ReplayUploadService::acceptedCount() const { return acceptedUploads().size(); }

// The sequence counter is left running, so later uploads do not reuse the numbers or file names of
// earlier ones. Files on disk stay.
void ReplayUploadService::clear() {
    std::lock_guard lock(mutex_);
    uploads_.clear();
}

}  // namespace tovik::devserver
