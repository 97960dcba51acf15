/*
 * Carries feedback forms down and answers up over HTTPS. Both directions follow one path: check
 * the credentials, check the address, build a request with its own trust check, send it, and judge
 * the reply on that request's queue. A request that fails a check ends at once through its
 * completion. The process-wide instance shares just the latest fetched instance and the event
 * tracker, both guarded by one mutex. An accepted submission records its event before the caller
 * hears of it.
 */
#include "feedback/FeedbackAPIManager.h"

#include "TovikSDK/Tovik.h"

#include <strings.h>

#include <utility>
#include <vector>

#include "core/CertificatePinningHelper.h"
#include "core/DateUtilities.h"
#include "core/EventManager.h"
#include "core/SDKConfigManager.h"
#include "core/events/CustomEvent.h"
#include "feedback/FeedbackFormId.h"
#include "feedback/FeedbackPayloadCodec.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/JSONSerialization.h"
#include "platform/logging/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/net/PercentEncoding.h"

namespace tovik {

namespace {

auto logger() { return platform::Log::logger(); }

// Each request gets its own serial queue for its completion, as each of its URL sessions would.
std::shared_ptr<platform::DispatchQueue> completionQueue() {
    return platform::DispatchQueue::serial("tovik.feedback.session");
}

}  // namespace

FeedbackAPIManager& FeedbackAPIManager::sharedManager() {
    // Completions capture this object by plain pointer, so it has to outlive any request still
    // running at exit.
    static FeedbackAPIManager* manager = new FeedbackAPIManager();  // never destroyed
    return *manager;
}

std::shared_ptr<FeedbackInstancesConfigurationModel> FeedbackAPIManager::currentInstance() const {
    std::lock_guard lock(mutex_);
    return currentInstance_;
}

void FeedbackAPIManager::setEventTracker(EventTracker tracker) {
    // The same mutex guards the tracker and the current instance; track reads the tracker from
    // completion queues.
    std::lock_guard lock(mutex_);
    tracker_ = std::move(tracker);
}

bool FeedbackAPIManager::credentialsPresent() {
    auto& config = SDKConfigManager::sharedInstance();
    const auto siteId = config.siteId();
    const auto token = config.authToken();
    // An identifier or token that is present but empty counts as missing.
    return siteId && !siteId->empty() && token && !token->empty();
}

// ---- fetch ---------------------------------------------------------------------------------------

void FeedbackAPIManager::fetchFeedback(const std::shared_ptr<FeedbackInstancesConfigurationModel>& instance,
                                       FetchCompletion completion) {
    // Holds the completion by reference, so it is usable just until the completion is moved into
    // the send handler below. Early exits go through it.
    auto finish = [&completion](std::shared_ptr<FeedbackDataModel> form) {
        if (completion) completion(std::move(form));
    };
    if (!credentialsPresent()) return finish(nullptr);
    if (!instance) return finish(nullptr);
    {
        std::lock_guard lock(mutex_);
        // Recorded before the address is checked, so currentInstance changes even when the fetch
        // is then refused.
        currentInstance_ = instance;
    }
    const auto address = fetchAddress(*instance);
    if (!address) {
        logger()->error("Feedback form not fetched: the instance has no form address or form identifier");
        return finish(nullptr);
    }
    // Dereferencing is allowed here because fetchAddress returned a value, which it does just when
    // datauri is present and not empty.
    const std::string dataUri = *instance->datauri;
    if (!isSecureAddress(dataUri)) {
        logger()->error("Feedback form not fetched: {} is not an https address",
                        platform::HttpClient::redactedAddress(dataUri));
        return finish(nullptr);
    }

    platform::HttpRequest request;
    request.method = "GET";
    request.url = *address;
    request.setValue(kFetchContentType, "Content-Type");
    // Captures its own copy of the address without the query, since the handshake happens after
    // this method has returned and the instance may have changed by then.
    request.serverTrustEvaluator = [dataUri](const platform::ServerTrustChallenge& challenge) {
        return acceptsServerTrust(dataUri, challenge);
    };
    platform::HttpClient::shared().send(
        std::move(request),
        [completion = std::move(completion)](const platform::HttpResponse& response,
                                             const std::optional<platform::NetError>& error) {
            std::shared_ptr<FeedbackDataModel> form;
            // The form stays null on each path but the mapped one. A transport error is logged; a
            // status other than 200 or a body that does not decode gives null without a log line
            // here.
            if (error) {
                logger()->error("error: {}", error->localizedDescription());
            } else if (response.isHTTPResponse() && response.statusCode == 200) {
                if (auto text = FeedbackPayloadCodec::decodeFormDocument(response.body)) {
                    // A form that does not map is answered with none and no log line of its own.
                    ModelMapper::QuietScope quiet;
                    form = FeedbackDataModel::initWithString(*text);
                }
            }
            // Called outside the branches, so success and failure both reach the caller exactly
            // once.
            if (completion) completion(std::move(form));
        },
        completionQueue());
}

// ---- submit --------------------------------------------------------------------------------------

void FeedbackAPIManager::submitFeedback(const std::string& body, const std::string& feedbackId,
                                        const std::shared_ptr<FeedbackInstancesConfigurationModel>& instance,
                                        SubmitCompletion completion) {
    auto finish = [&completion](bool accepted) {
        if (completion) completion(accepted);
    };
    if (!credentialsPresent()) return finish(false);
    // The answer address is separate from the form address, so an instance whose form could be
    // fetched may still be refused here.
    if (!instance || !instance->posturi || instance->posturi->empty()) {
        logger()->error("Feedback not submitted: the instance has no answer address");
        return finish(false);
    }
    const std::string postUri = *instance->posturi;
    if (!isSecureAddress(postUri)) {
        logger()->error("Feedback not submitted: {} is not an https address",
                        platform::HttpClient::redactedAddress(postUri));
        return finish(false);
    }

    platform::HttpRequest request;
    request.method = "POST";
    request.url = postUri;
    // The body is encoded first because Content-Length below must count the encoded bytes, not the
    // characters of the JSON text.
    request.body = FeedbackPayloadCodec::encodeSubmission(body);
    request.setValue(kSubmitContentType, "Content-Type");
    request.setValue(std::to_string(request.body.size()), "Content-Length");
    request.serverTrustEvaluator = [postUri](const platform::ServerTrustChallenge& challenge) {
        return acceptsServerTrust(postUri, challenge);
    };
    // Converted before sending, so the handler carries a plain number and does not need the
    // caller's string.
    const std::int32_t formId = FeedbackFormId::intValue(feedbackId);
    platform::HttpClient::shared().send(
        std::move(request),
        [this, formId, completion = std::move(completion)](const platform::HttpResponse& response,
                                                           const std::optional<platform::NetError>& error) {
            bool accepted = false;
            if (error) {
                logger()->error("error: {}", error->localizedDescription());
            } else if (!response.isHTTPResponse()) {
                // no answer to judge
            } else if (response.statusCode == 200) {
                // A 200 reply with a body no longer than the rotation count is not an acceptance:
                // no event is recorded and the caller gets false.
                if (response.body.size() > FeedbackPayloadCodec::kRotationCount) {
                    nlohmann::json properties = {
                        {"formid", formId}, {"name", kSubmittedEventName}, {"et", "submitted"}};
                    // An answer that is not JSON becomes null here, which fails the object test
                    // below and leaves the submission accepted.
                    const auto answer = platform::JSONSerialization::JSONObjectWithData(response.body).value_or(nullptr);
                    // An answer without "respondentId" is still an accepted submission; its event has
                    // no "respid".
                    if (answer.is_object() && answer.contains("respondentId")) properties["respid"] = answer["respondentId"];
                    // Recorded before the completion runs, so the event exists by the time the
                    // caller reacts.
                    track(kSubmittedEventName, properties);
                    accepted = true;
                }
            } else {
                // A status other than 200 is logged with the server's body; accepted is still
                // false from its initial value.
                logger()->error("Error submitting Feedback : {}", response.body);
            }
            if (completion) completion(accepted);
        },
        completionQueue());
}

void FeedbackAPIManager::track(const std::string& name, const nlohmann::json& properties) {
    // The tracker is copied and the lock released before it is called, so a tracker may itself
    // call setEventTracker without deadlock.
    EventTracker tracker;
    {
        std::lock_guard lock(mutex_);
        tracker = tracker_;
    }
    if (tracker) return tracker(name, properties);
    Tovik::mainInstance().track(name, properties);
}

// ---- addresses and trust -------------------------------------------------------------------------

std::string FeedbackAPIManager::percentEncodedQueryValue(std::string_view value) {
    // Encoding keeps characters such as "&" or "=" in the identifier from starting a new query
    // parameter.
    return platform::percentEncoded(value, platform::PercentEncodingSet::unreserved());
}

std::optional<std::string> FeedbackAPIManager::fetchAddress(const FeedbackInstancesConfigurationModel& instance) {
    // The two values are checked differently: an empty datauri is refused, while mid just has to
    // be present.
    if (!instance.datauri || instance.datauri->empty() || !instance.mid) return std::nullopt;
    // A mid of "7 b&c" gives a query of "?fid=7%20b%26c&type=fb". The question mark is appended as
    // it stands, so datauri is expected to carry no query of its own.
    return *instance.datauri + "?fid=" + percentEncodedQueryValue(*instance.mid) + "&type=fb";
}

bool FeedbackAPIManager::isSecureAddress(const std::string& address) {
    static constexpr std::string_view kScheme = "https://";
    // The scheme is compared without regard to case. The length must exceed its 8 characters,
    // which rules out a bare scheme and makes the read of the next character below valid.
    if (address.size() <= kScheme.size() || ::strncasecmp(address.c_str(), kScheme.data(), kScheme.size()) != 0)
        return false;
    const char next = address[kScheme.size()];
    // A slash, question mark or number sign directly after the scheme means that the host is
    // empty.
    return next != '/' && next != '?' && next != '#';
}

std::string FeedbackAPIManager::pinningAddress(const std::string& address) {
    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string::npos) return address;
    // The search starts 3 characters on, past "://", so the scheme's own slashes are not taken for
    // the start of the path. With no path, query or fragment the result is npos and the whole
    // address becomes the origin.
    const auto pathStart = address.find_first_of("/?#", schemeEnd + 3);
    const std::string origin = address.substr(0, pathStart);
    std::string path = pathStart == std::string::npos ? std::string() : address.substr(pathStart);
    // Cutting at the query or fragment keeps slashes inside them from being counted as path
    // components.
    path = path.substr(0, path.find_first_of("?#"));

