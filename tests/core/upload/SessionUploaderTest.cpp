// The uploader without a collection service: its timer on the manual clock, the tick's walk, the wire
// message of a batch, the token's claims, the pinning address and the trust decision, and the batch
// marks when a request cannot be delivered.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>

#include "core/JWTSigner.h"
#include "core/Session.h"
#include "core/SessionUploader.h"
#include "core/events/CustomEvent.h"
#include "core/events/NativePageViewEvent.h"
#include "core/events/SessionPropertyEvent.h"
#include "core/events/TapEvent.h"
#include "core/upload/UploadTestSupport.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/NetworkSettings.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"

namespace tovik {
namespace {

using platform::RunLoop;
using uploadtest::FakeWorld;

AbstractEventPtr customEvent(const std::string& key, std::int64_t time = 0) {
    return std::make_shared<CustomEvent>(0, "custom", time, key, nlohmann::json{{"plan", "gold"}});
}

// Adds its events to the open batch without closing it, so eventMessages stays empty until
// enqueueEventMessage or an upload pass closes the batch. A count of 0 gives the empty sessions of
// the tick test.
SessionPtr sessionWithEvents(int count) {
    auto session = Session::initWithSiteId(uploadtest::kSiteId, "user-1");
    for (int i = 0; i < count; ++i) session->addEvent(customEvent("event-" + std::to_string(i)), 0);
    return session;
}

// Uses at() so that an event without "d" or "et" throws and fails the test instead of being read
// as some default type.
std::int64_t eventType(const nlohmann::json& event) { return event.at("d").at("et").get<std::int64_t>(); }

// Drives the process-wide uploader against a FakeWorld, whose environment supplies the session
// queue, credentials and configuration. Clock, reachability, application and uploader are shared
// between tests, so SetUp puts each into a known state. A test that changes env_ must pass it to
// setEnvironment again, as countTicks does.
class SessionUploaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<platform::ManualClock>();
        // The manual clock goes in before the uploader is reset, so that timers and waits of the
        // test are measured on it and no test has to sit through real intervals.
        platform::Clock::install(clock_);
        platform::Reachability::shared().reset();
        platform::Reachability::shared().startMonitoring();
        platform::Application::shared().resetForTesting();
        uploader().resetForTesting();
        world_ = std::make_unique<FakeWorld>();
        env_ = world_->environment();
        // By default the packet work is counted, not run.
        env_.uploadEventPacket = [this](std::function<void()>, std::function<void()>) { ++world_->packetsSubmitted; };
        uploader().setEnvironment(env_);
    }
    void TearDown() override {
        // Let requests of the test end before the world they read goes away.
        uploadtest::waitFor([] { return SessionUploader::sharedUploader().requestsInFlight() == 0; });
        // Done while world_ and the fixture still exist, because the callbacks in env_ capture
        // this fixture and must not be called after it is gone.
        uploader().resetForTesting();
        // The delivery fixture below sets an override in its SetUp and relies on this call to take
        // it away again.
        platform::NetworkSettings::shared().removeAllHostOverrides();
        platform::Reachability::shared().reset();
        platform::Clock::install(nullptr);
    }

    static SessionUploader& uploader() { return SessionUploader::sharedUploader(); }

    // Counts the ticks: each one asks first whether the facade is initialized.
    std::shared_ptr<std::atomic<int>> countTicks() {
        // The callback and the caller share ownership of the counter, so a test can go on reading
        // it after the environment has been replaced. The callback still answers with the world's
        // own flag, so counting does not change what a tick does.
        auto ticks = std::make_shared<std::atomic<int>>(0);
        env_.facadeInitialized = [this, ticks] {
            ++*ticks;
            return world_->initialized.load();
        };
        uploader().setEnvironment(env_);
        return ticks;
    }

    // Replaces the configuration under the world's mutex, because requests that are still running
    // may read the world from other threads.
    void useConfiguration(const nlohmann::json& document) {
        std::lock_guard lock(world_->mutex);
        world_->configuration = uploadtest::makeConfiguration(document);
    }

