// Host-facing operations: custom events and identity waiting for a session, the view-controller mask
// list, the masking and feedback forwards, and the debug delegate.
#include <gtest/gtest.h>

#include <atomic>

#include "facade/FacadeTestSupport.h"
#include "facade/MaskingRegistryForwarder.h"
#include "feedback/FeedbackContainerViewController.h"
#include "core/config/LogCapture.h"
#include "platform/logging/Log.h"

namespace tovik::facadetest {
namespace {

using nlohmann::json;
using platform::RunLoop;

// Swaps the masking forwarder's add provider for a recorder, so a test can tell which views the
// facade asked to mask. Host calls go in through facade() or Tovik::mainInstance(),
// RunLoop::main().runFor() moves time and runs the main queue, and recorded events or captured log
// lines are read back afterwards. SetUp does not initialize the facade; a test that needs it calls
// initialize() itself.
class HostOperationsTest : public FacadeFixture {
protected:
    // One test runs TearDown and SetUp again between its cases on the same object, so masked is
    // emptied here and not left to construction.
    void SetUp() override {
        FacadeFixture::SetUp();
        masked.clear();
        MaskingRegistryForwarder::Providers fake;
        fake.addToMaskedView = [this](const MaskingRegistryForwarder::ViewPtr& v) { masked.push_back(v); };
        MaskingRegistryForwarder::setProviders(std::move(fake));
    }
    void TearDown() override {
        // The provider captures this and is held by a static registry, so it has to go before the
        // fixture does; a later masking call would otherwise push into a destroyed vector.
        MaskingRegistryForwarder::setProviders({});
        FacadeFixture::TearDown();
    }
    std::vector<MaskingRegistryForwarder::ViewPtr> masked;

public:
    // Public because the case lambdas are written in a class derived from this one and call it
    // through a HostOperationsTest&, an access C++ refuses for protected members.
    void initializeForCase() { initialize(); }
};

TEST_F(HostOperationsTest, TrackBeforeTheFirstSessionIsRecordedOnceItExists) {
    initialize();
    // Puts the facade in the state where a session is expected but none is current, so the track
    // call below waits and is not dropped.
    sessions().forceStartNewSessionWhenNeeded();
    facade().track("Checkout", {{"items", 2}});
    // Puts 1.5 s between the call and the session start. A stamp taken at the call would be 1500
    // ms too early and fail the last check.
    RunLoop::main().runFor(1.5);
    sessions().startOrResumeSessionForceNewSession(true);
    // Read with no pumping since the start, so the manual clock still shows the moment the waiting
    // call was replayed and the stamps can be compared exactly.
    const double startedAt = nowMs();
    RunLoop::main().runFor(1.0);
    const auto recorded = customEvents(currentEvents(), "Checkout");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]->value(), (json{{"items", 2}}));
    EXPECT_EQ(recorded[0]->t(), static_cast<std::int64_t>(startedAt)) << "stamped when finally recorded, at the start";
}

// Calls that need a session when none will come: dropped at once, with one log line for the run of
// them, leaving nothing scheduled on the main queue.
TEST_F(HostOperationsTest, CallsWithNoSessionToComeAreDroppedAndScheduleNothing) {
    // arrange brings a freshly set-up facade into a state where no session will come; logged is
    // the start of the one line expected for that state.
    struct Case {
        const char* name;
        std::function<void(HostOperationsTest&)> arrange;
        const char* logged;
    };
    const Case cases[] = {
        {"before initialize", [](HostOperationsTest&) {}, "Tovik is not initialized: track and the calls after it"},
        {"after disable",
         [](HostOperationsTest& t) {
             t.initializeForCase();
             Tovik::disable();
         },
         "Tovik is disabled: track and the calls after it"},
        {"a sampled-out user",
         [](HostOperationsTest& t) {
             json document = configurationDocument();
             // Sampling 0 has to be on the server before initialize() for this user to be left
             // out. The usual document goes back right after, because env_ is reachable from a
             // lambda without captures and so does not belong to this one test object.
             document["baseConfig"]["sampling"] = 0;
             env_->server().config().setConfigDocument(document.dump());
             t.initializeForCase();
             env_->server().config().setConfigDocument(configurationDocument().dump());
         },
         "Tovik does not record this user: track and the calls after it"},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already run SetUp for the first case and will run TearDown after the last, so
        // only the changes between cases are made by hand and the calls stay paired.
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        c.arrange(*this);
        ASSERT_FALSE(sessions().currentSession());
        // Lets whatever arrange left on the main queue run out first, so that the count taken next
        // is a steady baseline.
        RunLoop::main().runFor(60);
        const std::size_t scheduledBefore = RunLoop::main().pendingBlockCount();
        testsupport::LogCapture log;
        // 200 rounds of four calls make 800 dropped calls, which must still give a single log
        // line.
        for (int i = 0; i < 200; ++i) {
            auto& tovik = Tovik::mainInstance();
            tovik.track("Dropped", {{"i", i}});
            tovik.addSessionProperties({{"i", i}});
            tovik.addUserPropertiesJson(R"({"i": 1})");
            tovik.identify("ada");
        }
        EXPECT_EQ(facade().callsWaitingForSession(), 0u);
        RunLoop::main().runFor(60);
        EXPECT_EQ(RunLoop::main().pendingBlockCount(), scheduledBefore) << "before: " << scheduledBefore;
        // Both texts belong to the same line: this one shows it came once for the whole run, the
        // next that it names the right reason.
        EXPECT_EQ(log.count("the calls after it that need a session are dropped"), 1u);
        EXPECT_EQ(log.count(c.logged), 1u);
        EXPECT_FALSE(sessions().currentSession());
    }
}

