// Initialize against the local configuration service over pinned HTTPS: the request, the installed
// document, the stored credentials, migration, the wipe, invalid and unmappable answers, failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TovikSDK/Tovik.h"
#include "core/SDKConfigManager.h"
#include "core/config/ConfigDocuments.h"
#include "core/config/LogCapture.h"
#include "devserver/ConfigService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "support/DevServerEnvironment.h"

namespace tovik {
namespace {

using nlohmann::json;
using platform::RunLoop;
using testsupport::LogCapture;

// This manager and the defaults below are process-wide singletons, so state left by one test can
// reach the next. That is why the fixture disables the SDK on both sides of a test.
SDKConfigManager& config() { return SDKConfigManager::sharedInstance(); }
platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// A document that maps and is valid but starts no capture of its own (no video, nobody sampled).
json quietDocument() {
    // The document is returned by value, so a test can change or erase parts of its copy without
    // affecting another caller.
    json doc = testsupport::validConfigurationDocument();
    doc["replayConfig"]["enabled"] = false;
    doc["baseConfig"]["sampling"] = 0;
    return doc;
}

// Gives each test its own local server, which answers with the quiet document unless the test
// replaces it. Tests start from a disabled SDK, because initialize on an initialized one would be
// ignored and no request would go out.
class ConfigFetch : public ::testing::Test {
protected:
    void SetUp() override {
        Tovik::disable();  // whatever an earlier test of this binary left initialized
        platform::Clock::install(nullptr);
        env_ = std::make_unique<testsupport::DevServerEnvironment>(
            [](devserver::DevServer& server) { server.config().setConfigDocument(quietDocument().dump()); });
        // A fatal failure here makes the test framework skip the test body, but TearDown still
        // runs.
        ASSERT_TRUE(env_->started());
    }
    void TearDown() override {
        // The order matters: disabling comes first, then requests still out are drained while
        // their server exists, and the server goes last. Otherwise a late completion could run
        // during the next test.
        Tovik::disable();
        settle();
        env_.reset();
    }

    devserver::DevServer& server() { return env_->server(); }
    std::size_t configRequests() { return server().requestsForPath("/appconfig").size(); }

    // Completions run on the main queue, so waiting has to turn the main run loop; a plain sleep
    // would block the very work it waits for. Returns false if the predicate has not held within
    // the limit.
    static bool waitFor(const std::function<bool()>& predicate, double seconds = 20.0) {
        return RunLoop::main().runUntil(predicate, seconds);
    }
    // Every request answered and its completion run on the main queue.
    static void settle() {
        // The result is ignored, so a request that hangs shows up in the caller's own
        // expectations. The short run afterwards gives completions already queued their turn once
        // the count is zero.
        waitFor([] { return platform::HttpClient::shared().activeRequestCount() == 0; });
        RunLoop::main().runFor(0.05);
    }
    // An absent key gives an empty optional, which compares unequal to any json value, so one
    // EXPECT_EQ covers both a missing and a wrong entry.
    static std::optional<json> stored(const char* key) { return config().getEncodedPreferenceForKey(key); }

