/*
 * Builds HTTP requests from a manager's shared settings and turns the answers into a JSON object
 * or an error. GET, POST and POSTMultipart assemble a request and end in dataTaskWithRequest,
 * which takes a snapshot of headers, timeout, trust policy and completion queue under one mutex,
 * merges it in and hands the request to the shared HttpClient. When the answer arrives,
 * serializeResponse sorts it into object or error and the caller's completion gets both next to
 * the raw response. Setters affect only requests started after them.
 */
#include "platform/net/HTTPSessionManager.h"

#include <strings.h>

#include "platform/net/HttpClient.h"
#include "platform/foundation/JSONSerialization.h"
#include "platform/net/PercentEncoding.h"

namespace tovik::platform {

namespace {

// Wording for the error description: exact codes first, then the class of the status, so 418 gives
// "client error" and 302 "redirected". Codes below 200 end at "unexpected status".
const char* reasonPhrase(long status) {
    switch (status) {
        case 400: return "bad request";
        case 401: return "unauthorized";
        case 403: return "forbidden";
        case 404: return "not found";
        case 405: return "method not allowed";
        case 408: return "request timed out";
        case 409: return "conflict";
        case 413: return "request too large";
        case 429: return "too many requests";
        case 500: return "internal server error";
        case 502: return "bad gateway";
        case 503: return "service unavailable";
        case 504: return "gateway timed out";
        default: break;
    }
    if (status >= 300 && status < 400) return "redirected";
    if (status >= 400 && status < 500) return "client error";
    if (status >= 500) return "server error";
    return "unexpected status";
}

// An empty body counts as blank too, since the search then finds nothing.
bool isBlank(const std::string& body) {
    return body.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

// Makes a new manager on each call, so settings made on one are not seen by another.
std::shared_ptr<HTTPSessionManager> HTTPSessionManager::manager() { return std::make_shared<HTTPSessionManager>(); }

HTTPSessionManager::HTTPSessionManager() : policy_(SecurityPolicy::defaultPolicy()) {}

// Borrows HttpRequest::setValue by moving the list through a scratch request, so default headers
// follow the same rules as a request's own. The lock must span both moves, as headers_ is hollow
// between them.
void HTTPSessionManager::setValueForHTTPHeaderField(const std::string& value, const std::string& field) {
    std::lock_guard lock(mutex_);
    HttpRequest scratch;
    scratch.headers = std::move(headers_);
    scratch.setValue(value, field);
    headers_ = std::move(scratch.headers);
}

HeaderList HTTPSessionManager::HTTPRequestHeaders() const {
    std::lock_guard lock(mutex_);
    return headers_;
}

void HTTPSessionManager::setTimeoutInterval(double seconds) {
    std::lock_guard lock(mutex_);
    // Zero, negative and NaN fall back to 60 seconds.
    timeout_ = seconds > 0 ? seconds : 60.0;
}

double HTTPSessionManager::timeoutInterval() const {
    std::lock_guard lock(mutex_);
    return timeout_;
}

std::shared_ptr<SecurityPolicy> HTTPSessionManager::securityPolicy() const {
    std::lock_guard lock(mutex_);
    return policy_;
}

void HTTPSessionManager::setSecurityPolicy(std::shared_ptr<SecurityPolicy> policy) {
    std::lock_guard lock(mutex_);
    // Null selects the default policy; dataTaskWithRequest dereferences policy_ without a check
    // and relies on this.
    policy_ = policy ? std::move(policy) : SecurityPolicy::defaultPolicy();
}

std::shared_ptr<DispatchQueue> HTTPSessionManager::completionQueue() const {
    std::lock_guard lock(mutex_);
    return queue_;
}

void HTTPSessionManager::setCompletionQueue(std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lock(mutex_);
    // Unlike the policy, a null queue is stored as it is and passed on to HttpClient.
    queue_ = std::move(queue);
}

std::string HTTPSessionManager::percentEncode(const std::string& text) {
    static const PercentEncodingSet kUnreserved = PercentEncodingSet::unreserved();
    return percentEncoded(text, kUnreserved);
}

// A transport error wins and the status is not looked at. Otherwise the status must lie in 200 to
// 299 before the body is parsed: a 404 yields "Request failed: not found (404)" with the body kept
// in the error, even if that body is valid JSON.
HTTPSessionManager::Serialized HTTPSessionManager::serializeResponse(const HttpResponse& response,
                                                                     const std::optional<NetError>& transportError) {
    Serialized out;
    if (transportError) {
        out.error = transportError;
        return out;
    }
    const long status = response.statusCode;
    if (status < 200 || status > 299) {
        NetError e;
        e.domain = kResponseSerializationErrorDomain;
        e.code = URLErrorBadServerResponse;
        e.description = "Request failed: " + std::string(reasonPhrase(status)) + " (" + std::to_string(status) + ")";
        e.statusCode = status;
        e.responseBody = response.body;
        out.error = e;
        return out;
    }
    // A 204 without a body, or a 200 holding only whitespace, is a success with neither object nor
    // error, so completions must not take a null object for a failure.
    if (isBlank(response.body)) return out;  // null response object
    auto parsed = JSONSerialization::JSONObjectWithData(response.body);
    if (!parsed) {
        NetError e;
        e.domain = kResponseSerializationErrorDomain;
        e.code = URLErrorCannotDecodeContentData;
        e.description = "The data couldn't be read because it isn't in the correct format.";
        e.statusCode = status;
        e.responseBody = response.body;
        out.error = e;
        return out;
    }
    out.responseObject = std::move(*parsed);
    return out;
}

std::shared_ptr<HttpTask> HTTPSessionManager::dataTaskWithRequest(HttpRequest request, Completion completion) {
    HeaderList headers;
    double timeout;
    std::shared_ptr<SecurityPolicy> policy;
    std::shared_ptr<DispatchQueue> queue;
    {
        // Copies are taken so that the lock is free again before the request is sent.
        std::lock_guard lock(mutex_);
        headers = headers_;
        timeout = timeout_;
        policy = policy_;
        queue = queue_;
    }
    HttpRequest merged = std::move(request);
    HeaderList own = std::move(merged.headers);
    merged.headers = std::move(headers);
    // The request's own headers are set after the manager's, through setValue, so they are applied
    // on top of the defaults.
    for (auto& [name, value] : own) merged.setValue(value, name);
    if (merged.timeoutSeconds <= 0) merged.timeoutSeconds = timeout;
    // An evaluator already on the request takes precedence. The lambda holds the policy by
    // shared_ptr, so replacing the manager's policy leaves a running task with the one it started
    // with.
    if (!merged.serverTrustEvaluator && policy->pinningMode() != SSLPinningMode::None)
        merged.serverTrustEvaluator = [policy](const ServerTrustChallenge& c) { return policy->evaluateServerTrust(c); };
    return HttpClient::shared().send(
        std::move(merged),
        [completion = std::move(completion)](const HttpResponse& response, const std::optional<NetError>& error) {
            auto result = serializeResponse(response, error);
            if (completion) completion(response, result.responseObject, result.error);
        },
        queue);
}

std::shared_ptr<HttpTask> HTTPSessionManager::uploadTaskWithStreamedRequest(HttpRequest request, Completion completion) {
    return dataTaskWithRequest(std::move(request), std::move(completion));
}

namespace {
HttpRequest baseRequest(const std::string& method, const std::string& url, const HeaderList& headers) {
    HttpRequest r;
    r.method = method;
    r.url = url;
    // Zero marks the timeout as unset; dataTaskWithRequest replaces it, so a request built here
    // has to go through that method to get one.
    r.timeoutSeconds = 0;  // the manager's
    for (const auto& [name, value] : headers) r.setValue(value, name);
    return r;
}
}  // namespace

std::shared_ptr<HttpTask> HTTPSessionManager::GET(const std::string& url, const HeaderList& headers,
                                                  Completion completion) {
    return dataTaskWithRequest(baseRequest("GET", url, headers), std::move(completion));
}

std::shared_ptr<HttpTask> HTTPSessionManager::POST(const std::string& url, const std::string& body,
                                                   const HeaderList& headers, Completion completion) {
    auto r = baseRequest("POST", url, headers);
    r.body = body;
    return dataTaskWithRequest(std::move(r), std::move(completion));
}

HttpRequest HTTPSessionManager::multipartFormRequest(const std::string& method, const std::string& url,
                                                     const std::map<std::string, std::string>& formFields,
                                                     std::shared_ptr<MultipartFormData> form) const {
    auto r = baseRequest(method, url, {});
    auto body = std::make_shared<MultipartFormData>();
    for (const auto& [name, value] : formFields) body->appendPartWithFormData(value, name);
    if (form) {
        // Without extra fields the caller's form becomes the body itself, not a copy, and stays
        // shared with the caller. With fields, a new body takes them first, in key order, followed
        // by the form's parts.
        if (formFields.empty()) {
            body = std::move(form);
        } else {
            for (const auto& part : form->parts()) {
                if (part.file)
                    body->appendPartWithFileURL(*part.file, part.name, part.fileName.value_or(""),
                                                part.mimeType.value_or("application/octet-stream"));
                else
                    body->appendPartWithFormData(part.data, part.name);
            }
        }
    }
    r.multipart = std::move(body);
    return r;
}

// The parameters go into the URL's query, not into the form, in key order and percent-encoded, so
// an "&" within a value cannot split it.
std::shared_ptr<HttpTask> HTTPSessionManager::POSTMultipart(const std::string& url,
                                                            const std::map<std::string, std::string>& queryParameters,
                                                            const HeaderList& headers,
                                                            std::shared_ptr<MultipartFormData> form,
                                                            Completion completion) {
    std::string address = url;
    if (!queryParameters.empty()) {
        char sep = address.find('?') == std::string::npos ? '?' : '&';
        // With k=v, "/a" becomes "/a?k=v" and "/a?x=1" becomes "/a?x=1&k=v"; "/a?" already ends in
        // a separator, so the zero suppresses the first one and gives "/a?k=v".
        if (!address.empty() && (address.back() == '?' || address.back() == '&')) sep = 0;
        for (const auto& [key, value] : queryParameters) {
            if (sep) address.push_back(sep);
            address += percentEncode(key) + "=" + percentEncode(value);
            sep = '&';
        }
    }
    auto r = multipartFormRequest("POST", address, {}, std::move(form));
    for (const auto& [name, value] : headers) r.setValue(value, name);
    return uploadTaskWithStreamedRequest(std::move(r), std::move(completion));
}

}  // namespace tovik::platform
