#pragma once
// The HTTP client: libcurl (OpenSSL) driven by one network thread (curl_multi). Every request gets
// a fresh connection and a full handshake (no connection or TLS-session reuse), so the trust
// decision of one request can never be inherited by another. The curl handle of a request is
// released when the request ends.
//
// Trust: during the handshake the request's ServerTrustEvaluator (or, without one, the system
// verdict) decides; a refused server gets no request byte. Host name verification is always on.
// NetworkSettings supplies the host override table (CURLOPT_CONNECT_TO: SNI, the Host header and the
// host-name check keep the real name) and the extra trust anchor file.
//
// Addresses: characters that may not appear in an address as such (spaces, control characters,
// non-ASCII bytes, '"', '<', '>', '\\', '^', '`', '{', '|', '}') are percent-encoded before sending;
// existing "%XX" escapes are kept. Redirects are not followed: a 3xx is the answer (custom headers
// carry credentials and must not travel to another host).
//
// Log lines about requests name the address without query, credentials or headers.
#include "TovikSDK/TovikExport.h"
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/HttpTask.h"
#include "platform/net/NetError.h"

namespace tovik::platform {

class DispatchQueue;

class TOVIK_EXPORT HttpClient {
public:
    // `error` is set on a transport, TLS, trust or cancel failure; any HTTP status is an answer
    // (error unset). Called exactly once.
    using Completion = std::function<void(const HttpResponse& response, const std::optional<NetError>& error)>;

    // Process-wide; never destroyed.
    static HttpClient& shared();

    // Starts `request`. The completion runs on `queue` (null: the main queue).
    std::shared_ptr<HttpTask> send(HttpRequest request, Completion completion,
                                   std::shared_ptr<DispatchQueue> queue = nullptr);

    // Requests started and not yet completed (their completion not yet dispatched).
    std::size_t activeRequestCount() const;

    // The address as log lines show it: scheme, host, port and path; no user info, query or fragment.
    static std::string redactedAddress(const std::string& url);

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

private:
    HttpClient();
    ~HttpClient();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovik::platform
