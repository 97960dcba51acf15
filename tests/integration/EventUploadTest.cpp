// The event road against the local collection service over pinned HTTPS: real sessions and batches,
// the uploader's tick on the manual clock, the HTTP client with the uploader's trust check, and the
// service decoding, verifying and recording what arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/JWTSigner.h"
#include "core/Session.h"
#include "core/SessionUploader.h"
#include "core/events/CustomEvent.h"
#include "core/upload/UploadTestSupport.h"
#include "devserver/EventCollectionService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/NetworkSettings.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "support/DevServerEnvironment.h"

namespace tovik {
namespace {

using devserver::EventCollectionService;
using devserver::Fault;
using platform::RunLoop;
using uploadtest::waitFor;

constexpr long long kInterval = 10;

std::int64_t eventType(const nlohmann::json& event) { return event.at("d").at("et").get<std::int64_t>(); }

// The custom event keys of every accepted batch, in arrival order.
std::vector<std::string> receivedCustomKeys(const EventCollectionService& service) {
    std::vector<std::string> keys;
    for (const auto& batch : service.acceptedBatches())
        for (const auto& event : batch.events)
            if (eventType(event) == static_cast<std::int64_t>(EventType::Custom))
                keys.push_back(event.at("d").at("k").get<std::string>());
    return keys;
}

class EventUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<platform::ManualClock>();
        platform::Clock::install(clock_);
        service_ = std::make_shared<EventCollectionService>(uploadtest::kAccessToken);
        env_ = std::make_unique<testsupport::DevServerEnvironment>(
            [this](devserver::DevServer& server) { server.addService(service_); });
        ASSERT_TRUE(env_->started());
        service_->setRecordDirectory(env_->recordFolder());

        platform::Reachability::shared().reset();
        platform::Reachability::shared().startMonitoring();
        platform::Application::shared().resetForTesting();
        uploader().resetForTesting();
        world_ = std::make_unique<uploadtest::FakeWorld>();
        {
            std::lock_guard lock(world_->mutex);
            world_->configuration = uploadtest::makeConfiguration(
                uploadtest::configurationDocument(uploadtest::kCollectAddress, kInterval));
        }
        uploader().setEnvironment(world_->environment());
        uploader().initializeEventUploadTimer();
        ASSERT_FALSE(uploader().stopped());
    }

    void TearDown() override {
        waitFor([] { return SessionUploader::sharedUploader().requestsInFlight() == 0; });
        uploader().resetForTesting();
        env_.reset();
        platform::Reachability::shared().reset();
        platform::Clock::install(nullptr);
    }

    static SessionUploader& uploader() { return SessionUploader::sharedUploader(); }
    devserver::DevServer& server() { return env_->server(); }

    SessionPtr queueSession(const std::string& userId) {
        auto session = Session::initWithSiteId(uploadtest::kSiteId, userId);
        std::lock_guard lock(world_->mutex);
        world_->queue.push_back(session);
        return session;
    }
    void addCustomEvents(const SessionPtr& session, const std::string& prefix, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string key = prefix + std::to_string(i);
            // Distinct capture times, so that the order on the wire is the capture order.
            const auto time = static_cast<std::uint64_t>(clock_->wallMilliseconds()) + sent_.size();
            session->addEvent(std::make_shared<CustomEvent>(0, "custom", 0, key, nlohmann::json{{"n", i}}), time);
            sent_.push_back(key);
        }
    }

    // One interval of the timer, then the requests that tick started until they end.
    void tick(std::size_t expectedRequests) {
        const auto before = uploader().requestsStarted();
        RunLoop::main().runFor(static_cast<double>(kInterval));
        ASSERT_TRUE(waitFor([&] {
            return uploader().requestsStarted() >= before + expectedRequests && uploader().requestsInFlight() == 0;
        })) << "started " << uploader().requestsStarted() - before << " of " << expectedRequests;
        EXPECT_EQ(uploader().requestsStarted() - before, expectedRequests);
    }

    std::shared_ptr<platform::ManualClock> clock_;
    std::shared_ptr<EventCollectionService> service_;
    std::unique_ptr<testsupport::DevServerEnvironment> env_;
    std::unique_ptr<uploadtest::FakeWorld> world_;
    std::vector<std::string> sent_;
};

