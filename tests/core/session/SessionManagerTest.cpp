// The session manager: start and resume, the pending buffer, pauses, the ends and the archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/EventManager.h"
#include "core/SessionManager.h"
#include "core/events/CustomEvent.h"
#include "core/events/TapEvent.h"
#include "core/session/SessionTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "recording/StorageWatchDog.h"

namespace tovik {
namespace {

using nlohmann::json;
using sessiontest::SessionFixture;

// Events go in through the EventManager and sessions start through the manager's own entry point,
// so the gates in between take part in each test.
class SessionManagerTest : public SessionFixture {
protected:
    // Time 0 stands for the current clock reading, so 0 itself cannot be offered as an explicit
    // time. The returned pointer is the object that the session or the buffer holds, which lets a
    // test compare by identity and read t() after the manager has changed it.
    AbstractEventPtr offer(std::uint64_t time = 0) {
        auto event = std::make_shared<CustomEvent>(0, "", 0, "k", json::object());
        EventManager::sharedManager().addEvent(event, time ? time : nowMs());
        return event;
    }
    // Returns whatever is current after the call, which is no proof of a new session: a resume
    // gives back the old one and a refused first start gives null.
    SessionPtr start(bool force = true) {
        manager().startOrResumeSessionForceNewSession(force);
        return manager().currentSession();
    }
    static std::vector<EventType> types(const std::vector<AbstractEventPtr>& events) {
        std::vector<EventType> out;
        for (const auto& e : events) out.push_back(e->eventType());
        return out;
    }
    bool queued(const SessionPtr& session) {
        auto all = manager().peekConcurrentSessions();
        return std::find(all.begin(), all.end(), session) != all.end();
    }
};

TEST_F(SessionManagerTest, EventsBeforeTheFirstSessionFollowItsStartAtThreeFourAndOn) {
    auto first = offer(nowMs() - 5000);
    auto second = offer(nowMs() - 4000);
    auto third = offer(nowMs() - 3000);
    EXPECT_EQ(manager().pendingEvents().size(), 3u);

    clock_->advance(1);
    const auto t = nowMs();
    SessionPtr session = start();
    ASSERT_TRUE(session);

    const auto events = currentEvents(session);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]->eventType(), EventType::SessionStart);
    EXPECT_EQ(events[0]->x(), "0");
    EXPECT_EQ(events[0]->t(), static_cast<std::int64_t>(t));
    EXPECT_EQ(events[1], first);
    EXPECT_EQ(events[2], second);
    EXPECT_EQ(events[3], third);
    // Buffered events lose their offered times and are numbered from the start time, in arrival
    // order. The clock stands at t = 1700000001000, so they get 1700000001003, 1700000001004 and
    // 1700000001005, behind the start event at t itself.
    EXPECT_EQ(first->t(), static_cast<std::int64_t>(t + 3));
    EXPECT_EQ(second->t(), static_cast<std::int64_t>(t + 4));
    EXPECT_EQ(third->t(), static_cast<std::int64_t>(t + 5));
    EXPECT_TRUE(manager().pendingEvents().empty());
}

// Paused with a session: dropped. Paused without one: buffered.
TEST_F(SessionManagerTest, PauseDropsEventsOfASessionButBuffersThoseWithoutOne) {
    for (bool withSession : {true, false}) {
        // Both rounds share one manager, so the session and buffer of the first round have to go
        // before the second. The collaborators are installed after the reset, as in SetUp.
        manager().resetForRelaunch();
        installEnvironment();
        SessionPtr session = withSession ? start() : nullptr;
        const std::size_t before = currentEvents(session).size();
        setPaused(true);
        offer();
        // The pause flag lives in the user defaults, outside the manager, and would otherwise
        // still be set when the next round starts.
        setPaused(false);
        if (withSession) {
            EXPECT_EQ(currentEvents(session).size(), before);
            EXPECT_TRUE(manager().pendingEvents().empty());
        } else {
            EXPECT_EQ(manager().pendingEvents().size(), 1u);
        }
    }
}

