/*
 * Accepts or refuses a TLS server from the system verdict and a set of pinned certificates. The
 * verdict is tested first, so a pin can narrow trust but never widen it. The mutex covers only the
 * pins, which may be replaced while a handshake reads them; the mode is set at construction and
 * needs no lock.
 */
#include "platform/net/SecurityPolicy.h"

#include <algorithm>

namespace tovik::platform {

std::shared_ptr<SecurityPolicy> SecurityPolicy::defaultPolicy() {
    return std::make_shared<SecurityPolicy>(SSLPinningMode::None);
}

std::shared_ptr<SecurityPolicy> SecurityPolicy::policyWithPinningMode(SSLPinningMode mode) {
    return std::make_shared<SecurityPolicy>(mode);
}

SecurityPolicy::SecurityPolicy(SSLPinningMode mode) : mode_(mode) {}

std::set<CertificateData> SecurityPolicy::pinnedCertificates() const {
    std::lock_guard lock(mutex_);
    return pinned_;
}

void SecurityPolicy::setPinnedCertificates(std::set<CertificateData> certificates) {
    std::lock_guard lock(mutex_);
    pinned_ = std::move(certificates);
}

bool SecurityPolicy::evaluateServerTrust(const ServerTrustChallenge& challenge) const {
    if (!challenge.systemTrusted) return false;
    if (mode_ == SSLPinningMode::None) return true;
    std::lock_guard lock(mutex_);
    if (pinned_.empty()) return false;
    if (pinned_.count(challenge.leafCertificate)) return true;
    // The whole chain is searched, so pinning an issuing certificate also accepts the leaves below
    // it.
    return std::any_of(challenge.certificateChain.begin(), challenge.certificateChain.end(),
                       [&](const CertificateData& cert) { return pinned_.count(cert) > 0; });
}

}  // namespace tovik::platform
