#pragma once
// The error a request ends with: a domain, a code and a description, as the platform reports them.
// Transport and TLS failures use kURLErrorDomain with the platform's negative codes; the session
// manager's response rule (HTTPSessionManager.h) uses kResponseSerializationErrorDomain and also
// carries the HTTP status and body of the answer it refused.
#include "TovikSDK/TovikExport.h"
#include <string>

namespace tovik::platform {

inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kResponseSerializationErrorDomain = "TovikHTTPResponseSerializationErrorDomain";

enum URLErrorCode : long {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorBadServerResponse = -1011,
    URLErrorCannotDecodeContentData = -1016,
    URLErrorFileDoesNotExist = -1100,
    URLErrorDataLengthExceedsMaximum = -1103,
    URLErrorSecureConnectionFailed = -1200,
    URLErrorServerCertificateUntrusted = -1202,
};

struct TOVIK_EXPORT NetError {
    std::string domain;
    long code = 0;
    std::string description;
    // For response-rule errors: the status and body of the refused answer (0 / empty otherwise).
    long statusCode = 0;
    std::string responseBody;

    const std::string& localizedDescription() const { return description; }
};

}  // namespace tovik::platform
