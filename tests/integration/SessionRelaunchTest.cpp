// Sessions survive a termination or a crash through Documents/session_config and are queued again at
// the next launch.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <thread>

#include "core/EventManager.h"
#include "core/SessionManager.h"
#include "core/events/CustomEvent.h"
#include "core/session/SessionTestSupport.h"
#include "platform/foundation/FileManager.h"

namespace tovik {
namespace {

using sessiontest::SessionFixture;

// Holds a session's lock from another thread until released: an event whose type check (made while
// the session is locked) blocks.
class SessionLockHolder {
public:
    explicit SessionLockHolder(const SessionPtr& session) : event_(std::make_shared<BlockingEvent>(this)) {
        thread_ = std::thread([this, session] {
            holderId_.store(std::this_thread::get_id());
            session->addEvent(event_, 1);
        });
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return entered_; });
    }
    ~SessionLockHolder() { release(); }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    struct BlockingEvent : AbstractEvent {
        explicit BlockingEvent(SessionLockHolder* holder) : holder(holder) {}
        EventType eventType() const override {
            // Only the holder's own call blocks; the archive may ask for the type of this event too.
            if (std::this_thread::get_id() != holder->holderId_.load()) return EventType::Shake;
            std::unique_lock<std::mutex> lock(holder->mutex_);
            holder->entered_ = true;
            holder->cv_.notify_all();
            holder->cv_.wait(lock, [&] { return holder->released_; });
            return EventType::Shake;
        }
        SessionLockHolder* holder;
    };
    std::mutex mutex_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool released_ = false;
    std::shared_ptr<BlockingEvent> event_;
    std::atomic<std::thread::id> holderId_{};
    std::thread thread_;
};

class SessionRelaunchTest : public SessionFixture {
protected:
    // A new process on the same container: nothing in memory, the files and user defaults stay.
    void relaunch() {
        manager().resetForRelaunch();
        platform::UserDefaults::resetStandardForRelaunch();
        installEnvironment();
    }
    std::vector<std::uint8_t> archiveBytes() {
        return platform::FileManager::defaultManager().contentsAtPath(archivePath()).value_or(std::vector<std::uint8_t>{});
    }
    static std::vector<std::string> ids(const std::vector<SessionPtr>& sessions) {
        std::vector<std::string> out;
        for (const auto& s : sessions) out.push_back(s->sessionId());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SessionRelaunchTest, SessionsHoldingEventsAreRestoredAndTheArchiveWrittenAgainWithThem) {
    // One session with events and one whose batch is empty and that has no closed batch.
    manager().startOrResumeSessionForceNewSession(true);
    SessionPtr withEvents = manager().currentSession();
    EventManager::sharedManager().addEvent(std::make_shared<CustomEvent>(0, "", 0, "Buy", nlohmann::json{{"n", 1}}),
                                           nowMs());
    clock_->advance(1);
    manager().startOrResumeSessionForceNewSession(true);
    SessionPtr empty = manager().currentSession();
    empty->setEventMessage(std::make_shared<EventMessage>("s", "u", empty->sessionId()));
    ASSERT_EQ(manager().peekConcurrentSessions().size(), 2u);
    // Termination would give the current session its end event: this one stays empty, as a session
    // whose events were all uploaded would be.
    manager().forceStartNewSessionWhenNeeded();
    manager().endSessionWithPersist(true);
    ASSERT_TRUE(std::filesystem::exists(archivePath()));

    relaunch();
    EXPECT_TRUE(manager().peekConcurrentSessions().empty());
    manager().restoreSession();

    const auto restored = manager().peekConcurrentSessions();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0]->sessionId(), withEvents->sessionId());
    EXPECT_FALSE(manager().currentSession()) << "restored sessions are not made current";
    const auto events = restored[0]->eventMessage()->eventsSet();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->eventType(), EventType::SessionStart);
    EXPECT_EQ(events[1]->eventType(), EventType::Custom);
    // Not deleted: written again at once with the restored sessions, so a kill now loses none.
    ASSERT_TRUE(std::filesystem::exists(archivePath()));
    relaunch();
    manager().restoreSession();
    EXPECT_EQ(ids(manager().peekConcurrentSessions()), std::vector<std::string>{withEvents->sessionId()});

    // The next start of the run makes a new session, without force too.
    manager().startOrResumeSessionForceNewSession(false);
    ASSERT_TRUE(manager().currentSession());
    EXPECT_NE(manager().currentSession()->sessionId(), withEvents->sessionId());
}

TEST_F(SessionRelaunchTest, CrashedSessionIsArchivedWithItsEventsAndFlag) {
    manager().startOrResumeSessionForceNewSession(true);
    SessionPtr session = manager().currentSession();
    EventManager::sharedManager().addEvent(
        std::make_shared<CustomEvent>(0, "", 0, "App Crash", nlohmann::json{{"Reason", "Signal 11 was raised."}}),
        nowMs());
    manager().currentSessionDidCrash();
    manager().endSessionWithPersist(true);

    relaunch();
    manager().restoreSession();
    const auto restored = manager().peekConcurrentSessions();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_TRUE(restored[0]->crashed());
    EXPECT_TRUE(restored[0]->finished());
    const auto types = [&] {
        std::vector<EventType> out;
        for (const auto& e : restored[0]->eventMessage()->eventsSet()) out.push_back(e->eventType());
        return out;
    }();
    EXPECT_EQ(types, (std::vector<EventType>{EventType::SessionStart, EventType::Custom, EventType::SessionEnd}));
}

