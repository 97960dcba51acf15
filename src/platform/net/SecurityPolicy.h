#pragma once
// How a session manager decides server trust.
//   None:        the system verdict decides (chain trusted by the system roots or the extra trust
//                anchor, host name valid).
//   Certificate: accepted only when the system verdict trusts the chain AND the chain contains one
//                of the pinned certificates (byte-for-byte DER). A pinning policy without pinned
//                certificates refuses every server; it never falls back to the system roots.
// A new policy pins nothing. Domain names are always validated.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <mutex>
#include <set>

#include "platform/net/ServerTrust.h"

namespace tovik::platform {

enum class SSLPinningMode { None, Certificate };

class TOVIK_EXPORT SecurityPolicy {
public:
    static std::shared_ptr<SecurityPolicy> defaultPolicy();
    static std::shared_ptr<SecurityPolicy> policyWithPinningMode(SSLPinningMode mode);

    explicit SecurityPolicy(SSLPinningMode mode = SSLPinningMode::None);

    SSLPinningMode pinningMode() const { return mode_; }
    std::set<CertificateData> pinnedCertificates() const;
    void setPinnedCertificates(std::set<CertificateData> certificates);
    bool validatesDomainName() const { return true; }

    // Thread-safe; called on the network thread during handshakes.
    bool evaluateServerTrust(const ServerTrustChallenge& challenge) const;

private:
    SSLPinningMode mode_;
    mutable std::mutex mutex_;
    std::set<CertificateData> pinned_;
};

}  // namespace tovik::platform