TEST_F(EventUploadTest, BatchArrivesDecodedWithEveryFieldAndAVerifiedToken) {
    auto session = queueSession("user-7");
    addCustomEvents(session, "tap-", 3);
    ASSERT_NO_FATAL_FAILURE(tick(1));

    const auto batches = service_->batches();
    ASSERT_EQ(batches.size(), 1u);
    const auto& batch = batches.front();
    ASSERT_EQ(batch.status, 202) << batch.error;
    const auto& message = *batch.message;
    EXPECT_EQ(message.cid(), uploadtest::kSiteId);
    EXPECT_EQ(message.uid(), "user-7");
    EXPECT_EQ(message.sid(), session->sessionId());
    EXPECT_EQ(message.domain(), "");
    EXPECT_EQ(message.context().ln(), "iOS");
    EXPECT_EQ(message.context().lv(), "1.5.3");
    ASSERT_EQ(message.packet_size(), 1);
    const auto& packet = message.packet(0);
    EXPECT_EQ(packet.vid(), session->sessionId());
    EXPECT_EQ(packet.status(), 0);
    EXPECT_EQ(static_cast<std::size_t>(packet.size()), packet.data().size());
    EXPECT_TRUE(packet.payload().empty());
    ASSERT_EQ(session->eventMessages().size(), 1u);
    const auto posted = session->eventMessages().front();
    EXPECT_EQ(packet.ts(), posted->timeStamp());
    EXPECT_TRUE(posted->uploaded());

    // The data is the JSON array of the batch's events: the three custom events, the session
    // information added when the batch closed, and the device information.
    std::multiset<std::int64_t> types;
    for (const auto& event : batch.events) types.insert(eventType(event));
    EXPECT_EQ(types.count(static_cast<std::int64_t>(EventType::Custom)), 3u);
    EXPECT_EQ(types.count(static_cast<std::int64_t>(EventType::SessionInternalProperty)), 1u);
    EXPECT_EQ(types.count(static_cast<std::int64_t>(EventType::DeviceInformation)), 1u);
    EXPECT_EQ(receivedCustomKeys(*service_), sent_);

    // The headers and the token.
    EXPECT_EQ(batch.header("Content-Type"), "application/octet-stream;charset=utf-8");
    EXPECT_EQ(batch.header("Content-Length"), std::to_string(batch.body.size()));
    const std::string token = batch.header("Authorization");
    EXPECT_EQ(token.rfind("Bearer", 0), std::string::npos) << "the token goes bare";
    const auto claims = JWTSigner::verify(token, uploadtest::kAccessToken);
    ASSERT_TRUE(claims);
    EXPECT_EQ(*claims, (nlohmann::json{{"iss", uploadtest::kSiteId},
                                       {"iat", static_cast<std::int64_t>(clock_->wallMilliseconds() / 1000) - 12000}}));

    // The record folder: one JSON line with the headers (token redacted), the raw body beside it.
    std::ifstream lines(env_->recordFolder() / "events" / "batches.jsonl");
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    const auto record = nlohmann::json::parse(line);
    EXPECT_EQ(record["status"], 202);
    EXPECT_EQ(record["message"]["sid"], session->sessionId());
    EXPECT_EQ(line.find(token), std::string::npos);
    std::ifstream bodyFile(env_->recordFolder() / "events" / record["bodyFile"].get<std::string>(), std::ios::binary);
    std::stringstream raw;
    raw << bodyFile.rdbuf();
    EXPECT_EQ(raw.str(), batch.body);
    EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(EventUploadTest, DeliveredBatchIsRemovedByTheNextPassWhichPostsTheCurrentOne) {
    auto session = queueSession("user-1");
    addCustomEvents(session, "e-", 2);
    ASSERT_NO_FATAL_FAILURE(tick(1));
    const auto first = session->eventMessages().at(0);
    EXPECT_TRUE(first->uploaded());

    addCustomEvents(session, "f-", 1);
    ASSERT_NO_FATAL_FAILURE(tick(1));
    const auto queued = session->eventMessages();
    EXPECT_EQ(std::find(queued.begin(), queued.end(), first), queued.end()) << "removed by the second pass";
    ASSERT_EQ(service_->acceptedCount(), 2u);
    EXPECT_EQ(receivedCustomKeys(*service_), sent_);

    // A finished session that holds no events at all leaves the queue without a request.
    auto empty = queueSession("user-2");
    empty->endSession();
    session->endSession();
    ASSERT_NO_FATAL_FAILURE(tick(1));  // only `session` posts (its batch of the session information)
    std::lock_guard lock(world_->mutex);
    EXPECT_EQ(world_->removed, std::vector<SessionPtr>{empty});
}

// A failing collector, one session, a 1 s upload interval and a 30 s outage (30 ticks, so 30 batches:
// each pass closes one). The uploader backs off as a whole, doubling from the interval: tries at 0, 1,
// 3, 7 and 15 s, one at a time, so at most 5 in 30 s whatever the number of batches (the old road
// tried every pending batch at every tick: 465 requests for these 30 batches). At most 4 requests are
// out at once. After the collector recovers every event arrives. A request the client gave up on (the
// hang) may still be taken by the collector, which then receives it twice: the service counts such
// duplicates.
TEST_F(EventUploadTest, FailingCollectorGetsFewRequestsAndEveryEventAfterItRecovers) {
    const struct {
        const char* what;
        Fault fault;
        int outageTicks;
    } cases[] = {
        {"status 500", Fault{500, 0, false}, 30},
        {"dropped connection", Fault{std::nullopt, 0, true}, 30},
        // Longer than the client's timeout (0.4 s here); shorter outage, as each wave waits for it.
        {"hang", Fault{std::nullopt, 1.0, false}, 15},
    };
    {
        std::lock_guard lock(world_->mutex);
        world_->configuration =
            uploadtest::makeConfiguration(uploadtest::configurationDocument(uploadtest::kCollectAddress, 1));
    }
    uploader().initializeEventUploadTimer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service_->clear();
        sent_.clear();
        {
            std::lock_guard lock(world_->mutex);
            world_->queue.clear();
        }
        auto session = queueSession(std::string("user-") + c.what);
        server().setFault(EventCollectionService::kPath, c.fault);
        uploader().setRequestTimeout(0.4);
        const auto requestsBefore = uploader().requestsStarted();

        for (int t = 0; t < c.outageTicks; ++t) {
            if (t % 10 == 0) addCustomEvents(session, "t" + std::to_string(t) + "-", 3);
            RunLoop::main().runFor(1.0);
        }
        ASSERT_TRUE(waitFor([&] { return uploader().requestsInFlight() == 0; }));
        const std::size_t batches = session->eventMessages().size();
        const std::size_t requests = uploader().requestsStarted() - requestsBefore;
        EXPECT_GE(batches, static_cast<std::size_t>(c.outageTicks - 1));
        std::printf("[ figures  ] %s: %zu requests for %zu batches during a %d s outage (%.2f per batch), "
                    "at most %zu at once\n",
                    c.what, requests, batches, c.outageTicks, static_cast<double>(requests) / batches,
                    uploader().mostRequestsInFlight());
        EXPECT_LE(requests, 5 * batches) << "at most five tries in 30 s";
        EXPECT_LE(uploader().mostRequestsInFlight(), SessionUploader::kMaximumRequestsInFlight);
        if (c.fault.status || c.fault.dropConnection) EXPECT_EQ(service_->acceptedCount(), 0u);

        // The collector recovers: within a few ticks every event is there. (The client's usual timeout
        // again, so that a slow handshake on a loaded machine is not taken for a hang.)
        server().clearFaults();
        uploader().setRequestTimeout(SessionUploader::kDefaultRequestTimeoutSeconds);
        bool delivered = false;
        for (int t = 0; t < 70 && !delivered; ++t) {
            RunLoop::main().runFor(1.0);
            ASSERT_TRUE(waitFor([&] { return uploader().requestsInFlight() == 0; }));
            auto received = receivedCustomKeys(*service_);
            std::set<std::string> unique(received.begin(), received.end());
            delivered = unique == std::set<std::string>(sent_.begin(), sent_.end());
        }
        EXPECT_TRUE(delivered) << "every event arrives after the recovery";
        for (const auto& batch : service_->batches())
            if (!batch.accepted()) ADD_FAILURE() << "refused: " << batch.status << " " << batch.error;
        std::printf("[ figures  ] %s: %zu of %zu events delivered after the recovery; the collector counted "
                    "%zu duplicate batches (%zu events)\n",
                    c.what, std::set<std::string>(sent_.begin(), sent_.end()).size(), sent_.size(),
                    service_->duplicateBatchCount(), service_->duplicateEventCount());
        if (!c.fault.delaySeconds) {
            EXPECT_EQ(service_->duplicateEventCount(), 0u) << "nothing the client gave up on was taken";
        }
    }
}

