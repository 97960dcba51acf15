// The form transport's own rules, without a server: the fetch address, the pinning address, the
// handshake decision, and the requests that are never sent (no credentials, no https address).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "core/SDKConfigManager.h"
#include "core/config/LogCapture.h"
#include "feedback/FeedbackAPIManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/HttpClient.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using testsupport::LogCapture;

// Builds the model both transport calls take. A std::nullopt leaves that field absent, which the
// tests treat as a different case from an empty string; mid defaults to a usable id so that
// callers can vary the addresses alone.
std::shared_ptr<FeedbackInstancesConfigurationModel> instance(std::optional<std::string> datauri,
                                                              std::optional<std::string> posturi,
                                                              std::optional<std::string> mid = "fb-1") {
    auto i = std::make_shared<FeedbackInstancesConfigurationModel>();
    i->datauri = std::move(datauri);
    i->posturi = std::move(posturi);
    i->mid = std::move(mid);
    return i;
}

// The id is percent-encoded so that it cannot end its own query value: in "a b&type=x#y" a raw &
// would begin a second parameter and a raw # would begin the fragment. The unreserved characters
// ~._- stay as they are, and é becomes its two UTF-8 bytes, %C3%A9. An empty id still yields an
// address with an empty fid, while an absent id, or an absent or empty datauri, yields
// std::nullopt.
TEST(FeedbackAPIManagerTest, FetchAddressCarriesTheFormIdAsOneQueryValue) {
    const struct {
        std::optional<std::string> datauri;
        std::optional<std::string> mid;
        std::optional<std::string> address;
    } cases[] = {
        {"https://feedback.tovik.com/feedback/form", "fb-4711",
         "https://feedback.tovik.com/feedback/form?fid=fb-4711&type=fb"},
        {"https://feedback.tovik.com/feedback/form", "a b&type=x#y",
         "https://feedback.tovik.com/feedback/form?fid=a%20b%26type%3Dx%23y&type=fb"},
        {"https://feedback.tovik.com/feedback/form", "é/?+~._-", 
         "https://feedback.tovik.com/feedback/form?fid=%C3%A9%2F%3F%2B~._-&type=fb"},
        {"https://feedback.tovik.com/feedback/form", "", "https://feedback.tovik.com/feedback/form?fid=&type=fb"},
        {"https://feedback.tovik.com/feedback/form", std::nullopt, std::nullopt},
        {std::nullopt, "fb-1", std::nullopt},
        {"", "fb-1", std::nullopt},
    };
    for (const auto& c : cases) {
        FeedbackInstancesConfigurationModel i;
        i.datauri = c.datauri;
        i.mid = c.mid;
        EXPECT_EQ(FeedbackAPIManager::fetchAddress(i), c.address) << c.mid.value_or("<none>");
    }
}

// The query is ignored and a trailing slash is not counted as a component, so /v2/feedback/form/
// loses form and feedback and leaves /v2/. A path ending in submit-feedback loses just that name,
// so /api/submit-feedback leaves /api/. With a single component, as in /form, the second drop does
// not stop at the root but adds "../".
TEST(FeedbackAPIManagerTest, PinningAddressDropsOneComponentForSubmissionsAndTwoOtherwise) {
    const struct {
        const char* address;
        const char* pinning;
    } cases[] = {
        {"https://feedback.tovik.com/feedback/form", "https://feedback.tovik.com/"},
        {"https://feedback.tovik.com/feedback/form?fid=1", "https://feedback.tovik.com/"},
        {"https://feedback.tovik.com/v2/feedback/form/", "https://feedback.tovik.com/v2/"},
        {"https://feedback.tovik.com/submit-feedback", "https://feedback.tovik.com/"},
        {"https://feedback.tovik.com/api/submit-feedback", "https://feedback.tovik.com/api/"},
        {"https://feedback.tovik.com/form", "https://feedback.tovik.com/../"},
    };
    for (const auto& c : cases) EXPECT_EQ(FeedbackAPIManager::pinningAddress(c.address), c.pinning) << c.address;
}