// While the first session is about to start, calls wait in one buffer: replayed in call order once the
// session exists, each stamped then; past the cap the oldest go, counted in the log.
TEST_F(HostOperationsTest, CallsBeforeTheSessionArriveInCallOrderAndTheBufferKeepsItsCap) {
    initialize();
    sessions().forceStartNewSessionWhenNeeded();
    ASSERT_FALSE(sessions().currentSession());
    auto& tovik = Tovik::mainInstance();
    // Divisible by three, so each kind of call is made 1000 times. One counter runs through all
    // three kinds, which makes a replay that groups calls by kind show up as a break in the order.
    constexpr int kCalls = 3000;
    for (int i = 0; i < kCalls; ++i) {
        switch (i % 3) {
            case 0:
                tovik.track("W", {{"i", i}});
                break;
            case 1:
                tovik.addSessionProperties({{"i", i}});
                break;
            default:
                tovik.addUserPropertiesJson("{\"i\": " + std::to_string(i) + "}");
                break;
        }
    }
    EXPECT_EQ(facade().callsWaitingForSession(), static_cast<std::size_t>(kCalls));
    // Taken after the calls and compared with "at most", since blocks that were already queued may
    // run during the 60 s and lower the count.
    const std::size_t scheduled = RunLoop::main().pendingBlockCount();
    RunLoop::main().runFor(60);
    EXPECT_LE(RunLoop::main().pendingBlockCount(), scheduled) << "waiting calls schedule nothing";
    EXPECT_FALSE(sessions().currentSession());

    sessions().startOrResumeSessionForceNewSession(true);
    const auto startedAt = static_cast<std::int64_t>(nowMs());
    EXPECT_EQ(facade().callsWaitingForSession(), 0u);
    RunLoop::main().runFor(0.5);
    std::vector<int> order;
    for (const auto& e : currentEvents()) {
        const auto type = e->eventType();
        if (type != EventType::Custom && type != EventType::SessionProperty && type != EventType::UserProperty) continue;
        const std::int64_t stamp = e->t();  // before the wire form rewrites it
        const json d = e->asJsonDictionary().at("d");
        if (type == EventType::Custom) {
            if (d.at("k") != "W") continue;
            // A custom event carries its value as JSON text inside the "v" string and needs a
            // second parse; the property events below hold "payload" as an object.
            order.push_back(json::parse(d.at("v").get<std::string>()).at("i").get<int>());
            EXPECT_EQ(stamp, startedAt) << "stamped when recorded";
        } else {
            order.push_back(d.at("payload").at("i").get<int>());
        }
    }
    // Has to be an ASSERT: the loop below indexes order up to kCalls.
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) ASSERT_EQ(order[i], i) << "call order";

    // Past the cap: the oldest go, the count is logged once the session exists.
    sessions().forceStartNewSessionWhenNeeded();
    testsupport::LogCapture log;
    const std::size_t cap = TovikPrivate::kCallsWaitingForSessionCapacity;
    // With 904 calls too many, i = 0 to 903 are pushed out, the first one kept is 904 and the last
    // is cap + 903.
    const int overflow = static_cast<int>(cap) + 904;
    std::size_t most = 0;
    for (int i = 0; i < overflow; ++i) {
        tovik.track("Over", {{"i", i}});
        // The peak is sampled after each call, so it shows both that the buffer fills to its cap
        // and that it does not pass it even for a moment.
        most = std::max(most, facade().callsWaitingForSession());
    }
    EXPECT_EQ(most, cap);
    sessions().startOrResumeSessionForceNewSession(true);
    RunLoop::main().runFor(0.5);
    const auto kept = customEvents(currentEvents(), "Over");
    ASSERT_EQ(kept.size(), cap);
    EXPECT_EQ(kept.front()->value()->at("i"), 904) << "the newest are kept";
    EXPECT_EQ(kept.back()->value()->at("i"), overflow - 1);
    EXPECT_EQ(log.count("904 calls made while waiting for a session were dropped"), 1u);
}

TEST_F(HostOperationsTest, IdentifyStoresTheIdentityAndRecordsItUnlessBlank) {
    initialize();
    // The blank identity is stored as given but records no event, while "ada" does both. The two
    // share one session, hence the count before each call.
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
        // One initialization serves all the cases, so views masked by an earlier case must not be
        // counted again.
        masked.clear();
        json document = configurationDocument();
        document["replayConfig"]["enableViewControllerBlacklist"] = c.enabled;
        document["replayConfig"]["maskedViewControllerBlacklist"] = c.list;
        // Sets the configuration in place, without a fetch, so each case sees its own switch and
        // list at once.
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
    // Pumps for zero seconds: blocks already queued run while the clock stays put. The empty list
    // just before proves that the view is not masked within the call itself.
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
            // Logs from inside the callback. If this line were handed back to the delegate, the
            // call would recurse, or at least lines would hold more than the one entry checked
            // below.
            platform::Log::logger()->warn("delegate saw a line");
        }
    };
    auto delegate = std::make_shared<Delegate>();
    // Set before initialize() so that the start of the very first session is heard.
    facade().setDebugDelegate(delegate);
    initialize();
    ASSERT_TRUE(sessions().currentSession());
    EXPECT_EQ(delegate->sessions, std::vector<std::string>{sessions().currentSession()->sessionId()});

    // Start-up may have logged lines of its own; only the one written next is to be counted.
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
    // This delegate was attached after the first session had started, so it hears only the forced
    // start.
    EXPECT_EQ(startsOnly->starts, 1);
    facade().setDebugDelegate(nullptr);
}

}  // namespace
}  // namespace tovik::facadetest
