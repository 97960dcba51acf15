// The facade's session start rule: on the manual clock the 0.5 s wait for a configuration, the
// once-per-activation guard, authorized-users-only mode and the user filter's late answer.
//
// The tests run in this file's order: the ones without a user identifier first, because a user
// identifier passed to initialize stays for the whole process.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TovikSDK/Tovik.h"
#include "facade/TovikPrivate.h"
#include "core/SDKConfigManager.h"
#include "core/config/ConfigDocuments.h"
#include "core/config/LogCapture.h"
#include "devserver/ConfigService.h"
#include "devserver/EventCollectionService.h"
#include "facade/FacadeTestSupport.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "support/DevServerEnvironment.h"

namespace tovik {
namespace {

using nlohmann::json;
using platform::RunLoop;
using testsupport::LogCapture;

constexpr const char* kStarted = "Tovik is enabled for 100 percent of your users";
constexpr const char* kAuthorizedOnly = "Tovik is enabled for authorized users ONLY";
constexpr const char* kNoUserId =
    "Tovik is enabled for authorized users ONLY but no user id was found. Please initialize TovikSDK using "
    "initialize:token siteId: userId: and pass in a user id.";

TovikPrivate& facade() { return TovikPrivate::mainInstance(); }
SDKConfigManager& config() { return SDKConfigManager::sharedInstance(); }

// A valid document that records no video (the start rule is under test, not the recorder).
json startDocument(bool authorizedUsersOnly = false) {
    json doc = testsupport::validConfigurationDocument();
    doc["replayConfig"]["enabled"] = false;
    doc["baseConfig"]["onlyEnableToAuthorizedUsers"] = authorizedUsersOnly;
    return doc;
}

std::shared_ptr<ConfigurationModel> model(const json& doc) {
    auto m = ConfigurationModel::initWithDictionary(doc);
    EXPECT_TRUE(m);
    return m;
}

class StartRule : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Clock::install(clock_);
        config().setCurrentConfiguration(nullptr);
        facade().clearStartSessionGuard();
        facade().setAppWillEnterForeground(true);
    }
    void TearDown() override {
        // End any retry chain that is still waiting, then leave a clean activation behind.
        config().setCurrentConfiguration(model(startDocument()));
        RunLoop::main().runFor(1.0);
        config().setCurrentConfiguration(nullptr);
        facade().clearStartSessionGuard();
        platform::Clock::install(nullptr);
    }
    std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
};

TEST_F(StartRule, WithoutConfigurationRetriesEveryHalfSecondUntilOneExists) {
    LogCapture log;
    facade().startOrResumeSessionForceNewSession(false);
    RunLoop::main().runFor(1.75);  // retries at 0.5, 1.0 and 1.5 s
    EXPECT_EQ(log.count(kStarted), 0u);
    EXPECT_FALSE(facade().didCallStartSession()) << "waiting leaves the guard alone";

    config().setCurrentConfiguration(model(startDocument()));
    RunLoop::main().runFor(0.2);  // 1.95 s: the next retry is due at 2.0 s
    EXPECT_EQ(log.count(kStarted), 0u);
    RunLoop::main().runFor(0.1);
    EXPECT_EQ(log.count(kStarted), 1u);
    EXPECT_TRUE(facade().didCallStartSession());
    RunLoop::main().runFor(5.0);
    EXPECT_EQ(log.count(kStarted), 1u) << "the retries stop once a start went through";
}

TEST_F(StartRule, GuardLetsOneStartThroughPerActivation) {
    config().setCurrentConfiguration(model(startDocument()));
    LogCapture log;
    facade().startOrResumeSessionForceNewSession(false);
    facade().startOrResumeSessionForceNewSession(true);  // a forced second request does nothing either
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(log.count(kStarted), 1u);

    facade().clearStartSessionGuard();  // the app resigned and became active again
    facade().startOrResumeSessionForceNewSession(true);
    facade().startOrResumeSessionForceNewSession(false);
    EXPECT_EQ(log.count(kStarted), 2u);
}

TEST_F(StartRule, WhicheverRequestRunsFirstOnceTheConfigurationExistsWins) {
    LogCapture log;
    facade().startOrResumeSessionForceNewSession(false);  // waits
    RunLoop::main().runFor(0.3);
    config().setCurrentConfiguration(model(startDocument()));
    facade().startOrResumeSessionForceNewSession(true);  // as when the configuration answer asks
    EXPECT_EQ(log.count(kStarted), 1u);
    RunLoop::main().runFor(2.0);  // the waiting retry finds the guard set
    EXPECT_EQ(log.count(kStarted), 1u);
}