    std::unique_ptr<testsupport::DevServerEnvironment> env_;
};

TEST_F(ConfigFetch, InitializeFetchesInstallsAndStoresTheCredentials) {
    ASSERT_FALSE(config().getEncodedPreferences().has_value()) << "a first launch";
    Tovik::initialize("token-1", "site-1");
    EXPECT_TRUE(Tovik::mainInstance().initialized());
    ASSERT_TRUE(waitFor([] { return config().currentConfiguration() != nullptr; }));
    settle();

    auto requests = server().requestsForPath("/appconfig");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The whole query is compared, so the order of the parameters counts too. The 1.0 is the
    // bundle's short version string.
    EXPECT_EQ(requests[0].query, "lib=ios&apv=1.0&bt=debug");
    EXPECT_EQ(requests[0].header("x-authorized-token"), "token-1");
    EXPECT_EQ(requests[0].header("x-authorized-identity"), "site-1");
    // The exported names of the two headers are the names on the wire.
    EXPECT_STREQ(HEADER_X_AUTHORIZED_TOKEN, "x-authorized-token");
    EXPECT_STREQ(HEADER_X_AUTHORIZED_IDENTITY, "x-authorized-identity");
    // rfind with position 0 is a prefix test, so a port after the host name does not matter.
    EXPECT_EQ(requests[0].header("Host").rfind("config.tovik.com", 0), 0u) << "production service";

    auto installed = config().currentConfiguration();
    EXPECT_EQ(installed->appid, "site-app-1");
    EXPECT_TRUE(installed->isValidConfiguration());
    // The token is stored as a digest and the site id as it is.
    EXPECT_EQ(stored(SDKConfigManager::kTokenKey), json(SDKConfigManager::tokenDigest("token-1")));
    EXPECT_EQ(stored(SDKConfigManager::kSiteIdKey), json("site-1"));
    const std::string entry = defaults().stringForKey("tvkprf").value_or("");
    // The whole unscrambled entry is searched, so the raw token may not sit under some other key
    // either.
    EXPECT_EQ(SDKConfigManager::unscramble(entry).value_or("").find("token-1"), std::string::npos);

    // A second initialize does nothing, whatever it is given.
    LogCapture log;
    // All three arguments differ from the first call, so picking up any of them would show: a new
    // request, a log line, another token or another configuration object.
    Tovik::initialize("token-2", "site-2", true);
    settle();
    EXPECT_EQ(configRequests(), 1u);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(config().authToken(), "token-1");
    EXPECT_EQ(config().currentConfiguration(), installed);
}

TEST_F(ConfigFetch, BlankCredentialsLogOnlyTheirErrorAndChangeNothing) {
    struct Row {
        const char* token;
        const char* site;
        const char* error;
    };
    // Whitespace counts as blank. In the second row both values are blank and only the token error
    // is expected, which fixes the order of the checks: token first, then site id.
    for (const Row& r : {Row{"", "site-1", "Invalid Token"}, Row{" \n\t", "", "Invalid Token"},
                         Row{"token-1", "  ", "Invalid Site ID"}, Row{"token-1", "", "Invalid Site ID"}}) {
        LogCapture log;
        Tovik::initialize(r.token, r.site);
        settle();
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << r.token << "/" << r.site;
        EXPECT_EQ(lines[0].text, r.error);
        EXPECT_EQ(lines[0].level, spdlog::level::err);
        // Since a refused call leaves the SDK uninitialized, the next row can call initialize
        // again without disabling first.
        EXPECT_FALSE(Tovik::mainInstance().initialized());
        EXPECT_EQ(configRequests(), 0u);
    }
}

TEST_F(ConfigFetch, PlainEntriesOfAnEarlierVersionMoveIntoTheScrambledEntry) {
    defaults().setString("tovik_token", "token-1");
    defaults().setString("tovik_dite_id", "site-1");
    defaults().setString("_tovik_user_id", "0123456789abcdef0123456789abcdef");
    Tovik::initialize("token-1", "site-1");
    // Checked without turning the run loop, so the old entries must be gone by the time initialize
    // returns.
    for (const char* key : {"tovik_token", "tovik_dite_id", "_tovik_user_id"})
        EXPECT_FALSE(defaults().objectForKey(key).has_value()) << key;
    EXPECT_EQ(config().savedUserId(), "0123456789abcdef0123456789abcdef") << "same credentials: nothing wiped";
    ASSERT_TRUE(waitFor([] { return config().currentConfiguration() != nullptr; }));
    settle();
    EXPECT_EQ(stored(SDKConfigManager::kTokenKey), json(SDKConfigManager::tokenDigest("token-1")));
    // Checked a second time because storing the credentials after the answer must not drop the
    // migrated user id.
    EXPECT_EQ(config().savedUserId(), "0123456789abcdef0123456789abcdef");
}

TEST_F(ConfigFetch, OtherCredentialsThanTheStoredOnesWipeTheUserDataBeforeTheRequest) {
    // Imitates an earlier launch by writing what a successful fetch stores: the digest, not the
    // token itself. A raw token here would count as different credentials whatever initialize is
    // given.
    config().saveEncodedPreference(SDKConfigManager::tokenDigest("token-1"), SDKConfigManager::kTokenKey);
    config().saveEncodedPreference("site-1", SDKConfigManager::kSiteIdKey);
    config().saveUserId("0123456789abcdef0123456789abcdef");
    defaults().setString("tovik_user_identity", "old");

    // Only the token differs; one changed credential is enough for the wipe.
    Tovik::initialize("token-2", "site-1");
    // The wipe ran inside initialize, before the request went out.
    EXPECT_FALSE(defaults().objectForKey("tvkprf").has_value());
    EXPECT_FALSE(defaults().objectForKey("tovik_user_identity").has_value());
    ASSERT_TRUE(waitFor([] { return config().currentConfiguration() != nullptr; }));
    settle();
    EXPECT_EQ(stored(SDKConfigManager::kTokenKey), json(SDKConfigManager::tokenDigest("token-2")));
    EXPECT_FALSE(config().savedUserId().has_value()) << "the next session gets a new anonymous user";
}

TEST_F(ConfigFetch, InvalidDocumentIsInstalledAndKeepsEveryGateClosed) {
    json doc = quietDocument();
    doc["appid"] = "";
    doc["token"] = "video-secret";
    // Sampling goes from 0 to 100 so that it cannot be what keeps the gate closed; the empty appid
    // has to do that.
    doc["baseConfig"]["sampling"] = 100;
    server().config().setConfigDocument(doc.dump());
    LogCapture log;
    Tovik::initialize("token-1", "site-1");
    ASSERT_TRUE(waitFor([] { return config().currentConfiguration() != nullptr; }));
    settle();
    auto installed = config().currentConfiguration();
    EXPECT_FALSE(installed->isValidConfiguration());
    EXPECT_FALSE(installed->canStartUBA());
    auto warnings = log.linesContaining("Invalid Configuration Fetched : ");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, spdlog::level::warn);
    EXPECT_NE(warnings[0].text.find("\"appid\":\"\""), std::string::npos) << "the raw answer is shown";
    // The raw answer is logged, yet neither the token inside the document nor the one given to
    // initialize may appear in any line.
    for (const auto& line : log.texts()) {
        EXPECT_EQ(line.find("video-secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("token-1"), std::string::npos) << line;
    }
    EXPECT_GE(log.count("Invalid Configuration : app id is empty"), 1u);
    EXPECT_EQ(stored(SDKConfigManager::kSiteIdKey), json("site-1"));
}

TEST_F(ConfigFetch, UnmappableAnswerLeavesNoConfigurationButStoresTheCredentials) {
    json missingSection = quietDocument();
    missingSection.erase("behaviorConfig");
    // Both bodies are well-formed JSON, so the fetch itself succeeds and only the mapping fails:
    // one lacks a section, the other is an array instead of an object.
    for (const std::string& body : {missingSection.dump(), std::string("[1,2,3]")}) {
        Tovik::disable();
        // Without this the site id stored for the first body would satisfy the wait below at once
        // for the second.
        config().clearConfigAndUser();
        server().config().setConfigDocument(body);
        LogCapture log;
        Tovik::initialize("token-1", "site-1");
        // Waits for the stored site id, because the configuration stays null here and cannot
        // signal the end of the fetch.
        ASSERT_TRUE(waitFor([] { return stored(SDKConfigManager::kSiteIdKey).has_value(); })) << body;
        settle();
        EXPECT_EQ(config().currentConfiguration(), nullptr) << body;
        EXPECT_EQ(stored(SDKConfigManager::kTokenKey), json(SDKConfigManager::tokenDigest("token-1")));
        EXPECT_EQ(log.count("Error generating config model : "), 1u) << body;
        EXPECT_EQ(log.count("Invalid Configuration Fetched : "), 1u) << body;
    }
}

TEST_F(ConfigFetch, FailedFetchLogsOnceAndKeepsThePreviousDocument) {
    Tovik::initialize("token-1", "site-1");
    ASSERT_TRUE(waitFor([] { return config().currentConfiguration() != nullptr; }));
    settle();
    const auto previous = config().currentConfiguration();

    struct Row {
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> repair;
    };
    const auto certificate = env_->certificateBundle() / "config.tovik.com.der";
    const auto moved = env_->root() / "config.tovik.com.der.moved";
    // The status row keeps a valid body, so the 500 alone must fail it. The nested row is 50000
    // opening and 50000 matching closing brackets, which is correct syntax, so it has to be
    // refused for its depth.
    const std::vector<Row> rows = {
        {"status", [&] { server().config().setConfigStatus(500); }, [&] { server().config().setConfigStatus(200); }},
        {"not_json", [&] { server().config().setConfigDocument("{not json"); },
         [&] { server().config().setConfigDocument(quietDocument().dump()); }},
        {"nested_too_deeply", [&] { server().config().setConfigDocument(std::string(50000, '[') + std::string(50000, ']')); },
         [&] { server().config().setConfigDocument(quietDocument().dump()); }},
        {"pinning", [&] { std::filesystem::rename(certificate, moved); },
         [&] { std::filesystem::rename(moved, certificate); }},
    };
    for (const auto& r : rows) {
        r.breakIt();
        LogCapture log;
        // Fetches directly, since a second initialize would do nothing.
        config().fetchSDKConfiguration();
        settle();
        // Repaired before the expectations, so the next row meets only its own fault.
        r.repair();
        EXPECT_EQ(log.count("Error fetching configuration from server: "), 1u) << r.name;
        EXPECT_EQ(config().currentConfiguration(), previous) << r.name;
        for (const auto& line : log.texts()) {
            EXPECT_EQ(line.find("token-1"), std::string::npos) << r.name << ": " << line;
            EXPECT_EQ(line.find("apv="), std::string::npos) << r.name << ": the address is named without query";
        }
        // Another second with the capture still open would reveal a delayed retry as a second
        // error line.
        RunLoop::main().runFor(1.0);
        EXPECT_EQ(log.count("Error fetching configuration from server: "), 1u) << r.name << ": no retry";
    }
    // The pinned request was refused before any byte of it was sent.
    EXPECT_EQ(configRequests(), 4u);
}

TEST_F(ConfigFetch, AppVersionWithBlanksAndAmpersandStillFetches) {
    auto bundle = platform::Bundle::mainBundle();
    bundle->setInfoValue("CFBundleShortVersionString", "2.0 beta & more");
    Tovik::initialize("token-1", "site-1");
    bool arrived = waitFor([] { return config().currentConfiguration() != nullptr; });
    // The version is put back before the assertion, because a failing ASSERT_TRUE returns from the
    // test and would leave the changed bundle to later tests.
    bundle->setInfoValue("CFBundleShortVersionString", "1.0");
    ASSERT_TRUE(arrived);
    auto requests = server().requestsForPath("/appconfig");
    ASSERT_EQ(requests.size(), 1u);
    // Each blank becomes %20 and the ampersand %26; a bare ampersand would end apv and begin
    // another parameter.
    EXPECT_EQ(requests[0].query, "lib=ios&apv=2.0%20beta%20%26%20more&bt=debug");
}

TEST_F(ConfigFetch, DevelopmentFlagUsesTheDevelopmentService) {
    Tovik::initialize("token-1", "site-1", true);
    ASSERT_TRUE(waitFor([] { return config().currentConfiguration() != nullptr; }));
    EXPECT_TRUE(config().isDev());
    EXPECT_EQ(config().tovikConfigUrl(), "https://config-dev.tovik.com/");
    auto requests = server().requestsForPath("/appconfig");
    ASSERT_EQ(requests.size(), 1u);
    // The same local server answers for both host names, so the Host header is what tells which
    // service was addressed.
    EXPECT_EQ(requests[0].header("Host").rfind("config-dev.tovik.com", 0), 0u);
}

TEST_F(ConfigFetch, DisableClearsCredentialsAndConfigurationAndAllowsANewInitialize) {
    Tovik::initialize("token-1", "site-1");
    ASSERT_TRUE(waitFor([] { return config().currentConfiguration() != nullptr; }));
    settle();
    LogCapture log;
    Tovik::disable();
    EXPECT_FALSE(Tovik::mainInstance().initialized());
    EXPECT_FALSE(config().authToken().has_value());
    EXPECT_FALSE(config().siteId().has_value());
    EXPECT_EQ(config().currentConfiguration(), nullptr);
    EXPECT_EQ(log.count("Tovik SDK Version 1.5.3 Disabled"), 1u);
    // The capture spans both calls, so a count still at 1 means the second one logged nothing
    // more.
    Tovik::disable();
    EXPECT_EQ(log.count("Tovik SDK Version 1.5.3 Disabled"), 1u) << "disable when not initialized does nothing";

    Tovik::initialize("token-1", "site-1");
    EXPECT_TRUE(Tovik::mainInstance().initialized());
    // The configuration was null after disable, so a non-null one here must come from the new
    // fetch.
    EXPECT_TRUE(waitFor([] { return config().currentConfiguration() != nullptr; }));
}

TEST_F(ConfigFetch, AnswerArrivingAfterDisableInstallsNothing) {
    devserver::Fault slow;
    // The delay holds the answer back until after disable, which follows initialize without a turn
    // of the run loop.
    slow.delaySeconds = 0.5;
    server().setFault("/appconfig", slow);
    Tovik::initialize("token-1", "site-1");
    Tovik::disable();
    settle();
    // The request did reach the server, so the missing configuration and credentials come from the
    // answer being dropped, not from a request that was not sent.
    EXPECT_EQ(configRequests(), 1u);
    EXPECT_EQ(config().currentConfiguration(), nullptr);
    EXPECT_FALSE(stored(SDKConfigManager::kTokenKey).has_value());
}

}  // namespace
}  // namespace tovik