// A kill before the rename of an archive write leaves its temporary file; the next launch removes it
// (and nothing else that merely looks alike).
TEST_F(SessionRelaunchTest, LaunchRemovesStaleTemporaryFilesOfTheArchiveWrite) {
    const auto documents = archivePath().parent_path();
    std::filesystem::create_directories(documents);
    for (const char* name : {".session_config.tmp-a1B2c3", ".session_config.tmp-Zz9yY8", ".session_config.tmp-long-name",
                             "session_config.tmp-a1B2c3", ".other.tmp-a1B2c3"}) {
        std::ofstream(documents / name) << "left by a killed write";
    }
    std::filesystem::create_symlink(documents / ".other.tmp-a1B2c3", documents / ".session_config.tmp-link00");
    manager().restoreSession();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(documents)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".other.tmp-a1B2c3", ".session_config.tmp-link00",
                                              ".session_config.tmp-long-name", "session_config.tmp-a1B2c3"}));
}

// A corrupted archive neither crashes the launch nor is deleted: the next launch may read it again.
TEST_F(SessionRelaunchTest, CorruptedArchiveIsLeftInPlace) {
    manager().startOrResumeSessionForceNewSession(true);
    EventManager::sharedManager().addEvent(std::make_shared<CustomEvent>(0, "", 0, "k", nlohmann::json::object()),
                                           nowMs());
    manager().endSessionWithPersist(true);
    const std::vector<std::uint8_t> good = archiveBytes();
    ASSERT_FALSE(good.empty());

    const std::vector<std::vector<std::uint8_t>> corruptions{
        {0xde, 0xad, 0xbe, 0xef},
        std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
        std::vector<std::uint8_t>(),
    };
    for (const auto& bytes : corruptions) {
        ASSERT_TRUE(platform::FileManager::defaultManager().writeAtomically(archivePath(), bytes));
        relaunch();
        EXPECT_NO_THROW(manager().restoreSession());
        EXPECT_TRUE(manager().peekConcurrentSessions().empty());
        ASSERT_TRUE(std::filesystem::exists(archivePath()));
        EXPECT_EQ(archiveBytes(), bytes) << "the archive is left as it was";
    }
}

// A session archived when +disable ended it and still queued in this process is queued once when a
// later initialize restores the archive.
TEST_F(SessionRelaunchTest, RestoreDoesNotQueueASessionTwice) {
    manager().startOrResumeSessionForceNewSession(true);
    SessionPtr session = manager().currentSession();
    applicationActive = false;
    manager().endSessionAfterBackgroundIdle();  // +disable ends the session this way
    ASSERT_TRUE(std::filesystem::exists(archivePath()));
    manager().restoreSession();
    EXPECT_EQ(manager().peekConcurrentSessions(), std::vector<SessionPtr>{session});
    relaunch();
    manager().restoreSession();
    EXPECT_EQ(ids(manager().peekConcurrentSessions()), std::vector<std::string>{session->sessionId()})
        << "the archive written again holds it once";
}

// Outside the crash path the archive waits for a session that another thread is changing, however
// long: written without its batches, the session would be dropped at the next launch.
TEST_F(SessionRelaunchTest, ArchiveWaitsForABusySession) {
    manager().startOrResumeSessionForceNewSession(true);
    SessionPtr session = manager().currentSession();
    EventManager::sharedManager().addEvent(std::make_shared<CustomEvent>(0, "", 0, "kept", nlohmann::json::object()),
                                           nowMs());
    SessionLockHolder holder(session);
    auto archive = std::async(std::launch::async, [&] { manager().persistSessions(); });
    EXPECT_EQ(archive.wait_for(CrashSafeMutex::kArchiveWait * 2), std::future_status::timeout)
        << "the archive gave up waiting";
    holder.release();
    archive.wait();

    relaunch();
    manager().restoreSession();
    const auto restored = manager().peekConcurrentSessions();
    ASSERT_EQ(restored.size(), 1u);
    std::size_t kept = 0;
    for (const auto& e : restored[0]->eventMessage()->eventsSet()) {
        auto custom = std::dynamic_pointer_cast<CustomEvent>(e);
        kept += custom && custom->key() == "kept";
    }
    EXPECT_EQ(kept, 1u);
}

// Inside the crash path a lock held by another thread is waited for a bounded time only: the archive
// is still written.
TEST_F(SessionRelaunchTest, CrashPathDoesNotHangOnALockHeldElsewhere) {
    manager().startOrResumeSessionForceNewSession(true);
    SessionPtr session = manager().currentSession();

    SessionLockHolder holder(session);
    auto crashPath = std::async(std::launch::async, [&] {
        CrashSafeMutex::BoundedWaitScope crashPathWaits;
        manager().currentSessionDidCrash();
        manager().endSessionWithPersist(true);
    });
    const bool finished = crashPath.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    holder.release();
    if (!finished) crashPath.wait();
    ASSERT_TRUE(finished) << "the crash path waited for the session's lock";
    EXPECT_TRUE(session->finished());
    EXPECT_TRUE(std::filesystem::exists(archivePath()));
}

}  // namespace
}  // namespace tovik