    std::shared_ptr<platform::ManualClock> clock_;
    std::unique_ptr<FakeWorld> world_;
    SessionUploader::Environment env_;
};

// ---- the timer -----------------------------------------------------------------------------------

TEST_F(SessionUploaderTest, TimerFiresAtTheConfiguredIntervalAndNeverFasterThanOneSecond) {
    // An interval of 10 over 35 s ticks at 10, 20 and 30. Intervals of 0 and -5 are raised to one
    // second and tick at 1, 2 and 3. The odd half second keeps the end of the run away from a
    // tick, so the count does not hang on a boundary.
    const struct {
        long long interval;
        double runSeconds;
        int ticks;
    } cases[] = {{10, 35, 3}, {1, 3.5, 3}, {0, 3.5, 3}, {-5, 3.5, 3}};
    for (const auto& c : cases) {
        useConfiguration(uploadtest::configurationDocument(uploadtest::kCollectAddress, c.interval));
        auto ticks = countTicks();
        uploader().initializeEventUploadTimer();
        EXPECT_FALSE(uploader().stopped());
        RunLoop::main().runFor(c.runSeconds);
        EXPECT_EQ(ticks->load(), c.ticks) << "interval " << c.interval;
        // Stops the timer before the next row, whose ticks would otherwise mix with those of this
        // one.
        uploader().stopEventUploadInterval();
        EXPECT_TRUE(uploader().stopped());
    }
}

TEST_F(SessionUploaderTest, TimerStaysStoppedWhenCaptureMayNotStart) {
    auto forceStopped = uploadtest::configurationDocument();
    forceStopped["forceStopUBA"] = true;
    auto disabled = uploadtest::configurationDocument();
    disabled["baseConfig"]["enabled"] = false;
    // The JSON null stands for having no configuration at all and is turned into a null pointer
    // below; the other two documents exist but forbid capture.
    for (const auto& document : {nlohmann::json(nullptr), forceStopped, disabled}) {
        {
            // The inner block releases the mutex before the timer is started. Starting it reads
            // the configuration through the environment, and a callback that takes the same mutex
            // would otherwise wait forever.
            std::lock_guard lock(world_->mutex);
            world_->configuration = document.is_null() ? nullptr : uploadtest::makeConfiguration(document);
        }
        uploader().initializeEventUploadTimer();
        EXPECT_TRUE(uploader().stopped()) << document.dump();
    }
}

TEST_F(SessionUploaderTest, TickWithTheFacadeNotInitializedStopsTheTimer) {
    auto ticks = countTicks();
    uploader().initializeEventUploadTimer();
    // The queue holds a session with events, so zero submitted packets means that the tick ended
    // before it walked the queue.
    world_->queue.push_back(sessionWithEvents(2));
    world_->initialized = false;
    RunLoop::main().runFor(10);
    EXPECT_EQ(ticks->load(), 1);
    EXPECT_TRUE(uploader().stopped());
    // With the 10 s interval a timer still running would tick six more times in this minute.
    RunLoop::main().runFor(60);
    EXPECT_EQ(ticks->load(), 1);
    EXPECT_EQ(world_->packetsSubmitted.load(), 0);
    // The session manager starts it again at the next session start.
    world_->initialized = true;
    uploader().initializeEventUploadTimer();
    EXPECT_FALSE(uploader().stopped());
}

// ---- the tick ------------------------------------------------------------------------------------