TEST(FeedbackAPIManagerTest, OnlyHttpsAddressesWithAHostAreUsed) {
    const struct {
        const char* address;
        bool secure;
    } cases[] = {
        {"https://feedback.tovik.com/feedback/form", true}, {"HTTPS://feedback.tovik.com/x", true},
        {"http://feedback.tovik.com/feedback/form", false}, {"feedback.tovik.com/feedback/form", false},
        {"https://", false},                                {"https:///path", false},
        {"ftp://feedback.tovik.com/", false},               {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FeedbackAPIManager::isSecureAddress(c.address), c.secure) << c.address;
}

// A library resource folder whose certificate bundle pins made-up bytes for two hosts.
class PinnedBundle {
public:
    PinnedBundle() {
        // mkdtemp overwrites the XXXXXX in place, so the pattern has to be a writable string.
        std::string pattern = (fs::temp_directory_path() / "tovik-feedback-pins-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        const fs::path bundle = root_ / "TovikSDKSSLCertificate.bundle";
        fs::create_directories(bundle);
        // Each certificate file is named after the host it pins. The stream is a temporary that
        // closes at the end of the statement, so the bytes are on disk before the bundle is put to
        // use.
        std::ofstream(bundle / "feedback.tovik.com.der", std::ios::binary) << "feedback-cert";
        std::ofstream(bundle / "portal.tovik.com.der", std::ios::binary) << "portal-cert";
        // The current path has to be read before setLibraryResourcePath replaces it, because the
        // destructor puts it back for later tests.
        auto library = platform::Bundle::libraryBundle();
        saved_ = library ? library->resourcePath() : fs::path();
        platform::Bundle::setLibraryResourcePath(root_);
    }
    ~PinnedBundle() {
        if (!saved_.empty()) platform::Bundle::setLibraryResourcePath(saved_);
        // The error_code overload reports a failed removal through ec; the other overload would
        // throw filesystem_error out of a destructor and end the process.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

private:
    fs::path root_, saved_;
};

// An empty string gives an empty certificate, which is how the "no leaf" row is expressed.
platform::CertificateData bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Acceptance needs both a chain the system trusts and a leaf equal to the bytes pinned for the
// address. Neither makes up for the other: "feedback-cert" with an untrusted chain is refused, and
// so is "portal-cert" on the form address, although that leaf is pinned for another host.
TEST(FeedbackAPIManagerTest, HandshakeAcceptsOnlyTheLeafPinnedForTheRequestsOwnAddress) {
    PinnedBundle pins;
    const std::string form = "https://feedback.tovik.com/feedback/form";
    const std::string answers = "https://portal.tovik.com/submit-feedback";
    const struct {
        const char* what;
        std::string address;
        std::string leaf;
        bool systemTrusted;
        bool accepted;
    } cases[] = {
        {"pinned leaf, trusted chain", form, "feedback-cert", true, true},
        {"pinned leaf of the submission host", answers, "portal-cert", true, true},
        {"pinned leaf, chain the system refuses", form, "feedback-cert", false, false},
        {"another host's pinned leaf", form, "portal-cert", true, false},
        {"another host's pinned leaf (submission)", answers, "feedback-cert", true, false},
        {"unknown leaf", form, "self-signed", true, false},
        {"no leaf", form, "", true, false},
        {"address with no pinned certificate", "https://other.example.org/a/b", "feedback-cert", true, false},
    };
    for (const auto& c : cases) {
        platform::ServerTrustChallenge challenge;
        // The host is the same in every row while the address changes. The submission row is
        // accepted with "portal-cert" even so, which shows that the pin is chosen by the request's
        // address and not by the host in the challenge.
        challenge.host = "feedback.tovik.com";
        challenge.leafCertificate = bytes(c.leaf);
        challenge.systemTrusted = c.systemTrusted;
        EXPECT_EQ(FeedbackAPIManager::acceptsServerTrust(c.address, challenge), c.accepted) << c.what;
    }
}

// Swaps the credentials in the shared configuration for one scope. The old values are read before
// the setters run and are restored on destruction, so a row with a missing token cannot affect the
// next row or another test.
class Credentials {
public:
    Credentials(std::optional<std::string> siteId, std::optional<std::string> token) {
        auto& config = SDKConfigManager::sharedInstance();
        savedSite_ = config.siteId();
        savedToken_ = config.authToken();
        config.setSiteId(std::move(siteId));
        config.setAuthToken(std::move(token));
    }
    ~Credentials() {
        auto& config = SDKConfigManager::sharedInstance();
        config.setSiteId(savedSite_);
        config.setAuthToken(savedToken_);
    }

private:
    std::optional<std::string> savedSite_, savedToken_;
};

// Both calls are checked right after they return, without pumping a run loop, so each completion
// must run exactly once inside the call itself. The lambdas capture locals of the loop body by
// reference, which relies on the same rule.
TEST(FeedbackAPIManagerTest, RequestsThatAreNeverSentCompleteAtOnceOnTheCallingThread) {
    // Both addresses are valid here, so rows using this instance can be turned down only because
    // of their credentials.
    const auto good = instance("https://feedback.tovik.com/feedback/form", "https://feedback.tovik.com/submit-feedback");
    const struct {
        const char* what;
        std::optional<std::string> siteId, token;
        std::shared_ptr<FeedbackInstancesConfigurationModel> instance;
        // A fragment of the message. With nullptr the number of log lines is not checked, though
        // the token check below still runs.
        const char* logged;  // nullptr: nothing expected
    } cases[] = {
        {"no token", "site-1", std::nullopt, good, nullptr},
        {"empty token", "site-1", "", good, nullptr},
        {"no site identifier", std::nullopt, "token-1", good, nullptr},
        {"empty site identifier", "", "token-1", good, nullptr},
        {"no instance", "site-1", "token-1", nullptr, nullptr},
        {"plain http addresses", "site-1", "token-1",
         instance("http://feedback.tovik.com/feedback/form", "http://feedback.tovik.com/submit-feedback"),
         "is not an https address"},
        {"no addresses", "site-1", "token-1", instance(std::nullopt, std::nullopt), "the instance has no"},
    };
    auto& manager = FeedbackAPIManager::sharedManager();
    for (const auto& c : cases) {
        Credentials credentials(c.siteId, c.token);
        LogCapture log;
        // The HTTP client is shared by the process, so the count is compared with its earlier
        // value instead of with zero.
        const auto before = platform::HttpClient::shared().activeRequestCount();
        int fetched = 0, submitted = 0;
        manager.fetchFeedback(c.instance, [&](std::shared_ptr<FeedbackDataModel> form) {
            EXPECT_FALSE(form) << c.what;
            ++fetched;
        });
        manager.submitFeedback("{}", "1", c.instance, [&](bool accepted) {
            EXPECT_FALSE(accepted) << c.what;
            ++submitted;
        });
        EXPECT_EQ(fetched, 1) << c.what;
        EXPECT_EQ(submitted, 1) << c.what;
        EXPECT_EQ(platform::HttpClient::shared().activeRequestCount(), before) << c.what;
        if (c.logged) {
            // Two, because the fetch and the submission each log the fragment once for their own
            // address.
            EXPECT_EQ(log.count(c.logged), 2u) << c.what;
        }
        // The token must not appear in any captured message, including those that explain why a
        // request was not sent.
        for (const auto& text : log.texts()) EXPECT_EQ(text.find("token-1"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace tovik
