#pragma once
// The feedback form transport: downloads a form's document and posts the user's answers to it.
//
//   fetch:  GET "<datauri>?fid=<mid>&type=fb" with "Content-Type: application/octet-stream;charset=utf-8";
//           success is status 200 with a body longer than the rotation count, unscrambled and mapped
//           into a FeedbackDataModel (FeedbackPayloadCodec).
//   submit: POST to the answered instance's "posturi", body the scrambled answers JSON, headers
//           "Content-Type: application/json" and "Content-Length"; success is status 200 with a body
//           longer than the rotation count, which also records "Feedback Submitted".
//
// Nothing is sent without a site identifier and an access token, or to an address that is not https.
// Each request checks, during its own TLS handshake, that the server's leaf certificate is the one
// pinned for its own address and that the system trusts the chain; a refused server gets no byte.
//
// Threads: call from any thread (the form calls from the main thread). A completion runs exactly once:
// at once on the calling thread when the request is not sent, otherwise on a serial queue of the
// request's own (never the main queue).
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/config/FeedbackInstancesConfigurationModel.h"
#include "feedback/FeedbackDataModel.h"
#include "platform/net/ServerTrust.h"

namespace tovik {

class FeedbackAPIManager {
public:
    using FetchCompletion = std::function<void(std::shared_ptr<FeedbackDataModel> form)>;
    using SubmitCompletion = std::function<void(bool accepted)>;
    // Records a custom event (name, properties).
    using EventTracker = std::function<void(const std::string& name, const nlohmann::json& properties)>;

    static constexpr const char* kFetchContentType = "application/octet-stream;charset=utf-8";
    static constexpr const char* kSubmitContentType = "application/json";
    static constexpr const char* kSubmittedEventName = "Feedback Submitted";

    // Process-wide; created on first use, never destroyed.
    static FeedbackAPIManager& sharedManager();

    // Downloads the form of `instance`. The completion gets the form, or none for every failure.
    void fetchFeedback(const std::shared_ptr<FeedbackInstancesConfigurationModel>& instance,
                       FetchCompletion completion);

    // Posts `body` (the answers as JSON text) to the `posturi` of `instance`, the instance whose form
    // the user answered. `feedbackId` is the form id text the app passed (for the event only). The
    // completion gets YES when the service accepted the answers.
    void submitFeedback(const std::string& body, const std::string& feedbackId,
                        const std::shared_ptr<FeedbackInstancesConfigurationModel>& instance,
                        SubmitCompletion completion);

    // The instance of the latest fetch (informational: submissions never read it).
    std::shared_ptr<FeedbackInstancesConfigurationModel> currentInstance() const;

    // Replaces how "Feedback Submitted" is recorded (tests); null restores the default, a custom
    // event through the event door.
    void setEventTracker(EventTracker tracker);

    // ---- the rules, for tests ---------------------------------------------------------------------
    // "<datauri>?fid=<mid>&type=fb" with `mid` percent-encoded; none without datauri or mid.
    static std::optional<std::string> fetchAddress(const FeedbackInstancesConfigurationModel& instance);
    // Every byte outside the unreserved characters (letters, digits, "-", ".", "_", "~") as "%XX".
    static std::string percentEncodedQueryValue(std::string_view value);
    // The address whose pinned certificate guards `address`: its last path component removed once
    // when it contains "submit-feedback", otherwise twice (query and fragment dropped).
    static std::string pinningAddress(const std::string& address);
    // The handshake decision for a request to `address`: the system trusts the chain and the leaf is
    // byte for byte the certificate pinned for pinningAddress(address).
    static bool acceptsServerTrust(const std::string& address, const platform::ServerTrustChallenge& challenge);
    // Whether `address` may be used at all (an absolute "https://" address with a host).
    static bool isSecureAddress(const std::string& address);

    FeedbackAPIManager(const FeedbackAPIManager&) = delete;
    FeedbackAPIManager& operator=(const FeedbackAPIManager&) = delete;

private:
    FeedbackAPIManager() = default;
    ~FeedbackAPIManager() = default;

    static bool credentialsPresent();
    void track(const std::string& name, const nlohmann::json& properties);

    mutable std::mutex mutex_;
    std::shared_ptr<FeedbackInstancesConfigurationModel> currentInstance_;
    EventTracker tracker_;
};

}  // namespace tovik
