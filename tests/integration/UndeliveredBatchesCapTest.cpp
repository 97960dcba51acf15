// A collector that refuses every post while the app keeps recording: the session manager's queue,
// the uploader's timer on the manual clock and the local collection service. The batches held in
// memory and the session archive keep under their cap, the oldest batches go first (each drop logged
// with its number of events), and what is kept, also across a relaunch, is the newest.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/SessionManager.h"
#include "core/SessionQueue.h"
#include "core/SessionUploader.h"
#include "core/config/LogCapture.h"
#include "core/events/CustomEvent.h"
#include "core/session/SessionTestSupport.h"
#include "core/upload/UploadTestSupport.h"
#include "devserver/EventCollectionService.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/FileManager.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "support/DevServerEnvironment.h"

namespace tovik {
namespace {

using devserver::EventCollectionService;
using platform::RunLoop;
using uploadtest::waitFor;

constexpr std::size_t kCap = 64 * 1024;
constexpr int kIntervalSeconds = 5;

class UndeliveredBatchesCapTest : public sessiontest::SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        service_ = std::make_shared<EventCollectionService>(uploadtest::kAccessToken);
        env_ = std::make_unique<testsupport::DevServerEnvironment>(
            [this](devserver::DevServer& server) { server.addService(service_); });
        ASSERT_TRUE(env_->started());
        // The collector takes nothing.
        service_->setRefusal([](const devserver::ReceivedEventBatch&) { return 400; });

        platform::Reachability::shared().reset();
        platform::Reachability::shared().startMonitoring();
        platform::Application::shared().resetForTesting();
        uploader().resetForTesting();
        world_ = std::make_unique<uploadtest::FakeWorld>();
        world_->configuration = uploadtest::makeConfiguration(
            uploadtest::configurationDocument(uploadtest::kCollectAddress, kIntervalSeconds));
        // The uploader walks the session manager's own queue.
        auto env = world_->environment();
        env.queuedSessions = [] { return SessionManager::sharedManager().peekConcurrentSessions(); };
        env.removeFromQueue = [](const SessionPtr& s) { SessionManager::sharedManager().removeFromQueue(s); };
        env.currentSession = [] { return SessionManager::sharedManager().currentSession(); };
        uploader().setEnvironment(env);
        uploader().initializeEventUploadTimer();
        ASSERT_FALSE(uploader().stopped());
        SessionQueue::setUndeliveredBatchesCapForTesting(kCap);
    }

    void TearDown() override {
        waitFor([] { return SessionUploader::sharedUploader().requestsInFlight() == 0; });
        uploader().resetForTesting();
        SessionQueue::setUndeliveredBatchesCapForTesting(0);
        env_.reset();
        platform::Reachability::shared().reset();
        SessionFixture::TearDown();
    }

    static SessionUploader& uploader() { return SessionUploader::sharedUploader(); }

    void record(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string key = "e-" + std::to_string(sent_.size());
            manager().addEvent(std::make_shared<CustomEvent>(0, "custom", 0, key,
                                                             nlohmann::json{{"note", std::string(120, 'x')}}),
                               nowMs() + sent_.size() % 1000);
            sent_.push_back(key);
        }
    }

    // The custom event keys that the queued sessions hold, current and closed batches alike.
    static std::set<std::string> heldKeys(const std::vector<SessionPtr>& sessions) {
        std::set<std::string> keys;
        for (const auto& session : sessions) {
            std::vector<EventMessagePtr> batches = session->eventMessages();
            batches.push_back(session->eventMessage());
            for (const auto& batch : batches) {
                if (!batch) continue;
                for (const auto& event : batch->eventsSet())
                    if (auto custom = std::dynamic_pointer_cast<CustomEvent>(event); custom && custom->key())
                        keys.insert(*custom->key());
            }
        }
        return keys;
    }

    std::size_t archiveSize() {
        const auto bytes = platform::FileManager::defaultManager().contentsAtPath(archivePath());
        return bytes ? bytes->size() : 0;
    }

    // The newest `count` keys sent.
    std::set<std::string> newest(std::size_t count) const {
        return std::set<std::string>(sent_.end() - static_cast<std::ptrdiff_t>(count), sent_.end());
    }

    std::shared_ptr<EventCollectionService> service_;
    std::unique_ptr<testsupport::DevServerEnvironment> env_;
    std::unique_ptr<uploadtest::FakeWorld> world_;
    std::vector<std::string> sent_;
};

