#pragma once
// The answer to one request.
#include "TovikSDK/TovikExport.h"
#include <optional>
#include <string>

#include "platform/net/HttpRequest.h"

namespace tovik::platform {

struct TOVIK_EXPORT HttpResponse {
    // 0 when no HTTP answer arrived (transport or TLS failure).
    long statusCode = 0;
    std::string url;
    // The answer's header fields in arrival order (of the final answer when redirects are followed).
    HeaderList headers;
    // The body bytes.
    std::string body;

    bool isHTTPResponse() const { return statusCode > 0; }
    // Case-insensitive; the last value of that name.
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
};

}  // namespace tovik::platform
