#pragma once
// The feedback form service:
//   GET  kFormPath?fid=<form id>&type=fb -> the form document of that id, scrambled as the library
//        reads it (URL-safe Base64 rotated by FeedbackPayloadCodec::kRotationCount); 404 for an
//        unknown id, 400 without "fid" or with a "type" other than "fb".
//   POST kSubmitPath                     -> unscrambles the answers (standard Base64, rotated) and
//        records them; answers 200 with {"respondentId": "<n>"}. 415 when "Content-Type" is not
//        "application/json", 400 when the body does not unscramble into a JSON object.
//   GET  kStaticPath/<name>              -> a file the forms show (their logos): set in memory
//        (setStaticFile) or "<formsDir>/static/<name>"; 404 otherwise.
//
// Form documents come from files, "<formsDir>/<form id>.json" (ids made of letters, digits, "-",
// "_" and "." only, never ".."), or are set in memory (setForm), which wins over a file.
//
// Switches: the status of either route, a raw body to answer the fetch with instead of the document
// (unscrambled or not), the body of the submission answer. The DevServer's faults (delay, dropped
// connection, bare status) apply too: setFault(kFormPath / kSubmitPath, ...).
//
// Each submission is kept in memory (submissions()) and, with a record folder, appended as a JSON
// line to "<recordDir>/feedback/submissions.jsonl".
#include <atomic>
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

struct ReceivedFeedbackSubmission {
    std::uint64_t sequence = 0;  // 1, 2, ... in order of arrival
    double timeMs = 0;
    int status = 0;         // what the service answered
    std::string error;      // why it refused (empty when accepted)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;                       // as received (scrambled)
    std::optional<std::string> answerText;  // the unscrambled JSON text
    std::optional<nlohmann::json> answers;  // parsed
    std::string respondentId;               // given in the answer (accepted only)

    bool accepted() const { return status == 200 && error.empty(); }
    std::string header(const std::string& name) const;  // case-insensitive; "" when absent
    nlohmann::json toJson() const;
};

class FeedbackService : public DevService {
public:
    static constexpr const char* kFormPath = "/feedback/form";
    static constexpr const char* kSubmitPath = "/submit-feedback";
    static constexpr const char* kStaticPath = "/static";

    explicit FeedbackService(std::filesystem::path formsDir = {}, std::filesystem::path recordDir = {});

    std::string name() const override { return "feedback"; }
    void registerRoutes(DevServer& server, httplib::Server& http) override;
    nlohmann::json status() const override;

    void setFormsDirectory(std::filesystem::path formsDir);
    void setRecordDirectory(std::filesystem::path recordDir);
    // The document answered for `formId` (its JSON text, sent scrambled).
    void setForm(const std::string& formId, std::string documentText);
    void removeForm(const std::string& formId);
    void setStaticFile(const std::string& name, std::string bytes);
    std::optional<std::string> staticFile(const std::string& name) const;

    // Switches. Status 0 = the route's own answer.
    void setFormStatus(int status);
    // Answer every fetch with exactly these bytes (no scrambling); none to go back to the documents.
    void setFormRawBody(std::optional<std::string> body);
    void setSubmitStatus(int status);
    // The answer to a submission instead of {"respondentId": ...} (sent with the status in force).
    void setSubmitAnswerBody(std::optional<std::string> body);

    std::vector<ReceivedFeedbackSubmission> submissions() const;
    std::vector<ReceivedFeedbackSubmission> acceptedSubmissions() const;
    std::size_t formRequestCount() const { return formRequests_.load(); }
    void clear();

    // The route bodies (public for tests of the checks).
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
    };
    Answer handleFormRequest(const std::string& formId, const std::string& type);
    Answer handleSubmission(const std::vector<std::pair<std::string, std::string>>& headers, std::string body,
                            double timeMs);

    // Whether a form id may name a file of the forms folder.
    static bool isSafeFormId(const std::string& formId);

private:
    std::optional<std::string> documentFor(const std::string& formId) const;
    void store(const ReceivedFeedbackSubmission& submission);

    mutable std::mutex mutex_;
    std::filesystem::path formsDir_;
    std::filesystem::path recordDir_;
    std::map<std::string, std::string> forms_;
    std::map<std::string, std::string> staticFiles_;
    int formStatus_ = 0;
    std::optional<std::string> formRawBody_;
    int submitStatus_ = 0;
    std::optional<std::string> submitAnswerBody_;
    std::uint64_t nextSequence_ = 1;
    std::vector<ReceivedFeedbackSubmission> submissions_;
    std::atomic<std::size_t> formRequests_{0};
};

}  // namespace tovik::devserver