TEST_F(SessionUploaderTest, TickRemovesFinishedEmptySessionsAndUploadsThoseHoldingEvents) {
    // The four sessions cover each pairing of finished or running with empty or holding events.
    auto finishedEmpty = sessionWithEvents(0);
    finishedEmpty->endSession();
    auto runningEmpty = sessionWithEvents(0);
    auto finishedWithEvents = sessionWithEvents(1);
    finishedWithEvents->endSession();
    auto running = sessionWithEvents(3);
    world_->queue = {finishedEmpty, runningEmpty, finishedWithEvents, running};

    uploader().eventUploadIntervalAction();
    // Runs what the tick has put on the main loop without moving the clock, so no timer can add a
    // tick of its own.
    RunLoop::main().runFor(0);

    // Being empty is not enough for removal: the running empty session stays, since it can still
    // receive events.
    EXPECT_EQ(world_->removed, std::vector<SessionPtr>{finishedEmpty});
    EXPECT_EQ(world_->queue, (std::vector<SessionPtr>{runningEmpty, finishedWithEvents, running}));
    // Work is submitted once for each session that holds events, here sessions with one and three
    // events, and not once for each event.
    EXPECT_EQ(world_->packetsSubmitted.load(), 2);
}

TEST_F(SessionUploaderTest, TickWithoutNetworkSendsNothing) {
    world_->queue = {sessionWithEvents(2)};
    // The session in the queue has events to send, so only the network status can hold it back.
    // TearDown resets the simulated status for the next test.
    platform::Reachability::shared().setSimulatedStatus(platform::ReachabilityStatus::NotReachable);
    uploader().eventUploadIntervalAction();
    RunLoop::main().runFor(0);
    EXPECT_EQ(world_->packetsSubmitted.load(), 0);
    EXPECT_TRUE(world_->removed.empty());
}

// ---- the wire message ----------------------------------------------------------------------------

TEST_F(SessionUploaderTest, SchemaHasTheBindingFieldNumbersAndTypes) {
    using google::protobuf::FieldDescriptor;
    // Protobuf identifies a field on the wire by its number and encoding, not by its name.
    // Renumbering or retyping one of these would still compile here but make the messages
    // unreadable for a receiver that uses the agreed schema.
    const struct {
        const google::protobuf::Descriptor* message;
        const char* field;
        int number;
        FieldDescriptor::Type type;
        bool repeated;
    } cases[] = {
        {wire::Message::descriptor(), "cid", 1, FieldDescriptor::TYPE_STRING, false},
        {wire::Message::descriptor(), "uid", 2, FieldDescriptor::TYPE_STRING, false},
        {wire::Message::descriptor(), "sid", 3, FieldDescriptor::TYPE_STRING, false},
        {wire::Message::descriptor(), "domain", 4, FieldDescriptor::TYPE_STRING, false},
        {wire::Message::descriptor(), "context", 5, FieldDescriptor::TYPE_MESSAGE, false},
        {wire::Message::descriptor(), "packet", 6, FieldDescriptor::TYPE_MESSAGE, true},
        {wire::Message::MessageContext::descriptor(), "ln", 1, FieldDescriptor::TYPE_STRING, false},
        {wire::Message::MessageContext::descriptor(), "lv", 2, FieldDescriptor::TYPE_STRING, false},
        {wire::Message::MessageContext::descriptor(), "ip", 3, FieldDescriptor::TYPE_STRING, false},
        {wire::Message::MessageContext::descriptor(), "ref", 4, FieldDescriptor::TYPE_STRING, false},
        {wire::Message::MessageContext::descriptor(), "ua", 5, FieldDescriptor::TYPE_STRING, false},
        {wire::Message::MessagePacket::descriptor(), "vid", 1, FieldDescriptor::TYPE_STRING, false},
        {wire::Message::MessagePacket::descriptor(), "ts", 2, FieldDescriptor::TYPE_INT64, false},
        {wire::Message::MessagePacket::descriptor(), "status", 3, FieldDescriptor::TYPE_INT32, false},
        {wire::Message::MessagePacket::descriptor(), "size", 4, FieldDescriptor::TYPE_INT32, false},
        {wire::Message::MessagePacket::descriptor(), "data", 5, FieldDescriptor::TYPE_BYTES, false},
    };
    for (const auto& c : cases) {
        const auto* field = c.message->FindFieldByName(c.field);
        ASSERT_NE(field, nullptr) << c.field;
        EXPECT_EQ(field->number(), c.number) << c.field;
        EXPECT_EQ(field->type(), c.type) << c.field;
        EXPECT_EQ(field->is_repeated(), c.repeated) << c.field;
    }
    // Checked apart from the table because a map field is a repeated message of key and value
    // entries, whose two types are found on the generated entry type.
    const auto* payload = wire::Message::MessagePacket::descriptor()->FindFieldByName("payload");
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->number(), 6);
    ASSERT_TRUE(payload->is_map());
    EXPECT_EQ(payload->message_type()->map_key()->type(), FieldDescriptor::TYPE_STRING);
    EXPECT_EQ(payload->message_type()->map_value()->type(), FieldDescriptor::TYPE_BYTES);
}

