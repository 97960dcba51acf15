#include "core/CertificatePinningHelper.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/net/HTTPSessionManager.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using platform::CertificateData;

TEST(CertificatePinningHelperCleanUrl, RemovesSchemesAndTheSlashAfterCom) {
    struct Case {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://config.tovik.com/", "config.tovik.com"},
        {"http://config.tovik.com/", "config.tovik.com"},
        {"https://collect.tovik.com/v1/events", "collect.tovik.comv1/events"},
        {"https://config.tovik.net/", "config.tovik.net/"},   // not ".com": the slash stays
        {"https://a.com/b.com/", "a.comb.com"},              // every occurrence
        {"https://http://x.com/", "x.com"},                  // both schemes removed, in that order
        {"config.tovik.com", "config.tovik.com"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CertificatePinningHelper::cleanUrl(c.url), c.name) << c.url;
}

class CertificateBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tovik-certs-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        bundle_ = root_ / "resources" / "TovikSDKSSLCertificate.bundle";
        fs::create_directories(bundle_);
        auto library = platform::Bundle::libraryBundle();
        saved_ = library ? library->resourcePath() : fs::path();
        platform::Bundle::setLibraryResourcePath(root_ / "resources");
    }
    void TearDown() override {
        if (!saved_.empty()) platform::Bundle::setLibraryResourcePath(saved_);
        fs::remove_all(root_);
    }
    void write(const fs::path& file, const std::string& bytes) {
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }
    static CertificateData bytes(const std::string& text) { return CertificateData(text.begin(), text.end()); }

    fs::path root_, bundle_, saved_;
};

TEST_F(CertificateBundleTest, ReadsTheCertificateOfTheCleanedName) {
    write(bundle_ / "config.tovik.com.der", "CONFIG-DER");
    EXPECT_EQ(CertificatePinningHelper::certificateDataForUrl("https://config.tovik.com/"), bytes("CONFIG-DER"));
    EXPECT_EQ(CertificatePinningHelper::certificateDataForUrl("http://config.tovik.com/"), bytes("CONFIG-DER"));
    EXPECT_EQ(CertificatePinningHelper::certificateDataForUrl("https://collect.tovik.com/"), std::nullopt);
}

TEST_F(CertificateBundleTest, NamesThatReachOutsideTheBundleYieldNone) {
    // Files an escaping name could reach.
    write(root_ / "resources" / "outside.der", "OUTSIDE");
    write(root_ / "outside.der", "OUTSIDE");
    fs::create_directories(bundle_ / "sub");
    write(bundle_ / "sub" / "inner.der", "INNER");
    write(root_ / "target.der", "TARGET");
    fs::create_symlink(root_ / "target.der", bundle_ / "linked.der");

    const std::string names[] = {
        "../outside",  "https://../outside", "..%2F..",        "sub/inner", "sub\\inner",
        "..\\outside", std::string("linked\0x", 8), "linked",  "....",      "",
    };
    for (const auto& name : names)
        EXPECT_EQ(CertificatePinningHelper::certificateDataForUrl(name), std::nullopt) << name;
}

TEST_F(CertificateBundleTest, MissingBundleYieldsNone) {
    write(bundle_ / "config.tovik.com.der", "CONFIG-DER");
    fs::remove_all(bundle_);
    EXPECT_EQ(CertificatePinningHelper::certificateDataForUrl("https://config.tovik.com/"), std::nullopt);
}

TEST_F(CertificateBundleTest, AddSecurityPolicyAlwaysInstallsAPinningPolicy) {
    write(bundle_ / "config.tovik.com.der", "CONFIG-DER");

    auto pinned = platform::HTTPSessionManager::manager();
    EXPECT_TRUE(CertificatePinningHelper::addSecurityPolicy(pinned, "https://config.tovik.com/"));
    EXPECT_EQ(pinned->securityPolicy()->pinningMode(), platform::SSLPinningMode::Certificate);
    EXPECT_EQ(pinned->securityPolicy()->pinnedCertificates(), std::set<CertificateData>{bytes("CONFIG-DER")});

    auto unpinned = platform::HTTPSessionManager::manager();
    EXPECT_FALSE(CertificatePinningHelper::addSecurityPolicy(unpinned, "https://config.tovik.net/"));
    EXPECT_EQ(unpinned->securityPolicy()->pinningMode(), platform::SSLPinningMode::Certificate);
    EXPECT_TRUE(unpinned->securityPolicy()->pinnedCertificates().empty());

    EXPECT_FALSE(CertificatePinningHelper::addSecurityPolicy(nullptr, "https://config.tovik.com/"));
}

}  // namespace
}  // namespace tovik