TEST_F(StartRule, AuthorizedUsersOnlyWithoutUserIdStartsNothing) {
    ASSERT_FALSE(facade().passedInUserId().has_value());
    config().setCurrentConfiguration(model(startDocument(/*authorizedUsersOnly=*/true)));
    LogCapture log;
    facade().startOrResumeSessionForceNewSession(true);
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(log.count(kNoUserId), 1u);
    EXPECT_EQ(log.count(kStarted), 0u);
    EXPECT_TRUE(facade().didCallStartSession()) << "the activation is used up";
    facade().startOrResumeSessionForceNewSession(true);
    EXPECT_EQ(log.count(kNoUserId), 1u);
}

TEST_F(StartRule, UserCheckWithoutUserIdAnswersNoAtOnce) {
    int answers = 0;
    bool answer = true;
    facade().isUserEnabled(std::nullopt, [&](bool enabled) {
        ++answers;
        answer = enabled;
    });
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(answer);
    facade().isUserEnabled(std::nullopt, nullptr);  // no completion: nothing to call
}

// With a user identifier: initialize against the local configuration service and its user filter.
class AuthorizedUsers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env_ = new testsupport::DevServerEnvironment([](devserver::DevServer& server) {
            server.config().setConfigDocument(startDocument().dump());
            server.config().setUserFilterBody("{}");
        });
    }
    static void TearDownTestSuite() {
        Tovik::disable();
        delete env_;
        env_ = nullptr;
    }
    // The user filter is a real request: these tests run on the system clock and wait for it.
    // Each test may run alone in its process: it initializes with the user identifier when no
    // earlier test did.
    void SetUp() override {
        ASSERT_TRUE(env_->started());
        if (!facade().initialized()) {
            Tovik::initialize("token-u", "site-u", "user 1/a");
            ASSERT_TRUE(RunLoop::main().runUntil([] { return config().currentConfiguration() != nullptr; }, 30.0));
            settle();
        }
    }

    // Pumps the main run loop until every request has answered and its completion ran.
    static void settle() {
        RunLoop::main().runUntil([] { return platform::HttpClient::shared().activeRequestCount() == 0; }, 30.0);
        RunLoop::main().runFor(0.1);
    }
    static std::size_t userFilterRequests() { return env_->server().requestsForPath("/userfilter/config").size(); }

    // One activation: the start rule with the user filter answering `body`.
    static void activate(const std::string& body, bool stillActiveWhenAnswered) {
        env_->server().config().setUserFilterBody(body);
        facade().clearStartSessionGuard();
        facade().setAppWillEnterForeground(true);
        const auto before = userFilterRequests();
        facade().startOrResumeSessionForceNewSession(false);
        if (!stillActiveWhenAnswered) facade().setAppWillEnterForeground(false);  // resigned meanwhile
        RunLoop::main().runUntil([&] { return userFilterRequests() > before; }, 30.0);
        settle();
    }

    static testsupport::DevServerEnvironment* env_;
};

testsupport::DevServerEnvironment* AuthorizedUsers::env_ = nullptr;

TEST_F(AuthorizedUsers, InitializeWithUserIdAsksTheUserFilterAboutIt) {
    Tovik::disable();
    facade().clearStartSessionGuard();
    facade().setAppWillEnterForeground(true);
    env_->server().config().setUserFilterBody("{}");
    const auto before = userFilterRequests();
    LogCapture log;
    // Three string literals: the user identifier form, never the development flag.
    Tovik::initialize("token-u", "site-u", "user 1/a");
    EXPECT_TRUE(facade().onlyEnableForAuthorizedUsers());
    EXPECT_EQ(facade().passedInUserId(), "user 1/a");
    ASSERT_TRUE(RunLoop::main().runUntil([] { return config().currentConfiguration() != nullptr; }, 30.0));
    RunLoop::main().runUntil([&] { return userFilterRequests() > before; }, 30.0);
    settle();
    auto asked = env_->server().requestsForPath("/userfilter/config");
    ASSERT_EQ(asked.size(), before + 1) << "the configuration answer led to one question";
    EXPECT_EQ(asked.back().query, "userid=user+1%2Fa");
    EXPECT_EQ(asked.back().header("x-authorized-token"), "token-u");
    EXPECT_EQ(asked.back().header("x-authorized-identity"), "site-u");
    EXPECT_EQ(log.count(kAuthorizedOnly), 1u);
    EXPECT_EQ(log.count("Tovik is disabled for user : user 1/a"), 1u) << "{} does not enable";
    EXPECT_EQ(log.count(kStarted), 0u);
}

