#pragma once
// The certificates the library's requests are pinned to. They ship in the library bundle's
// "TovikSDKSSLCertificate.bundle", one DER file per service host, named "<host>.der".
#include <memory>
#include <optional>
#include <string>

#include "platform/net/ServerTrust.h"

namespace tovik {
namespace platform {
class HTTPSessionManager;
}

class CertificatePinningHelper {
public:
    // Removes every "https://", then every "http://", and replaces every ".com/" by ".com": the base
    // address of a ".com" host becomes the bare host.
    static std::string cleanUrl(const std::string& url);

    // The base address of the host that `url` names: "https://<host>/", the host without user
    // information or port and in lower case; "" when `url` names no host. Its cleaned name is the host
    // itself for a ".com" host, whatever the path of `url`.
    static std::string baseAddressOfHost(const std::string& url);

    // The DER bytes of the certificate pinned for `url` (its cleaned name + ".der" in the
    // certificate bundle), or none. A name that could reach outside the bundle folder (holding "/",
    // "\", "..", a NUL, or resolving elsewhere) yields none.
    static std::optional<platform::CertificateData> certificateDataForUrl(const std::string& url);

    // Installs a new certificate-pinning policy on `manager` (always), and pins the certificate of
    // `url` when there is one. Answers true when a certificate was found and pinned.
    static bool addSecurityPolicy(const std::shared_ptr<platform::HTTPSessionManager>& manager,
                                  const std::string& url);
};

}  // namespace tovik
