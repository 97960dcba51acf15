#pragma once
// The replay upload service: POST kPath?session_id=..&site_id=..&start_ts=..&end_ts=..&height=..
// &width=..&fps=.. with a multipart/form-data body holding one file part "data" of type "video/mp4".
//
// Checks, in order: "x-authorized-identity" and "x-authorized-token" are present and, when expected
// values are known (set here, or the appid and token of the configuration service's document), equal
// to them (401); the body is multipart/form-data (415); it holds exactly one part, a file part named
// "data" of type "video/mp4" with a file name (400); the part is an MPEG-4 file (an "ftyp" box first,
// 400); every query field is present, and the times and sizes are decimal integers (400). An upload
// that passes is answered 200 with {"status": "ok", "id": <sequence>}.
//
// Every request that reaches the route is recorded: in memory (uploads()) and, with a record folder,
// as a JSON line appended to "<recordDir>/replays/uploads.jsonl" (headers with the token redacted),
// while an accepted MP4 is stored as "<recordDir>/replays/<sequence>-<file name>".
// Faults are the DevServer's: setFault(kPath, ...) with a status (500, 201, ...), a status with a
// body that is not JSON, a delay, or a dropped connection.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/DevServer.h"

namespace tovik::devserver {

struct ReceivedReplay {
    std::uint64_t sequence = 0;  // 1, 2, ... in order of arrival
    double timeMs = 0;
    int status = 0;
    std::string error;  // why it was refused (empty on 200)
    std::string query;  // the raw query text
    std::map<std::string, std::string> queryFields;  // decoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t partCount = 0;
    std::string partName;
    std::string partContentType;
    std::string partFileName;
    std::string content;            // the MP4 bytes as received
    std::filesystem::path storedFile;  // empty without a record folder or when refused

    bool accepted() const { return status == 200; }
    std::string header(const std::string& name) const;  // case-insensitive; "" when absent
    std::string field(const std::string& key) const;    // "" when absent
    nlohmann::json toJson() const;                      // the record line (token redacted)
};

class ReplayUploadService : public DevService {
public:
    static constexpr const char* kPath = "/v1/upload";
    static constexpr const char* kPartName = "data";
    static constexpr const char* kPartType = "video/mp4";

    explicit ReplayUploadService(std::filesystem::path recordDir = {});

    std::string name() const override { return "replay"; }
    void registerRoutes(DevServer& server, httplib::Server& http) override;
    nlohmann::json status() const override;

    void setRecordDirectory(std::filesystem::path recordDir);
    // The header values an upload must carry; unset: the configuration document's appid and token.
    void setExpectedCredentials(std::string identity, std::string token);

    std::vector<ReceivedReplay> uploads() const;  // every request, accepted or not
    std::vector<ReceivedReplay> acceptedUploads() const;
    std::size_t acceptedCount() const;
    void clear();

private:
    void store(ReceivedReplay& replay);

    mutable std::mutex mutex_;
    std::filesystem::path recordDir_;
    std::optional<std::pair<std::string, std::string>> expected_;
    std::uint64_t nextSequence_ = 1;
    std::vector<ReceivedReplay> uploads_;
};

}  // namespace tovik::devserver