    std::vector<std::string> segments;
    // Empty pieces are skipped, so "/a//b/" yields "a" and "b", and a trailing slash does not use
    // up a removal.
    for (std::size_t from = 0; from < path.size();) {
        const auto slash = path.find('/', from);
        const auto end = slash == std::string::npos ? path.size() : slash;
        if (end > from) segments.push_back(path.substr(from, end - from));
        from = end + 1;
    }
    // The path "/a/b/c" loses two components and ends as "/a/", while "/a/submit-feedback" loses
    // one and also ends as "/a/". The text is looked for in the whole address, query included.
    const int removals = address.find("submit-feedback") != std::string::npos ? 1 : 2;
    for (int i = 0; i < removals; ++i) {
        // Removing a component from the root climbs above it, as the platform's addresses do.
        if (segments.empty() || segments.back() == "..")
            segments.emplace_back("..");
        else
            segments.pop_back();
    }
    // The result ends in a slash whatever is left of the path. An origin alone becomes the origin
    // followed by "/../../". This exact text is the key for the certificate lookup.
    std::string out = origin + "/";
    for (const auto& segment : segments) out += segment + "/";
    return out;
}

bool FeedbackAPIManager::acceptsServerTrust(const std::string& address,
                                            const platform::ServerTrustChallenge& challenge) {
    // System trust is required as well as the pin. An empty leaf is refused here, so it cannot
    // equal an empty pinned value.
    if (!challenge.systemTrusted || challenge.leafCertificate.empty()) return false;
    const auto pinned = CertificatePinningHelper::certificateDataForUrl(pinningAddress(address));
    // An address with no pinned certificate is refused rather than left to system trust alone.
    return pinned && *pinned == challenge.leafCertificate;
}

}  // namespace tovik
