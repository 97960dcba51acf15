// Host-facing operations: custom events and identity waiting for a session, the view-controller mask
// list, the masking and feedback forwards, and the debug delegate.
#include <gtest/gtest.h>

#include <atomic>

#include "facade/FacadeTestSupport.h"
#include "facade/MaskingRegistryForwarder.h"
#include "feedback/FeedbackContainerViewController.h"
#include "platform/logging/Log.h"

namespace tovik::facadetest {
namespace {

using nlohmann::json;
using platform::RunLoop;

class HostOperationsTest : public FacadeFixture {
protected:
    void SetUp() override {
        FacadeFixture::SetUp();
        masked.clear();
        MaskingRegistryForwarder::Providers fake;
        fake.addToMaskedView = [this](const MaskingRegistryForwarder::ViewPtr& v) { masked.push_back(v); };
        MaskingRegistryForwarder::setProviders(std::move(fake));
    }
    void TearDown() override {
        MaskingRegistryForwarder::setProviders({});
        FacadeFixture::TearDown();
    }
    std::vector<MaskingRegistryForwarder::ViewPtr> masked;
};

TEST_F(HostOperationsTest, TrackBeforeTheFirstSessionIsRecordedOnceItExists) {
    initialize();
    sessions().forceStartNewSessionWhenNeeded();
    facade().track("Checkout", {{"items", 2}});
    RunLoop::main().runFor(1.5);
    sessions().startOrResumeSessionForceNewSession(true);
    const double startedAt = nowMs();
    RunLoop::main().runFor(1.0);
    const auto recorded = customEvents(currentEvents(), "Checkout");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]->value(), (json{{"items", 2}}));
    EXPECT_EQ(recorded[0]->t(), static_cast<std::int64_t>(startedAt)) << "stamped when finally recorded, at the start";
}

TEST_F(HostOperationsTest, IdentifyStoresTheIdentityAndRecordsItUnlessBlank) {
    initialize();
    for (const auto& [identity, recorded] : std::vector<std::pair<std::string, std::size_t>>{{"  \n", 0}, {"ada", 1}}) {
        SCOPED_TRACE(identity);
        const auto before = countOfType(currentEvents(), EventType::Identity);
        facade().identify(identity);
        RunLoop::main().runFor(0.1);
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey(kIdentityKey), identity);
        EXPECT_EQ(countOfType(currentEvents(), EventType::Identity) - before, recorded);
    }
}

TEST_F(HostOperationsTest, ViewControllerListMasksOnlyNamedControllersWhenSwitchedOn) {
    struct Case {
        const char* name;
        bool enabled;
        std::vector<std::string> list;
        bool masks;
    };
    const Case cases[] = {
        {"named and switched on", true, {"UIViewController"}, true},
        {"named but switched off", false, {"UIViewController"}, false},
        {"another class", true, {"UINavigationController"}, false},
        {"empty list", true, {}, false},
    };
    initialize();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        masked.clear();
        json document = configurationDocument();
        document["replayConfig"]["enableViewControllerBlacklist"] = c.enabled;
        document["replayConfig"]["maskedViewControllerBlacklist"] = c.list;
        SDKConfigManager::sharedInstance().setCurrentConfiguration(configurationModel(document));
        facade().handleViewControllerBlacklistForViewController(root_);
        ASSERT_EQ(masked.size(), c.masks ? 1u : 0u);
        if (c.masks) {
            EXPECT_EQ(masked[0], root_->view());
        }
    }
}

TEST_F(HostOperationsTest, ScreenMaskingHopsToTheMainQueueAndFeedbackIsForwarded) {
    facade().markScreenAsSensitiveInformation();
    EXPECT_TRUE(masked.empty());
    RunLoop::main().runFor(0);
    ASSERT_EQ(masked.size(), 1u);
    EXPECT_EQ(masked[0], root_->view());

    EXPECT_FALSE(facade().isShowingFeedback()) << "no form was ever shown";
    facade().showFeedbackWithPreviewMode("form-9", true);
    ASSERT_TRUE(facade().currentFeedback());
    EXPECT_EQ(facade().currentFeedback()->feedbackId(), "form-9");
    EXPECT_TRUE(facade().currentFeedback()->isPreviewMode());
}

// A delegate that logs from inside its callback neither deadlocks nor hears its own line back.
TEST_F(HostOperationsTest, DebugDelegateHearsSessionStartsAndLogLinesWithoutRecursion) {
    struct Delegate : TovikSDKDebugProtocol {
        std::vector<std::string> sessions;
        std::vector<std::string> lines;
        void didStartSession(const std::string& id) override { sessions.push_back(id); }
        void tovikDebugLog(const std::string& line) override {
            lines.push_back(line);
            platform::Log::logger()->warn("delegate saw a line");
        }
    };
    auto delegate = std::make_shared<Delegate>();
    facade().setDebugDelegate(delegate);
    initialize();
    ASSERT_TRUE(sessions().currentSession());
    EXPECT_EQ(delegate->sessions, std::vector<std::string>{sessions().currentSession()->sessionId()});

    delegate->lines.clear();
    platform::Log::logger()->warn("host visible line");
    ASSERT_EQ(delegate->lines.size(), 1u);
    EXPECT_EQ(delegate->lines[0], "[TovikSDK] : host visible line");

    // A delegate that hears only session starts gets no lines and causes no failure.
    struct StartsOnly : TovikSDKDebugProtocol {
        int starts = 0;
        void didStartSession(const std::string&) override { ++starts; }
    };
    auto startsOnly = std::make_shared<StartsOnly>();
    facade().setDebugDelegate(startsOnly);
    platform::Log::logger()->warn("another line");
    sessions().startOrResumeSessionForceNewSession(true);
    EXPECT_EQ(startsOnly->starts, 1);
    facade().setDebugDelegate(nullptr);
}

}  // namespace
}  // namespace tovik::facadetest