TEST_F(AuthorizedUsers, EnabledUserStartsOnlyWhileTheAppIsStillActive) {
    struct Row {
        const char* body;
        bool stillActive;
        bool starts;
        bool turnedDown;
    };
    for (const Row& r : {Row{R"({"ReplayEnabled": true})", true, true, false},
                         Row{R"({"ReplayEnabled": true})", false, false, false},
                         Row{R"({"ReplayEnabled": false})", true, false, true},
                         Row{R"({"ReplayEnabled": null})", true, false, true},
                         Row{R"(["ReplayEnabled"])", true, false, true}}) {
        LogCapture log;
        activate(r.body, r.stillActive);
        EXPECT_EQ(log.count("Tovik is enabled for user : user 1/a"), r.starts ? 1u : 0u) << r.body;
        EXPECT_EQ(log.count("Tovik is disabled for user : user 1/a"), r.turnedDown ? 1u : 0u) << r.body;
        EXPECT_EQ(log.count(kStarted), 0u) << "the sampling path is not taken in this mode";
    }
}

TEST_F(AuthorizedUsers, FailingUserFilterLogsAndTurnsTheUserDown) {
    env_->server().config().setUserFilterStatus(404);
    LogCapture log;
    activate("{}", true);
    env_->server().config().setUserFilterStatus(200);
    EXPECT_EQ(log.count("Error checking is user enabled: "), 1u);
    EXPECT_EQ(log.count("Tovik is disabled for user : user 1/a"), 1u);
    for (const auto& line : log.texts()) EXPECT_EQ(line.find("token-u"), std::string::npos) << line;
}

TEST_F(AuthorizedUsers, ALaterInitializeWithoutUserIdKeepsTheMode) {
    Tovik::disable();
    EXPECT_FALSE(facade().initialized());
    Tovik::initialize("token-u", "site-u");
    EXPECT_TRUE(facade().initialized());
    EXPECT_TRUE(facade().onlyEnableForAuthorizedUsers());
    EXPECT_EQ(facade().passedInUserId(), "user 1/a");
    settle();
}

// In user-identifier mode, on the manual clock: after a background idle end whose configuration was
// dropped, the configuration answer's unforced start comes before the activation's forced retry. The
// finished session is not resumed: the activation gets a new session and its events are uploaded.
class AuthorizedUsersAfterIdle : public facadetest::FacadeFixture {
protected:
    static void SetUpTestSuite() {
        collector_ = std::make_shared<devserver::EventCollectionService>(facadetest::kToken);
        json doc = facadetest::configurationDocument(300);
        doc["behaviorConfig"]["eventUploadInterval"] = 10;
        env_ = new testsupport::DevServerEnvironment([doc](devserver::DevServer& server) {
            server.addService(collector_);
            server.config().setConfigDocument(doc.dump());
            server.config().setUserFilterBody(R"({"ReplayEnabled": true})");
        });
    }
    static void TearDownTestSuite() {
        FacadeFixture::TearDownTestSuite();
        collector_.reset();
    }
    static std::size_t customEventsReceived(const std::string& sessionId, const std::string& key) {
        std::size_t n = 0;
        for (const auto& event : collector_->eventsOfSession(sessionId)) {
            const auto& d = event.at("d");
            n += d.at("et") == static_cast<int>(EventType::Custom) && d.value("k", "") == key;
        }
        return n;
    }
    static std::shared_ptr<devserver::EventCollectionService> collector_;
};

std::shared_ptr<devserver::EventCollectionService> AuthorizedUsersAfterIdle::collector_;

TEST_F(AuthorizedUsersAfterIdle, ReturnAfterTheIdleEndRecordsANewSessionThatIsUploaded) {
    auto& app = platform::Application::shared();
    facade().setAppWillEnterForeground(true);  // launched and active
    Tovik::initialize(facadetest::kToken, facadetest::kSiteId, "user-1");
    ASSERT_TRUE(RunLoop::main().runUntil([] { return sessions().currentSession() != nullptr; }, 30));
    SessionPtr first = sessions().currentSession();
    facade().track("before");
    RunLoop::main().runFor(0.5);

    app.enterBackground();
    RunLoop::main().runFor(300.5);  // the idle end: uploaded at once
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return customEventsReceived(first->sessionId(), "before") == 1; }, 30));
    RunLoop::main().runFor(10);  // accepted: the session leaves the queue; the configuration is dropped
    ASSERT_FALSE(config().currentConfiguration());

    app.enterForeground();
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            auto current = sessions().currentSession();
            return current && current != first && !current->finished();
        },
        30));
    SessionPtr second = sessions().currentSession();
    EXPECT_NE(second->sessionId(), first->sessionId());
    facade().track("after return");
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return customEventsReceived(second->sessionId(), "after return") == 1; }, 60))
        << "the activation's events reach the collection service";
    std::size_t pageViews = 0;
    for (const auto& event : collector_->eventsOfSession(second->sessionId())) {
        pageViews += event.at("d").at("et") == static_cast<int>(EventType::NativePageView);
    }
    EXPECT_GE(pageViews, 1u) << "the activation's page view is in the new session";
    EXPECT_EQ(customEventsReceived(first->sessionId(), "after return"), 0u);
}

}  // namespace
}  // namespace tovik
