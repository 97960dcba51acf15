#pragma once
// A session manager of the HTTP client: a request serializer (headers set on the manager go on
// every request), a security policy applied during each handshake, a completion queue, and one
// response rule.
//
// The response rule (JSON):
//   success  <=> a status 200-299 AND a body that is empty or parses as JSON.
//                responseObject is the parsed JSON (null for an empty body).
//   failure  otherwise: a transport/TLS/trust/cancel error arrives as that error
//                (kURLErrorDomain); a status outside 200-299 as kResponseSerializationErrorDomain,
//                code URLErrorBadServerResponse, "Request failed: <reason> (<status>)"; a 2xx body
//                that is not JSON as kResponseSerializationErrorDomain, code
//                URLErrorCannotDecodeContentData. Both response-rule errors carry the status and
//                the body; `response` is the HTTP answer (statusCode 0 when there was none).
//
// A manager whose policy pins (SSLPinningMode::Certificate) refuses plain "http" addresses without
// sending anything (URLErrorSecureConnectionFailed): pinning cannot be bypassed by the scheme.
//
// Requests start at once; the completion is called exactly once, on completionQueue() (default:
// the main queue).
#include "TovikSDK/TovikExport.h"
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/HttpTask.h"
#include "platform/net/MultipartFormData.h"
#include "platform/net/NetError.h"
#include "platform/net/SecurityPolicy.h"

namespace tovik::platform {

class DispatchQueue;

class TOVIK_EXPORT HTTPSessionManager {
public:
    using Completion = std::function<void(const HttpResponse& response, const nlohmann::json& responseObject,
                                          const std::optional<NetError>& error)>;

    static std::shared_ptr<HTTPSessionManager> manager();
    HTTPSessionManager();

    // Request serializer: a header set here goes on every request of this manager.
    void setValueForHTTPHeaderField(const std::string& value, const std::string& field);
    HeaderList HTTPRequestHeaders() const;
    void setTimeoutInterval(double seconds);
    double timeoutInterval() const;

    // Never null; a new manager has SecurityPolicy::defaultPolicy(). Setting null restores it.
    std::shared_ptr<SecurityPolicy> securityPolicy() const;
    void setSecurityPolicy(std::shared_ptr<SecurityPolicy> policy);

    // Null: the main queue.
    std::shared_ptr<DispatchQueue> completionQueue() const;
    void setCompletionQueue(std::shared_ptr<DispatchQueue> queue);

    // GET of `url`; `headers` are added to (and override) the manager's.
    std::shared_ptr<HttpTask> GET(const std::string& url, const HeaderList& headers, Completion completion);
    // POST of `body`; give "Content-Type" in `headers` when it matters.
    std::shared_ptr<HttpTask> POST(const std::string& url, const std::string& body, const HeaderList& headers,
                                   Completion completion);
    // Multipart POST: `queryParameters` are percent-encoded (RFC 3986 unreserved characters kept)
    // and appended to `url` ("?" or "&"), in key order; `form` carries the parts (file parts stream
    // from disk).
    std::shared_ptr<HttpTask> POSTMultipart(const std::string& url,
                                            const std::map<std::string, std::string>& queryParameters,
                                            const HeaderList& headers, std::shared_ptr<MultipartFormData> form,
                                            Completion completion);

    // Request serializer, multipart form: a request for `url` as given (no query added) whose body
    // is `form`. Form fields are added as data parts before the form's own parts.
    HttpRequest multipartFormRequest(const std::string& method, const std::string& url,
                                     const std::map<std::string, std::string>& formFields,
                                     std::shared_ptr<MultipartFormData> form) const;
    // Sends a prepared request (e.g. from multipartFormRequest) with this manager's headers (the
    // request's own win), timeout (when the request has none), policy and response rule.
    std::shared_ptr<HttpTask> uploadTaskWithStreamedRequest(HttpRequest request, Completion completion);
    std::shared_ptr<HttpTask> dataTaskWithRequest(HttpRequest request, Completion completion);

    // The response rule above, applied to a finished request.
    struct Serialized {
        nlohmann::json responseObject;
        std::optional<NetError> error;
    };
    static Serialized serializeResponse(const HttpResponse& response, const std::optional<NetError>& transportError);

    // RFC 3986 percent-encoding of a query key or value (unreserved characters kept).
    static std::string percentEncode(const std::string& text);

private:
    mutable std::mutex mutex_;
    HeaderList headers_;
    double timeout_ = 60.0;
    std::shared_ptr<SecurityPolicy> policy_;
    std::shared_ptr<DispatchQueue> queue_;
};

}  // namespace tovik::platform