// The tries that a backoff doubling from `interval` up to `cap` allows in `seconds` of an outage that
// begins with a try at 0: 0, then each one wait later (1, 3, 7, 15, ... for 1 s).
std::size_t triesAllowedByTheBackoff(double interval, double cap, double seconds) {
    std::size_t tries = 0;
    double wait = interval;
    for (double at = 0; at < seconds; at += wait, wait = std::min(2 * wait, cap)) ++tries;
    return tries;
}

// The events of the accepted batches in batch time order (the order the collection service sorts a
// session by; requests of several batches may be out at once, so arrival order alone says little).
std::vector<std::string> customKeysInBatchOrder(const EventCollectionService& service) {
    auto batches = service.acceptedBatches();
    std::stable_sort(batches.begin(), batches.end(), [](const auto& a, const auto& b) {
        return a.message->packet(0).ts() < b.message->packet(0).ts();
    });
    std::vector<std::string> keys;
    for (const auto& batch : batches)
        for (const auto& event : batch.events)
            if (eventType(event) == static_cast<std::int64_t>(EventType::Custom))
                keys.push_back(event.at("d").at("k").get<std::string>());
    return keys;
}

// Five minutes of HTTP 500 on the manual clock, a 5 s upload interval, events added throughout: every
// tick still closes a batch (60 of them), but the requests follow the uploader's backoff, one try at a
// time at 0, 5, 15, 35, 75 s and then every minute: 8 requests, however many ticks and batches (the old
// road tried every waiting batch on its own schedule: 2,320 requests in such an outage at a 1 s
// interval). After the recovery every event arrives once, in order.
TEST_F(EventUploadTest, FiveMinuteOutageCostsTheBackoffsTriesAndEveryEventArrivesOnceAfterIt) {
    constexpr int kOutageSeconds = 300;
    constexpr int kIntervalSeconds = 5;
    {
        std::lock_guard lock(world_->mutex);
        world_->configuration =
            uploadtest::makeConfiguration(uploadtest::configurationDocument(uploadtest::kCollectAddress, kIntervalSeconds));
    }
    uploader().initializeEventUploadTimer();
    auto session = queueSession("user-outage");
    server().setFault(EventCollectionService::kPath, Fault{500, 0, false});
    const auto requestsBefore = uploader().requestsStarted();
    for (int t = 0; t < kOutageSeconds; t += kIntervalSeconds) {
        if (t % 15 == 0) addCustomEvents(session, "o" + std::to_string(t) + "-", 2);
        RunLoop::main().runFor(kIntervalSeconds);
    }
    ASSERT_TRUE(waitFor([&] { return uploader().requestsInFlight() == 0; }));
    const std::size_t requests = uploader().requestsStarted() - requestsBefore;
    const std::size_t batches = session->eventMessages().size();
    const std::size_t allowed =
        triesAllowedByTheBackoff(kIntervalSeconds, SessionUploader::kMaximumRetryWaitSeconds, kOutageSeconds);
    std::printf("[ figures  ] %d s of HTTP 500: %zu requests for %zu batches (the backoff allows %zu)\n",
                kOutageSeconds, requests, batches, allowed);
    EXPECT_GE(batches, static_cast<std::size_t>(kOutageSeconds / kIntervalSeconds - 1)) << "each tick still closes a batch";
    EXPECT_LE(requests, allowed) << "no request the backoff does not allow";
    EXPECT_GE(requests + 1, allowed) << "a try at every step of the backoff";
    EXPECT_EQ(uploader().mostRequestsInFlight(), 1u) << "one try at a time while the collector fails";
    EXPECT_EQ(service_->acceptedCount(), 0u);

    server().clearFaults();
    bool delivered = false;
    for (int t = 0; t < 40 && !delivered; ++t) {
        RunLoop::main().runFor(kIntervalSeconds);
        ASSERT_TRUE(waitFor([&] { return uploader().requestsInFlight() == 0; }));
        delivered = receivedCustomKeys(*service_).size() >= sent_.size();
    }
    ASSERT_TRUE(delivered) << "every event arrives after the recovery";
    EXPECT_EQ(customKeysInBatchOrder(*service_), sent_) << "each event once, in the order it was added";
    EXPECT_EQ(service_->duplicateEventCount(), 0u);
    EXPECT_EQ(uploader().consecutiveFailures(), 0);
}