TEST_F(SessionUploaderTest, MessageCarriesTheBatchAsOnePacketOfCompactSortedJson) {
    auto session = sessionWithEvents(3);
    // Closes the open batch and puts it into eventMessages, where the message builder's input is
    // taken from.
    session->enqueueEventMessage();
    const auto batch = session->eventMessages().front();

    const wire::Message message = uploader().protobufMessageWithSession(session, batch);
    EXPECT_EQ(message.cid(), uploadtest::kSiteId);
    EXPECT_EQ(message.sid(), session->sessionId());
    EXPECT_EQ(message.uid(), "user-1");
    EXPECT_EQ(message.domain(), "");
    EXPECT_EQ(message.context().ln(), "iOS");
    EXPECT_EQ(message.context().lv(), "1.5.3");
    ASSERT_EQ(message.packet_size(), 1);
    const auto& packet = message.packet(0);
    EXPECT_EQ(packet.vid(), message.sid());
    EXPECT_EQ(packet.ts(), batch->timeStamp());
    EXPECT_EQ(packet.status(), 0);
    // The size counts the bytes of the data. The collection service answers 400 when the two
    // differ.
    EXPECT_EQ(packet.size(), static_cast<std::int32_t>(packet.data().size()));
    EXPECT_TRUE(packet.payload().empty());

    const auto events = nlohmann::json::parse(packet.data());
    ASSERT_TRUE(events.is_array());
    // nlohmann::json keeps object keys sorted and dump() writes no spaces, so text that comes back
    // unchanged from parse and dump already had that form.
    EXPECT_EQ(events.dump(), packet.data());  // compact, keys sorted
    std::map<std::int64_t, int> types;
    for (const auto& event : events) ++types[eventType(event)];
    EXPECT_EQ(types[static_cast<std::int64_t>(EventType::Custom)], 3);
    // The test added only the three custom events; the device information joins them on the way
    // into the message.
    EXPECT_EQ(types[static_cast<std::int64_t>(EventType::DeviceInformation)], 1);

    // Defaults are not written: the wire holds no status, domain or payload.
    std::string wire;
    ASSERT_TRUE(message.SerializeToString(&wire));
    wire::Message back;
    // Parsing and writing again must give the same bytes, which shows that the message loses
    // nothing in a round trip.
    ASSERT_TRUE(back.ParseFromString(wire));
    EXPECT_EQ(back.SerializeAsString(), wire);
    EXPECT_EQ(back.packet(0).data(), packet.data());
}

TEST_F(SessionUploaderTest, CrashedSessionGetsNoDeviceInformation) {
    auto session = sessionWithEvents(1);
    // The one difference from the test above that matters here: there a session that had not
    // crashed did carry device information.
    session->setCrashed(true);
    session->enqueueEventMessage();
    const auto message = uploader().protobufMessageWithSession(session, session->eventMessages().front());
    ASSERT_EQ(message.packet_size(), 1);
    for (const auto& event : nlohmann::json::parse(message.packet(0).data())) {
        EXPECT_NE(eventType(event), static_cast<std::int64_t>(EventType::DeviceInformation));
    }
}

// ---- the token -----------------------------------------------------------------------------------

