/*
 * Serves feedback forms over HTTP and takes in the answers to them, with switches that can force a
 * chosen reply. The routes translate between httplib and two handlers that build an Answer and
 * need no running server. A form request passes the switches, then the parameter check, then
 * documentFor, which looks in memory before the forms folder; the text is encoded last. A
 * submission is checked, numbered, answered and stored. One mutex guards the shared state except
 * the atomic request counter; it is not recursive, so a method must release it before calling
 * another that locks.
 */
#include "devserver/FeedbackService.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

#include <httplib.h>

#include "feedback/FeedbackPayloadCodec.h"
#include "platform/foundation/JSONSerialization.h"

namespace tovik::devserver {

namespace fs = std::filesystem;

namespace {

// The casts to unsigned char matter: std::tolower is undefined for a negative char, which a header
// byte above 127 can be.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The first match wins when a header is repeated. An absent header and one with an empty value
// look the same to the caller.
std::string headerOf(const std::vector<std::pair<std::string, std::string>>& headers, const std::string& name) {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name)) return value;
    return {};
}

// The media type without parameters, in lower case: "application/json; charset=utf-8" is JSON.
std::string mediaType(const std::string& value) {
    std::string out;
    // Without a ";" find returns npos and substr takes the whole value, so both forms of the
    // header go through the same loop.
    for (char c : value.substr(0, value.find(';'))) {
        if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string ReceivedFeedbackSubmission::header(const std::string& name) const { return headerOf(headers, name); }

nlohmann::json ReceivedFeedbackSubmission::toJson() const {
    nlohmann::json h = nlohmann::json::object();
    // A name repeated with the same spelling keeps its last value here, while header() returns the
    // first one.
    for (const auto& [key, value] : headers) h[key] = value;
    // The record holds the size of the body but not the body itself, and "answers" is null when
    // the checks failed before the parsed object was set.
    return {{"sequence", sequence},
            {"timeMs", timeMs},
            {"status", status},
            {"error", error},
            {"headers", h},
            {"bodyBytes", body.size()},
            {"answers", answers ? *answers : nlohmann::json()},
            {"respondentId", respondentId}};
}

FeedbackService::FeedbackService(fs::path formsDir, fs::path recordDir)
    : formsDir_(std::move(formsDir)), recordDir_(std::move(recordDir)) {}

void FeedbackService::registerRoutes(DevServer&, httplib::Server& http) {
    http.Get(kFormPath, [this](const httplib::Request& request, httplib::Response& response) {
        const auto answer = handleFormRequest(request.has_param("fid") ? request.get_param_value("fid") : std::string(),
                                              request.get_param_value("type"));
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType);
    });
    // The pattern has no "/", so a request can't name a subfolder. It does let ".." through, which
    // staticFile refuses before it looks on disk.
    http.Get(std::string(kStaticPath) + "/([A-Za-z0-9._-]+)", [this](const httplib::Request& request, httplib::Response& response) {
        auto bytes = staticFile(request.matches[1]);
        if (!bytes) {
            response.status = 404;
            return;
        }
        response.status = 200;
        // The type is fixed whatever the name's extension, so files of another kind are also
        // labelled as PNG.
        response.set_content(*bytes, "image/png");
    });
    http.Post(kSubmitPath, [this](const httplib::Request& request, httplib::Response& response) {
        std::vector<std::pair<std::string, std::string>> headers;
        for (const auto& [key, value] : request.headers) {
            // httplib adds these four entries itself. They are left out so that the record shows
            // what the client sent.
            if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
            headers.emplace_back(key, value);
        }
        const auto answer = handleSubmission(headers, request.body, nowMs());
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType);
    });
}

nlohmann::json FeedbackService::status() const {
    std::lock_guard lock(mutex_);
    std::size_t accepted = 0;
    for (const auto& s : submissions_) accepted += s.accepted() ? 1 : 0;
    // "forms" counts the documents set in memory, not the files in the forms folder.
    return {{"formRequests", formRequests_.load()},
            {"submissions", submissions_.size()},
            {"acceptedSubmissions", accepted},
            {"forms", forms_.size()}};
}

