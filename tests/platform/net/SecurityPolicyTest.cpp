#include "platform/net/SecurityPolicy.h"

#include <gtest/gtest.h>

namespace tovik::platform {
namespace {

const CertificateData kLeaf{1, 2, 3};
const CertificateData kAnchor{9, 9};
const CertificateData kOther{7};

ServerTrustChallenge challenge(bool systemTrusted) {
    ServerTrustChallenge c;
    c.host = "config.tovik.com";
    c.leafCertificate = kLeaf;
    c.certificateChain = {kLeaf, kAnchor};
    c.systemTrusted = systemTrusted;
    return c;
}

TEST(SecurityPolicy, DecidesFromTheSystemVerdictAndThePinnedSet) {
    struct Case {
        const char* what;
        SSLPinningMode mode;
        std::set<CertificateData> pinned;
        bool systemTrusted;
        bool accepted;
    } cases[] = {
        {"system trust, no pinning", SSLPinningMode::None, {}, true, true},
        {"system refusal, no pinning", SSLPinningMode::None, {}, false, false},
        {"pinned leaf", SSLPinningMode::Certificate, {kLeaf}, true, true},
        {"pinned anchor in the chain", SSLPinningMode::Certificate, {kAnchor}, true, true},
        {"pinned leaf but the system refuses", SSLPinningMode::Certificate, {kLeaf}, false, false},
        {"another certificate pinned", SSLPinningMode::Certificate, {kOther}, true, false},
        {"pinning without a certificate never falls back", SSLPinningMode::Certificate, {}, true, false},
    };
    for (const auto& c : cases) {
        auto policy = SecurityPolicy::policyWithPinningMode(c.mode);
        policy->setPinnedCertificates(c.pinned);
        EXPECT_EQ(policy->evaluateServerTrust(challenge(c.systemTrusted)), c.accepted) << c.what;
    }
}

TEST(SecurityPolicy, NewPoliciesPinNothingAndValidateDomainNames) {
    EXPECT_TRUE(SecurityPolicy::policyWithPinningMode(SSLPinningMode::Certificate)->pinnedCertificates().empty());
    EXPECT_TRUE(SecurityPolicy::defaultPolicy()->validatesDomainName());
    EXPECT_EQ(SecurityPolicy::defaultPolicy()->pinningMode(), SSLPinningMode::None);
}

}  // namespace
}  // namespace tovik::platform
