#pragma once
// What a server-trust decision sees. It is made DURING the TLS handshake (on the HTTP client's
// network thread), before any byte of the request is sent: refusing ends the handshake and the
// request fails with URLErrorServerCertificateUntrusted.
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovik::platform {

// DER bytes of one X.509 certificate.
using CertificateData = std::vector<std::uint8_t>;

struct TOVIK_EXPORT ServerTrustChallenge {
    // The host of the request's address (the real name, also when a host override redirects the
    // connection) and its port.
    std::string host;
    int port = 443;
    CertificateData leafCertificate;
    // The server's chain, leaf first. When the system verdict trusts it, the verified chain up to
    // and including the trust anchor; otherwise the certificates the server sent.
    std::vector<CertificateData> certificateChain;
    // The system's verdict: the chain verifies against the system roots plus the extra trust anchor
    // file (NetworkSettings), and the leaf is valid for `host`.
    bool systemTrusted = false;
    // Why the system refused (empty when trusted).
    std::string systemVerdictDescription;
};

// Answers true to accept the server. Runs on the network thread: it must not wait for the main
// thread.
using ServerTrustEvaluator = std::function<bool(const ServerTrustChallenge&)>;

}  // namespace tovik::platform