TEST_F(EventUploadTest, BatchInFlightIsNotPostedAgainByTheNextPass) {
    auto session = queueSession("user-slow");
    addCustomEvents(session, "s-", 4);
    server().setFault(EventCollectionService::kPath, Fault{std::nullopt, 1.5, false});

    // The ticks are called directly and the first request is awaited without pumping: a simulated-time
    // pump waits for requests in flight, so it could not run a pass while the slow request is out.
    const auto before = uploader().requestsStarted();
    uploader().eventUploadIntervalAction();
    RunLoop::main().drain();  // the pass hands the session to a queue from the main queue
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (uploader().requestsStarted() != before + 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(uploader().requestsStarted(), before + 1);
    ASSERT_EQ(uploader().requestsInFlight(), 1u);
    const auto slow = session->eventMessages().at(0);
    EXPECT_TRUE(slow->uploading());

    // Two more passes while the first request waits: each posts only the batch it closed.
    uploader().eventUploadIntervalAction();
    RunLoop::main().drain();
    uploader().eventUploadIntervalAction();
    RunLoop::main().drain();
    ASSERT_TRUE(waitFor([&] { return uploader().requestsStarted() >= before + 3 && uploader().requestsInFlight() == 0; }));
    EXPECT_EQ(uploader().requestsStarted() - before, 3u);
    EXPECT_EQ(server().requestsForPath(EventCollectionService::kPath).size(), 3u);
    EXPECT_EQ(receivedCustomKeys(*service_), sent_);
    EXPECT_TRUE(slow->uploaded());
}

TEST_F(EventUploadTest, ServerIsRefusedUnlessItsLeafIsPinnedAndItsChainTrusted) {
    const auto pinnedFile = env_->certificateBundle() / "collect.tovik.com.der";
    const auto other = devserver::ServerCertificate::generate({"collect.tovik.com"});
    ASSERT_TRUE(other);
    const struct {
        const char* what;
        std::function<void()> breakIt;
        std::function<void()> repair;
    } cases[] = {
        {"trusted but not the pinned certificate",
         [&] {
             const auto der = other->der();
             std::ofstream(pinnedFile, std::ios::binary | std::ios::trunc)
                 .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
         },
         [&] {
             const auto der = server().certificateDer();
             std::ofstream(pinnedFile, std::ios::binary | std::ios::trunc)
                 .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
         }},
        {"pinned but not trusted by the system",
         [&] { platform::NetworkSettings::shared().setExtraTrustAnchorFile(std::nullopt); },
         [&] { platform::NetworkSettings::shared().setExtraTrustAnchorFile(server().trustAnchorFile()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service_->clear();
        server().clearRequests();
        sent_.clear();
        {
            std::lock_guard lock(world_->mutex);
            world_->queue.clear();
        }
        auto session = queueSession("user-pin");
        addCustomEvents(session, "p-", 2);

        c.breakIt();
        ASSERT_NO_FATAL_FAILURE(tick(1));
        EXPECT_TRUE(server().requestsForPath(EventCollectionService::kPath).empty()) << "no byte reached the server";
        EXPECT_FALSE(session->eventMessages().at(0)->uploaded());

        c.repair();
        ASSERT_NO_FATAL_FAILURE(tick(2));
        EXPECT_EQ(receivedCustomKeys(*service_), sent_);
    }
}


// The custom event keys of one request's events (accepted or not).
std::vector<std::string> customKeysOf(const devserver::ReceivedEventBatch& batch) {
    std::vector<std::string> keys;
    for (const auto& event : batch.events)
        if (eventType(event) == static_cast<std::int64_t>(EventType::Custom))
            keys.push_back(event.at("d").at("k").get<std::string>());
    return keys;
}

bool holdsKeyStartingWith(const devserver::ReceivedEventBatch& batch, const std::string& prefix) {
    const auto keys = customKeysOf(batch);
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return key.rfind(prefix, 0) == 0; });
}

class EventUploadRefusalTest : public EventUploadTest {
protected:
    // A fresh start for each case of a table: no sessions, no records, no failures, no faults.
    void startCase() {
        server().clearFaults();
        service_->setRefusal({});
        service_->clear();
        sent_.clear();
        {
            std::lock_guard lock(world_->mutex);
            world_->queue.clear();
        }
        uploader().forgetFailuresForRelaunch();
    }
    void TearDown() override {
        service_->setRefusal({});
        EventUploadTest::TearDown();
    }
};

// Every post answered with one status, three ticks 10 s apart (each closes one batch). A refusal of
// the batch (a 4xx but 408 and 429) makes that batch alone wait: at the second tick the refused batch
// (its first wait, one interval, is over) and the new one both go, at the third the first waits 20 s
// while the two others go. An outage (no answer, a 5xx, 408, 429) backs off the uploader: one try at
// a time, and nothing at the third tick (its wait after two failures is 20 s).
TEST_F(EventUploadRefusalTest, RefusalBacksOffTheBatchAloneAndAnOutageTheWholeUploader) {
    const struct {
        const char* what;
        Fault fault;
        bool refusal;
    } cases[] = {
        {"400", Fault{400, 0, false}, true},
        {"401", Fault{401, 0, false}, true},
        {"404", Fault{404, 0, false}, true},
        {"413", Fault{413, 0, false}, true},
        {"408", Fault{408, 0, false}, false},
        {"429", Fault{429, 0, false}, false},
        {"500", Fault{500, 0, false}, false},
        {"503", Fault{503, 0, false}, false},
        {"no answer", Fault{std::nullopt, 0, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startCase();
        auto session = queueSession("user-answer");
        addCustomEvents(session, "r-", 2);
        server().setFault(EventCollectionService::kPath, c.fault);

        ASSERT_NO_FATAL_FAILURE(tick(1));
        const auto first = session->eventMessages().at(0);
        ASSERT_NO_FATAL_FAILURE(tick(c.refusal ? 2 : 1));
        ASSERT_NO_FATAL_FAILURE(tick(c.refusal ? 2 : 0));
        const auto batches = session->eventMessages();
        ASSERT_EQ(batches.size(), 3u);
        if (c.refusal) {
            EXPECT_EQ(uploader().consecutiveFailures(), 0) << "the collector answers";
            EXPECT_EQ(uploader().refusalsOfBatch(batches[0]), 2);
            EXPECT_EQ(uploader().refusalsOfBatch(batches[1]), 2);
            EXPECT_EQ(uploader().refusalsOfBatch(batches[2]), 1);
        } else {
            EXPECT_EQ(uploader().consecutiveFailures(), 2);
            for (const auto& batch : batches) EXPECT_EQ(uploader().refusalsOfBatch(batch), 0);
        }
        for (const auto& batch : batches) EXPECT_FALSE(batch->uploaded() || batch->uploading());
        EXPECT_EQ(batches[0], first);
    }
}

// The collector refuses one batch of session A for good (a 400 for its content, a 413 as for a batch
// over its size) and takes every other. For ten minutes at a 10 s interval sessions A and B each
// record one event per interval: every one of them arrives at the tick that follows it, the refused
// batch is tried on its own backoff (ticks 0, 1, 3, 7, then every 6 ticks: waits of 10, 20, 40 and then
// 60 s), and once the collector takes it, it arrives at its next try and each event arrives once.
TEST_F(EventUploadRefusalTest, BatchRefusedForGoodDelaysNoOtherEventAndIsTriedOnItsOwnBackoff) {
    constexpr int kTicks = 60;
    for (const int status : {400, 413}) {
        SCOPED_TRACE(status);
        startCase();
        service_->setRefusal([status](const devserver::ReceivedEventBatch& batch) {
            return holdsKeyStartingWith(batch, "poison") ? status : 0;
        });
        auto sessionA = queueSession("user-a");
        auto sessionB = queueSession("user-b");
        // The refused batch: A's first, closed at tick 0.
        addCustomEvents(sessionA, "poison-", 3);

        std::map<std::string, int> recordedAt;  // key -> tick before which it was recorded
        std::map<std::string, int> arrivedAt;   // key -> tick after which it had arrived
        std::vector<int> poisonTries;           // the ticks at which the refused batch was tried
        std::size_t seen = 0;
        auto collect = [&](int tickIndex) {
            const auto batches = service_->batches();
            for (; seen < batches.size(); ++seen) {
                const auto& batch = batches[seen];
                if (holdsKeyStartingWith(batch, "poison")) {
                    if (!batch.accepted()) {
                        EXPECT_EQ(batch.status, status);
                        poisonTries.push_back(tickIndex);
                        continue;
                    }
                }
                if (!batch.accepted()) ADD_FAILURE() << "refused: " << batch.status << " " << batch.error;
                for (const auto& key : customKeysOf(batch)) arrivedAt.emplace(key, tickIndex);
            }
        };
        for (int t = 0; t < kTicks; ++t) {
            for (const auto& [session, prefix] : {std::pair{sessionA, "a-"}, std::pair{sessionB, "b-"}}) {
                if (session == sessionA && t == 0) continue;
                addCustomEvents(session, prefix + std::to_string(t) + "-", 1);
                recordedAt[sent_.back()] = t;
            }
            RunLoop::main().runFor(static_cast<double>(kInterval));
            ASSERT_TRUE(waitFor([&] { return uploader().requestsInFlight() == 0; }));
            collect(t);
        }
        EXPECT_EQ(uploader().consecutiveFailures(), 0);

        // Every other event arrived at the tick that followed it.
        int latest = 0;
        std::size_t delivered = 0;
        for (const auto& [key, at] : recordedAt) {
            const auto arrived = arrivedAt.find(key);
            if (arrived == arrivedAt.end()) {
                ADD_FAILURE() << key << " never arrived";
                continue;
            }
            ++delivered;
            latest = std::max(latest, arrived->second - at);
        }
        std::printf("[ figures  ] refused with %d: %zu of %zu events of the other batches delivered, each within %d "
                    "tick(s); the refused batch tried %zu times in %d s\n",
                    status, delivered, recordedAt.size(), latest, poisonTries.size(), kTicks * int(kInterval));
        EXPECT_EQ(latest, 0) << "each event arrives at the tick that follows it";
        EXPECT_EQ(poisonTries, (std::vector<int>{0, 1, 3, 7, 13, 19, 25, 31, 37, 43, 49, 55}));

        // The collector takes it now: it arrives at its next try (tick 61), once.
        service_->setRefusal({});
        for (int t = kTicks; t < kTicks + 7 && !arrivedAt.count("poison-0"); ++t) {
            RunLoop::main().runFor(static_cast<double>(kInterval));
            ASSERT_TRUE(waitFor([&] { return uploader().requestsInFlight() == 0; }));
            collect(t);
        }
        ASSERT_TRUE(arrivedAt.count("poison-0")) << "the refused batch is tried until it is accepted";
        EXPECT_EQ(arrivedAt["poison-0"], 61);
        auto received = receivedCustomKeys(*service_);
        std::sort(received.begin(), received.end());
        auto expected = sent_;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(received, expected) << "each event once";
    }
}

// Five minutes of HTTP 500 with two sessions, each of which closes a batch at every tick: the tries of
// the backoff go to the batches in turn, so no batch takes them all (before, the oldest batch of the
// first session walked took every one) and both sessions get tries.
TEST_F(EventUploadRefusalTest, DuringAnOutageTheSingleTryGoesToTheDueBatchesInTurn) {
    constexpr int kOutageSeconds = 300;
    constexpr int kIntervalSeconds = 5;
    {
        std::lock_guard lock(world_->mutex);
        world_->configuration = uploadtest::makeConfiguration(
            uploadtest::configurationDocument(uploadtest::kCollectAddress, kIntervalSeconds));
    }
    uploader().initializeEventUploadTimer();
    startCase();
    // The service answers 500 itself, so that it records which batch each try carried.
    service_->setRefusal([](const devserver::ReceivedEventBatch&) { return 500; });
    auto sessionA = queueSession("user-a");
    auto sessionB = queueSession("user-b");
    addCustomEvents(sessionA, "a-", 2);
    addCustomEvents(sessionB, "b-", 2);
    for (int t = 0; t < kOutageSeconds; t += kIntervalSeconds) {
        RunLoop::main().runFor(kIntervalSeconds);
        ASSERT_TRUE(waitFor([&] { return uploader().requestsInFlight() == 0; }));
    }
    const auto tries = service_->batches();
    std::map<std::pair<std::string, std::int64_t>, int> triesPerBatch;  // (session, batch time)
    std::set<std::string> sessions;
    for (const auto& batch : tries) {
        ASSERT_TRUE(batch.message);
        ++triesPerBatch[{batch.message->sid(), batch.message->packet(0).ts()}];
        sessions.insert(batch.message->sid());
    }
    int most = 0;
    for (const auto& [batch, count] : triesPerBatch) most = std::max(most, count);
    std::printf("[ figures  ] %d s of HTTP 500, two sessions: %zu tries over %zu batches, at most %d for one batch\n",
                kOutageSeconds, tries.size(), triesPerBatch.size(), most);
    // The first tick posts both sessions' batches (no failure is known yet); then one try per step.
    EXPECT_EQ(tries.size(), 1 + triesAllowedByTheBackoff(kIntervalSeconds, SessionUploader::kMaximumRetryWaitSeconds,
                                                         kOutageSeconds));
    // A batch tried at a step goes behind those seen by then: the two of the first tick get one more
    // try each before the newer ones, every later try another batch.
    EXPECT_LE(most, 3);
    EXPECT_GE(triesPerBatch.size(), 5u);
    EXPECT_EQ(sessions, (std::set<std::string>{sessionA->sessionId(), sessionB->sessionId()}));

    service_->setRefusal({});
    bool delivered = false;
    for (int t = 0; t < 40 && !delivered; ++t) {
        RunLoop::main().runFor(kIntervalSeconds);
        ASSERT_TRUE(waitFor([&] { return uploader().requestsInFlight() == 0; }));
        delivered = receivedCustomKeys(*service_).size() >= sent_.size();
    }
    EXPECT_TRUE(delivered) << "every event arrives after the recovery";
}

}  // namespace
}  // namespace tovik