bool FeedbackService::isSafeFormId(const std::string& formId) {
    // The ".." test is needed because single dots are allowed below: "form.v2" passes, "a..b" does
    // not.
    if (formId.empty() || formId.size() > 200 || formId.find("..") != std::string::npos) return false;
    return std::all_of(formId.begin(), formId.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

void FeedbackService::setStaticFile(const std::string& name, std::string bytes) {
    std::lock_guard lock(mutex_);
    staticFiles_[name] = std::move(bytes);
}

// Memory is searched before the name is checked, so setStaticFile may use names that the disk
// lookup would refuse. The folder is copied under the lock and the file is read after it is
// released, so slow disk access doesn't hold up other requests.
std::optional<std::string> FeedbackService::staticFile(const std::string& name) const {
    fs::path folder;
    {
        std::lock_guard lock(mutex_);
        if (auto it = staticFiles_.find(name); it != staticFiles_.end()) return it->second;
        folder = formsDir_;
    }
    if (folder.empty() || !isSafeFormId(name)) return std::nullopt;
    const fs::path file = folder / "static" / name;
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link counts as not regular and is not
    // served. With the error code, a missing file gives no result instead of an exception.
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Works like staticFile, with ".json" added to the id: "survey-1" is read from "survey-1.json"
// unless setForm has supplied that id.
std::optional<std::string> FeedbackService::documentFor(const std::string& formId) const {
    fs::path folder;
    {
        std::lock_guard lock(mutex_);
        if (auto it = forms_.find(formId); it != forms_.end()) return it->second;
        folder = formsDir_;
    }
    if (folder.empty() || !isSafeFormId(formId)) return std::nullopt;
    const fs::path file = folder / (formId + ".json");
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each call is counted, refused ones included. The switches are copied together under the lock, so
// one request sees a consistent pair even if a test changes them meanwhile.
FeedbackService::Answer FeedbackService::handleFormRequest(const std::string& formId, const std::string& type) {
    formRequests_.fetch_add(1);
    int status;
    std::optional<std::string> raw;
    {
        std::lock_guard lock(mutex_);
        status = formStatus_;
        raw = formRawBody_;
    }
    Answer answer;
    // 0 and 200 both mean the normal path. Any other status wins over a raw body that is set at
    // the same time.
    if (status != 0 && status != 200) {
        answer.status = status;
        answer.body = "form unavailable";
        return answer;
    }
    // This comes before the parameter check, so the raw body is answered even to a request without
    // "fid" or "type".
    if (raw) {
        answer.body = *raw;
        return answer;
    }
    if (formId.empty() || type != "fb") {
        answer.status = 400;
        answer.body = "fid and type=fb required";
        return answer;
    }
    auto document = documentFor(formId);
    if (!document) {
        answer.status = 404;
        answer.body = "no form " + formId;
        return answer;
    }
    answer.body = FeedbackPayloadCodec::encodeFormDocument(*document);
    return answer;
}

// The body's own faults are found first and outrank the status switch: a wrong Content-Type stays
// 415 even when the switch says 503. Refused submissions are numbered and stored too.
FeedbackService::Answer FeedbackService::handleSubmission(const std::vector<std::pair<std::string, std::string>>& headers,
                                                          std::string body, double timeMs) {
    ReceivedFeedbackSubmission s;
    s.timeMs = timeMs;
    s.headers = headers;
    s.body = std::move(body);

    Answer answer;
    answer.contentType = "application/json";
    if (mediaType(headerOf(headers, "Content-Type")) != "application/json") {
        s.status = 415;
        s.error = "Content-Type must be application/json";
    } else if (auto text = FeedbackPayloadCodec::decodeSubmission(s.body); !text) {
        s.status = 400;
        s.error = "the body is not a scrambled Base64 text";
    } else {
        // Kept before parsing, so the decoded text can still be inspected in memory when it turns
        // out not to be a JSON object.
        s.answerText = *text;
        // A parse failure becomes JSON null, so malformed text and valid non-objects such as "[1]"
        // end in the same 400.
        auto parsed = platform::JSONSerialization::JSONObjectWithData(*text).value_or(nullptr);
        if (!parsed.is_object()) {
            s.status = 400;
            s.error = "the answers are not a JSON object";
        } else {
            s.answers = std::move(parsed);
        }
    }

    int switched;
    std::optional<std::string> answerBody;
    {
        std::lock_guard lock(mutex_);
        s.sequence = nextSequence_++;
        switched = submitStatus_;
        answerBody = submitAnswerBody_;
    }
    if (s.error.empty()) {
        // With the switch at 0, submission 3 gets status 200 and "respondent-3". With 503 it gets
        // that status, the error "refused by switch" and no respondent id. Any switched status
        // other than 200 counts as a refusal, even 201.
        s.status = switched != 0 ? switched : 200;
        if (s.status == 200) s.respondentId = "respondent-" + std::to_string(s.sequence);
        if (s.status != 200) s.error = "refused by switch";
    }
    answer.status = s.status;
    // The replacement body is used for refused submissions as well, with whatever status was
    // settled above.
    if (answerBody) {
        answer.body = *answerBody;
    } else if (s.status == 200) {
        answer.body = nlohmann::json{{"respondentId", s.respondentId}}.dump();
    } else {
        answer.body = nlohmann::json{{"error", s.error}}.dump();
    }
    // Stored before the answer is returned, so a client that has its reply can count on the
    // submission being in submissions().
    store(s);
    return answer;
}

// The memory record comes first and does not depend on the disk: failures to create the folder or
// open the file are not reported. Writing under the lock keeps the lines of concurrent requests
// from mixing.
void FeedbackService::store(const ReceivedFeedbackSubmission& submission) {
    std::lock_guard lock(mutex_);
    submissions_.push_back(submission);
    if (recordDir_.empty()) return;
    std::error_code ec;
    const fs::path folder = recordDir_ / "feedback";
    fs::create_directories(folder, ec);
    std::ofstream out(folder / "submissions.jsonl", std::ios::app);
    // An indent of -1 keeps the record on one line. The replace handler swaps invalid UTF-8, which
    // a header may contain, for a replacement character; the default handler would throw.
    out << submission.toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void FeedbackService::setFormsDirectory(fs::path formsDir) {
    std::lock_guard lock(mutex_);
    formsDir_ = std::move(formsDir);
}

void FeedbackService::setRecordDirectory(fs::path recordDir) {
    std::lock_guard lock(mutex_);
    recordDir_ = std::move(recordDir);
}

void FeedbackService::setForm(const std::string& formId, std::string documentText) {
    std::lock_guard lock(mutex_);
    forms_[formId] = std::move(documentText);
}

// Once the memory entry is gone, a file with the same id in the forms folder is served again.
void FeedbackService::removeForm(const std::string& formId) {
    std::lock_guard lock(mutex_);
    forms_.erase(formId);
}

void FeedbackService::setFormStatus(int status) {
    std::lock_guard lock(mutex_);
    formStatus_ = status;
}

void FeedbackService::setFormRawBody(std::optional<std::string> body) {
    std::lock_guard lock(mutex_);
    formRawBody_ = std::move(body);
}

void FeedbackService::setSubmitStatus(int status) {
    std::lock_guard lock(mutex_);
    submitStatus_ = status;
}

void FeedbackService::setSubmitAnswerBody(std::optional<std::string> body) {
    std::lock_guard lock(mutex_);
    submitAnswerBody_ = std::move(body);
}

std::vector<ReceivedFeedbackSubmission> FeedbackService::submissions() const {
    std::lock_guard lock(mutex_);
    return submissions_;
}

std::vector<ReceivedFeedbackSubmission> FeedbackService::acceptedSubmissions() const {
    std::lock_guard lock(mutex_);
    std::vector<ReceivedFeedbackSubmission> out;
    for (const auto& s : submissions_)
        if (s.accepted()) out.push_back(s);
    return out;
}

// Numbering, forms, files and switches are kept: after three submissions and a clear, the next one
// is number 4.
void FeedbackService::clear() {
    std::lock_guard lock(mutex_);
    submissions_.clear();
    formRequests_.store(0);
}

}  // namespace tovik::devserver
