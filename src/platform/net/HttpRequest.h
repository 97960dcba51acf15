#pragma once
// One HTTP request as the HTTP client sends it.
#include "TovikSDK/TovikExport.h"
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/MultipartFormData.h"
#include "platform/net/ServerTrust.h"

namespace tovik::platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct TOVIK_EXPORT HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent in this order. Names compare case-insensitively in the accessors below.
    HeaderList headers;
    // The body bytes (ignored when `multipart` is set).
    std::string body;
    // A multipart body, streamed; the transport sets Content-Type with the boundary.
    std::shared_ptr<MultipartFormData> multipart;
    // Whole-request timeout in seconds (connect + send + answer). <= 0: the default of 60 s.
    double timeoutSeconds = 60.0;
    // Largest answer body accepted; a longer one fails the request (URLErrorDataLengthExceedsMaximum).
    // 0: the client's own limit.
    std::size_t maxResponseBytes = 0;
    // Decides trust during the handshake. Null: the system verdict alone decides. A request that has
    // one is refused over plain "http" (URLErrorSecureConnectionFailed), since no trust rule could
    // apply there.
    ServerTrustEvaluator serverTrustEvaluator;

    // Sets a header, replacing every earlier value of that name.
    void setValue(const std::string& value, const std::string& field);
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
};

}  // namespace tovik::platform