TEST_F(SessionUploaderTest, TokenClaimsTheSiteAndAnIssuedAtTwelveThousandSecondsAgo) {
    // Milliseconds are cut down to whole seconds before 12000 is taken off: 12'001'999.9 ms is
    // 12001 s and gives 1, where rounding would give 2. The row with 12'000'500 ms ends exactly at
    // 0.
    const struct {
        double nowMs;
        std::int64_t iat;
    } cases[] = {{1'700'000'000'999.0, 1'699'988'000}, {12'000'500.0, 0}, {12'001'999.9, 1}};
    for (const auto& c : cases) {
        const auto token = SessionUploader::jsonWebTokenFor("site-a", "secret", c.nowMs);
        const auto claims = JWTSigner::verify(token, "secret");
        ASSERT_TRUE(claims) << c.nowMs;
        // Comparing the whole object also rules out further claims beside the two.
        EXPECT_EQ(*claims, (nlohmann::json{{"iss", "site-a"}, {"iat", c.iat}}));
    }
    // From the platform clock and the configuration manager's credentials.
    const auto claims = JWTSigner::verify(uploader().jsonWebToken(), uploadtest::kAccessToken);
    ASSERT_TRUE(claims);
    EXPECT_EQ((*claims)["iss"], uploadtest::kSiteId);
    // The manual clock stands still between signing and this check, so the issue time can be
    // compared exactly.
    EXPECT_EQ((*claims)["iat"], static_cast<std::int64_t>(clock_->wallMilliseconds() / 1000) - 12000);
}

TEST_F(SessionUploaderTest, NoTokenWithoutBothCredentials) {
    // An absent credential and an empty one count the same, and either one alone is enough to give
    // an empty token.
    const struct {
        std::optional<std::string> site, token;
    } cases[] = {{std::nullopt, "t"}, {"s", std::nullopt}, {"", "t"}, {"s", ""}};
    for (const auto& c : cases) {
        {
            std::lock_guard lock(world_->mutex);
            world_->siteId = c.site;
            world_->authToken = c.token;
        }
        EXPECT_EQ(uploader().jsonWebToken(), "");
    }
}

// ---- pinning and trust ---------------------------------------------------------------------------

TEST_F(SessionUploaderTest, PinningBaseAddressDropsTheLastTwoPathComponents) {
    // The port is kept, query and fragment go, and a trailing slash does not count as a component.
    // The last row has only one component to drop, so the second step climbs past the root and
    // leaves "..".
    const struct {
        const char* url;
        const char* base;
    } cases[] = {
        {"https://collect.tovik.com/v1/events", "https://collect.tovik.com/"},
        {"https://collect.tovik.com/v1/events/", "https://collect.tovik.com/"},
        {"https://collect.tovik.com/a/v1/events?x=1#f", "https://collect.tovik.com/a/"},
        {"https://collect.tovik.com:8443/v1/events", "https://collect.tovik.com:8443/"},
        {"https://collect.tovik.com/events", "https://collect.tovik.com/../"},
    };
    for (const auto& c : cases) EXPECT_EQ(SessionUploader::pinningBaseAddress(c.url), c.base) << c.url;
}

// Lets uploads run as real requests that cannot connect, so the tests see how batches, addresses
// and marks look after a failure. It also puts a certificate on disk for the trust decision. The
// override goes in after the base SetUp.
class SessionUploaderDeliveryTest : public SessionUploaderTest {
protected:
    void SetUp() override {
        SessionUploaderTest::SetUp();
        // The test's name in the path keeps the folders of different tests apart.
        resources_ = std::filesystem::temp_directory_path() /
                     ("tovik-upload-unit-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(resources_ / "TovikSDKSSLCertificate.bundle");
        // The file is named after the host it belongs to. The stream is a temporary that closes at
        // the end of the statement, so the certificate is completely written before the bundle
        // path points to it.
        std::ofstream(resources_ / "TovikSDKSSLCertificate.bundle" / "collect.tovik.com.der", std::ios::binary)
            << std::string(pinned_.begin(), pinned_.end());
        platform::Bundle::setLibraryResourcePath(resources_);
        // Nothing listens there: every request ends with a transport error.
        platform::NetworkSettings::shared().setHostOverride("collect.tovik.com:443", "127.0.0.1:1");
    }
    void TearDown() override {
        // The base class first waits for running requests, so the certificate folder is not
        // deleted while one of them may still need it.
        SessionUploaderTest::TearDown();
        std::error_code ec;
        // The overload with an error code does not throw for a filesystem error, so a folder that
        // cannot be removed does not fail the test.
        std::filesystem::remove_all(resources_, ec);
    }
    bool waitForRequestsToEnd() {
        return uploadtest::waitFor([] { return SessionUploader::sharedUploader().requestsInFlight() == 0; });
    }

    std::filesystem::path resources_;
    // The same bytes go into the file on disk and into the challenge's leaf, so the two match
    // until a test changes one of them.
    platform::CertificateData pinned_{0x30, 0x82, 0x01, 0x02, 0x42};
};

TEST_F(SessionUploaderDeliveryTest, TrustNeedsThePinnedLeafOfARecordedAddressAndTheSystemVerdict) {
    platform::ServerTrustChallenge challenge;
    challenge.host = "collect.tovik.com";
    challenge.leafCertificate = pinned_;
    challenge.systemTrusted = true;
    // Leaf and system verdict are already right, so the refusal is due only to the address that
    // has not been recorded.
    EXPECT_FALSE(uploader().evaluateServerTrust(challenge)) << "no address recorded yet";

    auto session = sessionWithEvents(1);
    uploader().uploadEventData(session);
    ASSERT_TRUE(waitForRequestsToEnd());
    // The address is recorded although the request itself failed, so trust does not wait for a
    // first successful delivery.
    EXPECT_EQ(uploader().urlStrings(), std::set<std::string>{uploadtest::kCollectAddress});

    EXPECT_TRUE(uploader().evaluateServerTrust(challenge));
    auto untrusted = challenge;
    untrusted.systemTrusted = false;
    EXPECT_FALSE(uploader().evaluateServerTrust(untrusted));
    auto otherLeaf = challenge;
    // Flips the lowest bit of the last byte in a copy. Length and all other bytes stay equal, so
    // the leaf must be compared down to its end.
    otherLeaf.leafCertificate.back() ^= 1;
    EXPECT_FALSE(uploader().evaluateServerTrust(otherLeaf));
}

TEST_F(SessionUploaderDeliveryTest, FailedRequestLeavesTheBatchPendingForTheNextPass) {
    auto session = sessionWithEvents(2);
    uploader().uploadEventData(session);
    ASSERT_EQ(session->eventMessages().size(), 1u);
    const auto batch = session->eventMessages().front();
    ASSERT_TRUE(waitForRequestsToEnd());
    EXPECT_FALSE(batch->uploading());
    EXPECT_FALSE(batch->uploaded());
    EXPECT_FALSE(session->isEventsEmpty());

    // A pass one upload interval later posts it again; the batch that pass closed (it holds the
    // session information) waits, as the collector is still failing: one try at a time.
    clock_->advance(10);
    const auto before = uploader().requestsStarted();
    uploader().uploadEventData(session);
    EXPECT_EQ(uploader().requestsStarted() - before, 1u);
    ASSERT_TRUE(waitForRequestsToEnd());
    EXPECT_FALSE(batch->uploading());
    EXPECT_EQ(session->eventMessages().front(), batch);
    EXPECT_EQ(session->eventMessages().size(), 2u);
}

// After a failed post no request starts for one upload interval (10 s here), then for twice as long
// after each further failure, at most a minute, from the start of the failed try; while the collector
// fails, one try at a time, and it goes to the batches in turn (the one that waited longest since its
// last try or since it was first seen). Every pass also closes one new batch, which waits like the
// rest: the requests follow the backoff, not the number of passes or batches. Nothing listens, so
// every request fails. The passes (each closes one batch: A, B, C, ...) and what they post:
//   t=0    A fails (wait until 10)
//   t=0    nothing: the wait
//   t=10   A, tried before B was first seen (2nd failure: until 30)
//   t=20   nothing
//   t=30   B (3rd: until 70)
//   t=50   nothing
//   t=70   A (4th: 80 s capped to 60, until 130)
//   t=128  nothing: within a tenth of an interval of the end is early still (129 < 130)
//   t=130  C (5th: until 190)
// Five requests for nine batches; the old per-batch schedule made 29 here, one more with each pass.
TEST_F(SessionUploaderDeliveryTest, FailingCollectorGetsOneTryPerBackoffStepDoublingUpToAMinute) {
    auto session = sessionWithEvents(1);
    {
        // Queued, so that a batch that found no free slot would be posted when one frees.
        std::lock_guard lock(world_->mutex);
        world_->queue = {session};
    }
    const struct {
        double at;
        std::size_t requests;
        int failures;  // after the pass
    } passes[] = {{0, 1, 1},  {0, 0, 1},  {10, 1, 2},  {20, 0, 2},  {30, 1, 3},
                  {50, 0, 3}, {70, 1, 4}, {128, 0, 4}, {130, 1, 5}};
    const double start = clock_->uptimeSeconds();
    EventMessagePtr oldest;
    for (const auto& pass : passes) {
        clock_->advanceUptimeTo(start + pass.at);
        const auto before = uploader().requestsStarted();
        uploader().uploadEventData(session);
        if (!oldest) oldest = session->eventMessages().front();
        EXPECT_EQ(session->eventMessages().front(), oldest);
        ASSERT_TRUE(waitForRequestsToEnd());
        EXPECT_EQ(uploader().requestsStarted() - before, pass.requests) << "pass at t=" << pass.at;
        EXPECT_EQ(uploader().consecutiveFailures(), pass.failures) << "pass at t=" << pass.at;
    }
    EXPECT_EQ(session->eventMessages().size(), std::size(passes));
    EXPECT_EQ(uploader().mostRequestsInFlight(), 1u);
    for (const auto& batch : session->eventMessages()) EXPECT_FALSE(batch->uploading() || batch->uploaded());
}

TEST_F(SessionUploaderDeliveryTest, MarkLeftByAnEarlierRunIsPendingAgain) {
    auto session = sessionWithEvents(1);
    session->enqueueEventMessage();
    const auto batch = session->eventMessages().front();
    // No request of this run will ever finish for this batch and clear the mark, so a pass that
    // trusted the mark alone would hold the batch back forever.
    batch->setUploading(true);  // as decoded from the archive of a run that ended mid-request
    EXPECT_FALSE(batch->uploaded());

    const auto before = uploader().requestsStarted();
    uploader().uploadEventData(session);
    // This batch, and the new current one closed by the pass.
    EXPECT_EQ(uploader().requestsStarted() - before, 2u);
    ASSERT_TRUE(waitForRequestsToEnd());
    EXPECT_FALSE(batch->uploading());
}

// A text that is not UTF-8 (a session property's value, a tap title, a screen title, a custom event's
// name) no longer makes its batch unwritable: each invalid sequence becomes U+FFFD and the batch is
// posted like any other.
TEST_F(SessionUploaderDeliveryTest, TextThatIsNotUtf8IsWrittenWithReplacementCharactersAndPosted) {
    // The bytes ff and fe are each invalid by themselves and give one U+FFFD apiece. The last two
    // bytes begin a three-byte sequence that never ends and together give one, which makes three
    // in all.
    const std::string bad = "bad \xff\xfe text \xe2\x82";
    const std::string replaced = "bad \xef\xbf\xbd\xef\xbf\xbd text \xef\xbf\xbd";
    auto session = sessionWithEvents(1);
    // Four event types carry the text, each in a different member of its JSON, so the replacement
    // has to work wherever text is written.
    session->addEvent(std::make_shared<SessionPropertyEvent>(0, "", 0, nlohmann::json{{"plan", bad}}), 0);
    session->addEvent(std::make_shared<TapEvent>(1, 2, std::string("UIWindow"), bad), 0);
    session->addEvent(std::make_shared<NativePageViewEvent>(0, "", 0, std::string("Home"), bad), 0);
    session->addEvent(customEvent(bad), 0);
    session->enqueueEventMessage();
    const auto batch = session->eventMessages().front();
    const auto message = uploader().protobufMessageWithSession(session, batch);
    ASSERT_EQ(message.packet_size(), 1);
    // Keeps one event per type, the last one read. The session holds two custom events, "event-0"
    // and the one with the bad text; the later one overwrites the earlier, and that is the one
    // checked below.
    std::map<int, nlohmann::json> byType;
    for (const auto& event : nlohmann::json::parse(message.packet(0).data())) {
        byType[event.at("d").at("et").get<int>()] = event.at("d");
    }
    EXPECT_EQ(byType[static_cast<int>(EventType::SessionProperty)]["payload"]["plan"], replaced);
    EXPECT_EQ(byType[static_cast<int>(EventType::Tap)]["v"], replaced);
    EXPECT_EQ(byType[static_cast<int>(EventType::NativePageView)]["t"], replaced);
    EXPECT_EQ(byType[static_cast<int>(EventType::Custom)]["k"], replaced);

    const auto before = uploader().requestsStarted();
    uploader().uploadEventData(session);
    EXPECT_EQ(uploader().requestsStarted() - before, 2u) << "the batch and the one the pass closed";
    ASSERT_TRUE(waitForRequestsToEnd());
}

TEST_F(SessionUploaderDeliveryTest, OutsideTheActiveStateTheRoadRunsOnAGlobalQueue) {
    world_->queue = {sessionWithEvents(1)};
    platform::Application::shared().enterBackground();
    const auto before = uploader().requestsStarted();
    uploader().eventUploadIntervalAction();
    // Waits in real time instead of running the main loop, because outside the active state the
    // work is done on another thread.
    ASSERT_TRUE(uploadtest::waitFor([&] { return uploader().requestsStarted() > before; }));
    EXPECT_EQ(world_->packetsSubmitted.load(), 0) << "the event door's queue is for the active app";
    ASSERT_TRUE(waitForRequestsToEnd());
    // TearDown does not reset the application, so the background state is undone here.
    platform::Application::shared().resetForTesting();
}

TEST_F(SessionUploaderDeliveryTest, RoadReturnsWithoutATraceWhenSomethingItNeedsIsMissing) {
    // Each row takes away one thing from a world that would otherwise allow the upload, so a row
    // that fails points to one check.
    const struct {
        const char* what;
        std::function<void(FakeWorld&)> change;
    } cases[] = {
        {"not initialized", [](FakeWorld& w) { w.initialized = false; }},
        {"no site", [](FakeWorld& w) { w.siteId.reset(); }},
        {"empty token", [](FakeWorld& w) { w.authToken = ""; }},
        {"no configuration", [](FakeWorld& w) { w.configuration.reset(); }},
        {"base disabled",
         [](FakeWorld& w) {
             auto document = uploadtest::configurationDocument();
             document["baseConfig"]["enabled"] = false;
             w.configuration = uploadtest::makeConfiguration(document);
         }},
    };
    for (const auto& c : cases) {
        // A new world for each row keeps one row's change out of the next, and the uploader then
        // has to be given that world's environment.
        world_ = std::make_unique<FakeWorld>();
        c.change(*world_);
        uploader().setEnvironment(world_->environment());
        auto session = sessionWithEvents(1);
        uploader().uploadEventData(session);
        // The checks come before the batch is closed. Its events therefore stay in the open batch
        // and can go out with a later pass.
        EXPECT_TRUE(session->eventMessages().empty()) << c.what << ": the current batch stays open";
        EXPECT_EQ(uploader().requestsInFlight(), 0u) << c.what;
    }
    uploader().uploadEventData(nullptr);
    // Covers the rows as well as the null session: none of these calls got far enough to record an
    // address.
    EXPECT_TRUE(uploader().urlStrings().empty());
}

}  // namespace
}  // namespace tovik