TEST_F(SessionManagerTest, TheDoorDropsEventsWithoutConfigurationOrWithEventsDisabled) {
    SessionPtr session = start();
    const std::size_t before = currentEvents(session).size();
    auto recording = configuration;
    // Swapping the pointer is enough, because the collaborator reads the fixture's configuration
    // at each call. This document disables events; the next step leaves no configuration at all.
    configuration = ConfigurationModel::initWithDictionary(sessiontest::configurationDocument(false));
    offer();
    configuration = nullptr;
    offer();
    EXPECT_EQ(currentEvents(session).size(), before);
    configuration = recording;
    // With a session running and the gates open again, an explicit time goes through unchanged,
    // unlike the times of buffered events.
    auto event = offer(12345);
    EXPECT_EQ(currentEvents(session).back(), event);
    EXPECT_EQ(event->t(), 12345);
}

TEST_F(SessionManagerTest, ResumeKeepsTheSessionAndForceStartsANewOneForTheSameUser) {
    SessionPtr first = start(true);
    ASSERT_TRUE(first);
    ASSERT_TRUE(storedUserId);
    EXPECT_EQ(storedUserId->size(), 32u);
    EXPECT_EQ(storedUserId->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(observed.pageViews, 1);
    const std::size_t firstEvents = currentEvents(first).size();

    clock_->advance(1);
    SessionPtr resumed = start(false);
    EXPECT_EQ(resumed, first);
    EXPECT_EQ(currentEvents(first).size(), firstEvents);  // no second start event
    EXPECT_EQ(observed.pageViews, 1);

    clock_->advance(1);
    SessionPtr second = start(true);
    ASSERT_TRUE(second);
    // Site and user are the same for both sessions, so the identifiers differ through the start
    // time alone: the clock has moved two seconds between the starts.
    EXPECT_NE(second->sessionId(), first->sessionId());
    EXPECT_EQ(second->userId(), first->userId());
    EXPECT_EQ(observed.pageViews, 2);
    // A forced start puts the new session beside the old one. Being replaced does not end the old
    // session, which stays queued and unfinished.
    EXPECT_TRUE(queued(first));
    EXPECT_TRUE(queued(second));
    EXPECT_FALSE(first->finished());
    EXPECT_EQ(currentEvents(second).front()->eventType(), EventType::SessionStart);
}

TEST_F(SessionManagerTest, StartStartsWatchdogUploaderAndRecordingShortlyAfter) {
    start();
    EXPECT_FALSE(manager().storageWatchDog().stopped());
    EXPECT_EQ(observed.uploadTimerStarts, 1);
    EXPECT_EQ(observed.recorderStarts, 0);
    // The recorder start is a delayed block on the main run loop. After 0.05 seconds it has not
    // run, and at 0.05 + 0.06 = 0.11 it has, which places the delay between the two.
    platform::RunLoop::main().runFor(0.05);
    EXPECT_EQ(observed.recorderStarts, 0);
    platform::RunLoop::main().runFor(0.06);
    EXPECT_EQ(observed.recorderStarts, 1);
    // A resume schedules the start again; a running recorder is not started twice.
    start(false);
    // The fake recorder set recording to true when it started, so the block scheduled by the
    // resume finds a running recorder.
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(observed.recorderStarts, 1);
}

TEST_F(SessionManagerTest, NothingStartsWhenTheGatesAreClosed) {
    configuration->setForceStopUBA(true);
    EXPECT_FALSE(start());
    configuration = nullptr;
    EXPECT_FALSE(start());
    EXPECT_TRUE(observed.internalProperties.empty());
}

TEST_F(SessionManagerTest, ServicePauseRefusesOnlyTheVideo) {
    struct Case {
        std::uint64_t service, scope;
        bool refused;
    };
    // Value 0 refuses for service 1 as well as for service 0, while value 3 refuses for neither 7
    // nor 1. The session itself has to start in all four cases.
    for (const Case& c : std::vector<Case>{{1, 0, true}, {0, 0, true}, {7, 3, false}, {1, 3, false}}) {
        manager().resetForRelaunch();
        installEnvironment();
        servicePauses = {{c.service, c.scope}};
        observed.internalProperties.clear();
        observed.recorderStarts = 0;
        // The fake sets recording when it starts. Left true after the third case, it would make
        // the fourth look like a recorder that is already running, and no start would be counted.
        recording = false;
        ASSERT_TRUE(start());
        platform::RunLoop::main().runFor(0.2);
        const bool sentRefusal = std::count(observed.internalProperties.begin(), observed.internalProperties.end(),
                                            json{{"rs", "srdas"}}) == 1;
        EXPECT_EQ(sentRefusal, c.refused) << c.service << "/" << c.scope;
        EXPECT_EQ(observed.recorderStarts, c.refused ? 0 : 1) << c.service << "/" << c.scope;
    }
}

// The expected lists fix the order as well as the content. Each property travels as a message of
// its own, with the build number between the build type and the flag of the environment; AppStore
// has no such flag.
TEST_F(SessionManagerTest, BuildTypePropertiesAtEveryStartAndResume) {
    platform::Bundle::mainBundle()->setInfoValue("CFBundleVersion", "530");
    struct Case {
        AppEnvironment environment;
        std::vector<json> expected;
    };
    const json crc{{"crc", "wifi"}};
    for (const Case& c : std::vector<Case>{
             {AppEnvironment::AppStore, {{{"bt", "as"}}, {{"bn", "530"}}, crc}},
             {AppEnvironment::TestFlight, {{{"bt", "tf"}}, {{"bn", "530"}}, {{"tstr", true}}, crc}},
             {AppEnvironment::Development, {{{"bt", "d"}}, {{"bn", "530"}}, {{"dev", true}}, crc}},
         }) {
        appEnvironment = c.environment;
        observed.internalProperties.clear();
        start(true);
        EXPECT_EQ(observed.internalProperties, c.expected);
        observed.internalProperties.clear();
        start(false);
        EXPECT_EQ(observed.internalProperties, c.expected);
    }
    // The main bundle is shared by the process, so removing the value also cleans up for later
    // tests. appEnvironment still holds Development from the last round, hence the "d" and "dev"
    // below.
    platform::Bundle::mainBundle()->setInfoValue("CFBundleVersion", nullptr);
    observed.internalProperties.clear();
    start(false);
    // No build number without a bundle version.
    EXPECT_EQ(observed.internalProperties, (std::vector<json>{{{"bt", "d"}}, {{"dev", true}}, crc}));
}

TEST_F(SessionManagerTest, PauseThenResumeWithinFiveSecondsLeavesTheFlagClear) {
    SessionPtr session = start();
    platform::RunLoop::main().runFor(0.2);
    const int starts = observed.recorderStarts;
    manager().pause();
    EXPECT_EQ(observed.recorderStops, 1);
    platform::RunLoop::main().runFor(4);
    manager().resume();
    // This is 4 + 10 = 14 seconds after the pause. A flag still due at the fifth second would have
    // been set by now, so a clear flag means that the early resume kept it from being set.
    platform::RunLoop::main().runFor(10);
    EXPECT_FALSE(pausedFlag());
    EXPECT_EQ(observed.recorderStarts, starts) << "the recording stays stopped";
    EXPECT_EQ(manager().currentSession(), session);
}

TEST_F(SessionManagerTest, PauseThenResumeAfterFiveSecondsResumesAndRecords) {
    SessionPtr session = start();
    platform::RunLoop::main().runFor(0.2);
    const int starts = observed.recorderStarts;
    manager().pause();
    // The recorder stops at once, but the flag follows after five seconds. With the flag set,
    // resume() takes the longer path that clears it and schedules the recorder again.
    platform::RunLoop::main().runFor(5.1);
    EXPECT_TRUE(pausedFlag());
    manager().resume();
    EXPECT_FALSE(pausedFlag());
    EXPECT_EQ(manager().currentSession(), session);
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(observed.recorderStarts, starts + 1);
}

TEST_F(SessionManagerTest, PauseSessionRunsItsCompletionWhenTheRecorderHasStopped) {
    deferStops = true;
    int completions = 0;
    manager().pauseSession([&] { ++completions; });
    EXPECT_EQ(completions, 0);
    ASSERT_EQ(observed.pendingStops.size(), 1u);
    observed.pendingStops[0]();
    EXPECT_EQ(completions, 1);
}

// Ending while active waits for the recorder: the end event and the clearing happen in its completion.
TEST_F(SessionManagerTest, ActiveEndWaitsForTheRecorder) {
    deferStops = true;
    SessionPtr session = start();
    manager().endSessionWithPersist(false);
    EXPECT_EQ(manager().currentSession(), session);
    EXPECT_FALSE(session->finished());
    ASSERT_EQ(observed.pendingStops.size(), 1u);
    observed.pendingStops[0]();
    EXPECT_TRUE(session->finished());
    EXPECT_FALSE(manager().currentSession());
    // The test's own pointer keeps the session alive after the manager has let go of it, so its
    // last batch can still be read here.
    EXPECT_EQ(currentEvents(session).back()->eventType(), EventType::SessionEnd);
}

TEST_F(SessionManagerTest, InactiveEndFinishesButKeepsTheSessionCurrent) {
    SessionPtr session = start();
    // With the application inactive the end takes another path: finished is set before the call
    // returns, and neither an end event nor the clearing follows. A current session can therefore
    // be a finished one, and a non-null pointer does not tell that it is still open.
    applicationActive = false;
    const std::size_t before = currentEvents(session).size();
    manager().endSessionWithPersist(false);
    EXPECT_TRUE(session->finished());
    EXPECT_EQ(manager().currentSession(), session);
    EXPECT_EQ(currentEvents(session).size(), before) << "no end event";
}

// After the background idle end the session is uploaded at once and leaves the queue once the
// collection service has accepted its batches.
TEST_F(SessionManagerTest, BackgroundIdleEndRemovesTheSessionOnceItsBatchesAreAccepted) {
    SessionPtr session = start();
    offer();
    applicationActive = false;
    manager().endSessionAfterBackgroundIdle();

    ASSERT_EQ(observed.uploadedNow.size(), 1u);
    EXPECT_EQ(observed.uploadedNow[0], session);
    EXPECT_TRUE(uploaderStopped);
    EXPECT_TRUE(manager().storageWatchDog().stopped());
    EXPECT_TRUE(session->finished());
    EXPECT_EQ(manager().currentSession(), session);

    // Removal depends on the state of the batches and not on elapsed time: 4.5 seconds with
    // nothing marked leave the session queued.
    platform::RunLoop::main().runFor(4.5);
    EXPECT_TRUE(queued(session)) << "nothing was accepted yet";

    // What the upload does: close the batch and post it; the service answers 202.
    session->enqueueEventMessage();
    // Acceptance is a mark on each batch. The current batch has to be closed first, because this
    // loop reaches just the closed ones.
    for (const auto& batch : session->eventMessages()) batch->setUploaded(true);
    platform::RunLoop::main().runFor(4.1);
    EXPECT_FALSE(queued(session));
    EXPECT_FALSE(std::filesystem::exists(archivePath())) << "the archive follows the queue";
}

// A finished session is never resumed, whichever start comes first after the idle end (the forced one
// of the activation or the unforced one of the configuration answer), and once it has left the queue
// it no longer records: what arrives meanwhile waits for the next session.
TEST_F(SessionManagerTest, FinishedSessionIsNeverResumed) {
    for (const bool leftTheQueue : {false, true}) {
        manager().resetForRelaunch();
        installEnvironment();
        SessionPtr ended = start();
        offer();
        applicationActive = false;
        manager().endSessionAfterBackgroundIdle();
        if (leftTheQueue) {
            ended->enqueueEventMessage();
            for (const auto& batch : ended->eventMessages()) batch->setUploaded(true);
            platform::RunLoop::main().runFor(4.1);
            ASSERT_FALSE(queued(ended));
            EXPECT_FALSE(manager().currentSession()) << "a session out of the queue is let go";
            auto early = offer();
            EXPECT_EQ(manager().pendingEvents(), std::vector<AbstractEventPtr>{early});
        } else {
            EXPECT_EQ(manager().currentSession(), ended);
        }
        applicationActive = true;
        clock_->advance(1);
        const std::size_t endedEvents = currentEvents(ended).size();
        SessionPtr next = start(false);  // the configuration answer's start, with force NO
        ASSERT_TRUE(next);
        EXPECT_NE(next, ended);
        EXPECT_NE(next->sessionId(), ended->sessionId());
        EXPECT_EQ(types(currentEvents(next)).front(), EventType::SessionStart);
        auto later = offer();
        EXPECT_EQ(currentEvents(next).back(), later);
        EXPECT_EQ(currentEvents(ended).size(), endedEvents) << "the ended session records nothing more";
    }
}

// Offline: nothing is accepted, so the session stays queued and is archived at termination.
TEST_F(SessionManagerTest, BackgroundIdleEndOfflineKeepsTheSessionForLater) {
    SessionPtr session = start();
    offer();
    applicationActive = false;
    manager().endSessionAfterBackgroundIdle();
    // No batch is marked during these 90 seconds, and no timeout drops the unsent session in that
    // time.
    platform::RunLoop::main().runFor(90);
    EXPECT_TRUE(queued(session));
    EXPECT_TRUE(std::filesystem::exists(archivePath())) << "archived at once, for a +disable that follows";

    manager().endSessionWithPersist(true);
    EXPECT_TRUE(std::filesystem::exists(archivePath()));
}

TEST_F(SessionManagerTest, TerminationEndsTheSessionAndArchivesTheQueue) {
    SessionPtr session = start();
    // A segment with a start but no end time, like a recording still in progress. The termination
    // has to fill in the end.
    auto asset = std::make_shared<VideoAsset>("1_", "1", std::nullopt, std::nullopt, false, false);
    currentVideoAsset = asset;
    manager().endSessionWithPersist(true);
    EXPECT_FALSE(manager().currentSession());
    EXPECT_TRUE(session->finished());
    EXPECT_EQ(currentEvents(session).back()->eventType(), EventType::SessionEnd);
    EXPECT_TRUE(asset->endTime().has_value()) << "the segment is stamped without waiting";
    EXPECT_TRUE(std::filesystem::exists(archivePath()));
}

TEST_F(SessionManagerTest, TerminationWithAnEmptyQueueWritesNoArchive) {
    manager().endSessionWithPersist(true);
    EXPECT_FALSE(std::filesystem::exists(archivePath()));
}

TEST_F(SessionManagerTest, ForcedStopOfAllCaptureEndsArchivesAndKeepsTheSegment) {
    deferStops = true;
    SessionPtr session = start();
    auto asset = std::make_shared<VideoAsset>("1_", "1", std::nullopt, std::nullopt, false, false);
    currentVideoAsset = asset;
    uploaderStopped = false;
    manager().forceStopAllUBA();
    // The watchdog keeps the storage stop apart from the configuration. canStartUBA takes both
    // into account, so it turns false although forceStopUBA stays false.
    EXPECT_TRUE(StorageWatchDog::captureStoppedForStorage());
    EXPECT_FALSE(configuration->forceStopUBA()) << "the document's own switch is not the storage stop";
    EXPECT_FALSE(configuration->canStartUBA());
    EXPECT_FALSE(session->finished());
    ASSERT_EQ(observed.pendingStops.size(), 1u);
    observed.pendingStops[0]();
    EXPECT_TRUE(session->finished());
    EXPECT_EQ(currentEvents(session).back()->eventType(), EventType::SessionEnd);
    EXPECT_TRUE(std::filesystem::exists(archivePath()));
    // The segment that was current at the stop is handed to the session rather than dropped.
    EXPECT_EQ(session->videoAssets(), std::vector<VideoAssetPtr>{asset});
    EXPECT_TRUE(uploaderStopped);
}

TEST_F(SessionManagerTest, CrashMarksTheCurrentSession) {
    SessionPtr session = start();
    manager().currentSessionDidCrash();
    EXPECT_TRUE(session->crashed());
}

TEST_F(SessionManagerTest, ConfigurationAnswerStartsOnlyWhenActiveAndNotPaused) {
    struct Case {
        bool active, paused, starts;
    };
    for (const Case& c : std::vector<Case>{{true, false, true}, {false, false, false}, {true, true, false}}) {
        manager().resetForRelaunch();
        int facadeStarts = 0;
        bool lastForce = false;
        // Keep the fixture's collaborators, watch the facade's start rule.
        installEnvironment();
        // The installed set is copied, changed and set again as a whole. Replacing two functions
        // this way keeps the other fakes working.
        auto current = *manager().environment();
        current.facadeStartOrResumeSession = [&](bool force) {
            ++facadeStarts;
            lastForce = force;
        };
        current.onlyEnableForAuthorizedUsers = [] { return false; };
        manager().setEnvironment(current);
        applicationActive = c.active;
        setPaused(c.paused);
        manager().updateFromConfig();
        setPaused(false);
        EXPECT_EQ(facadeStarts, c.starts ? 1 : 0);
        if (c.starts) {
            // The start after a configuration answer is a forced one, so it asks for a new session
            // instead of a resume.
            EXPECT_TRUE(lastForce);
        }
    }
}

}  // namespace
}  // namespace tovik