// Five minutes at a 5 s interval, twenty events of about 200 bytes each interval, two sessions (the
// second starts half-way), a 64 KB cap: about four times the cap is recorded.
TEST_F(UndeliveredBatchesCapTest, BatchesAndArchiveKeepUnderTheCapAndTheNewestEventsAreKept) {
    testsupport::LogCapture log;
    manager().startOrResumeSessionForceNewSession(true);
    ASSERT_TRUE(manager().currentSession());
    constexpr int kTicks = 60;
    std::size_t mostHeld = 0;
    std::size_t largestArchive = 0;
    for (int t = 0; t < kTicks; ++t) {
        if (t == kTicks / 2) manager().startOrResumeSessionForceNewSession(true);
        record(20);
        RunLoop::main().runFor(kIntervalSeconds);
        ASSERT_TRUE(waitFor([] { return SessionUploader::sharedUploader().requestsInFlight() == 0; }));
        const std::size_t held = SessionQueue::batchBytes(manager().peekConcurrentSessions());
        mostHeld = std::max(mostHeld, held);
        ASSERT_LE(held, kCap) << "after tick " << t;
        if (t % 10 == 9) {
            // As at a termination: the archive of the queue, current batch included.
            record(10);
            manager().persistSessions();
            largestArchive = std::max(largestArchive, archiveSize());
            ASSERT_LE(archiveSize(), kCap) << "after tick " << t;
        }
    }
    EXPECT_EQ(service_->acceptedCount(), 0u);
    ASSERT_GT(sent_.size() * 200, 3 * kCap) << "several times the cap was recorded";

    // What is held is the newest events, with none missing in between.
    const auto sessions = manager().peekConcurrentSessions();
    ASSERT_EQ(sessions.size(), 2u);
    const std::set<std::string> kept = heldKeys(sessions);
    ASSERT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), sent_.size() / 2);
    EXPECT_EQ(kept, newest(kept.size()));

    // Each drop is logged with the events its batch held.
    const std::regex drop("dropped the oldest batch of session [0-9a-f]+, ([0-9]+) events");
    std::size_t drops = 0;
    std::size_t droppedEvents = 0;
    for (const auto& line : log.linesContaining("dropped the oldest batch")) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(line.text, match, drop)) << line.text;
        ++drops;
        droppedEvents += std::stoul(match[1].str());
        EXPECT_GT(std::stoul(match[1].str()), 0u);
    }
    EXPECT_GT(drops, 0u);
    EXPECT_GE(droppedEvents, sent_.size() - kept.size()) << "every missing event was in a logged drop";
    std::printf("[ figures  ] %zu events recorded (%zu bytes of batches at most, cap %zu), %zu kept; %zu batches "
                "dropped holding %zu events; largest archive %zu bytes; %zu posts refused\n",
                sent_.size(), mostHeld, kCap, kept.size(), drops, droppedEvents, largestArchive,
                service_->rejectedCount());

    // Across a relaunch: the archive holds the newest events, and they are queued again.
    manager().endSessionWithPersist(true);
    EXPECT_LE(archiveSize(), kCap);
    uploader().stopEventUploadInterval();
    manager().resetForRelaunch();
    installEnvironment();
    manager().restoreSession();
    const std::set<std::string> restored = heldKeys(manager().peekConcurrentSessions());
    ASSERT_FALSE(restored.empty());
    EXPECT_EQ(restored, newest(restored.size()));
    EXPECT_GE(restored.size() + 20, kept.size()) << "the archive kept about as much as memory did";
}

// An archive of an earlier run that holds more than the cap (written under a larger one): the restore
// keeps the newest batches within the cap and writes the archive again under it.
TEST_F(UndeliveredBatchesCapTest, RestoredArchiveOverTheCapIsCutToItOldestFirst) {
    uploader().stopEventUploadInterval();
    SessionQueue::setUndeliveredBatchesCapForTesting(4 * kCap);
    manager().startOrResumeSessionForceNewSession(true);
    auto session = manager().currentSession();
    for (int i = 0; i < 80; ++i) {
        record(10);
        session->enqueueEventMessage();
    }
    manager().endSessionWithPersist(true);
    const std::size_t before = archiveSize();
    ASSERT_GT(before, 2 * kCap);

    SessionQueue::setUndeliveredBatchesCapForTesting(kCap);
    manager().resetForRelaunch();
    installEnvironment();
    manager().restoreSession();
    EXPECT_LE(archiveSize(), kCap);
    EXPECT_LE(SessionQueue::batchBytes(manager().peekConcurrentSessions()), kCap);
    const std::set<std::string> restored = heldKeys(manager().peekConcurrentSessions());
    ASSERT_FALSE(restored.empty());
    EXPECT_LT(restored.size(), sent_.size());
    EXPECT_EQ(restored, newest(restored.size()));
}

}  // namespace
}  // namespace tovik
