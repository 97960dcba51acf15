// The persistent pause (across a relaunch too), service pauses and internal properties, on the manual
// clock.
#include <gtest/gtest.h>

#include "core/config/LogCapture.h"
#include "facade/FacadeTestSupport.h"

namespace tovik::facadetest {
namespace {

using nlohmann::json;
using platform::RunLoop;

class PauseTest : public FacadeFixture {};

// The store is due 5 s after the pause. A resume at 3 s comes before it, so paused() was never
// true; a resume at 6 s comes after and has to clear the stored flag.
TEST_F(PauseTest, PauseIsStoredFiveSecondsLaterUnlessResumedBefore) {
    struct Case {
        double resumeAfter;
        bool storedBeforeResume;
    };
    for (const auto& c : {Case{3.0, false}, Case{6.0, true}}) {
        SCOPED_TRACE(c.resumeAfter);
        SetUp();
        initialize();
        // Kept because the resume may bring another session: the pause event is looked for in this
        // one, the resume event in whichever is current afterwards.
        SessionPtr session = sessions().currentSession();
        facade().pause();
        RunLoop::main().runFor(c.resumeAfter);
        EXPECT_EQ(facade().paused(), c.storedBeforeResume);
        facade().resume();
        EXPECT_FALSE(facade().paused());
        // In the 3 s case this reaches 13 s, well past the moment at which a store not cancelled
        // would have happened.
        RunLoop::main().runFor(10);
        EXPECT_FALSE(facade().paused()) << "a resume cancels the pending store";

        const auto all = events(sessions().currentSession());
        EXPECT_EQ(customEvents(events(session), "Session Paused").size(), 1u);
        EXPECT_EQ(customEvents(all, "Session Resumed").size(), 1u);
        TearDown();
    }
}

TEST_F(PauseTest, PauseSurvivesARelaunchUntilResume) {
    initialize();
    facade().pause();
    // Past the 5 s delay, so the pause is in storage before the relaunch is acted out. Disabling
    // any sooner would test an unstored pause.
    RunLoop::main().runFor(6);
    Tovik::disable();
    platform::UserDefaults::resetStandardForRelaunch();
    sessions().resetForRelaunch();
    facade().resetLifecycleStateForTesting();
    EXPECT_TRUE(facade().paused()) << "read back from the stored entry";

    // The configuration is still fetched while paused, so this wait succeeds although no session
    // starts.
    initialize();
    EXPECT_FALSE(sessions().currentSession()) << "a paused launch starts no session";
    facade().resume();
    EXPECT_FALSE(facade().paused());
    EXPECT_TRUE(sessions().currentSession()) << "resume starts one";
    // A second relaunch shows that the resume reached storage and did not just change the value in
    // memory.
    platform::UserDefaults::resetStandardForRelaunch();
    EXPECT_FALSE(facade().paused());
}

TEST_F(PauseTest, NotInitializedPauseDoesNothingButTheServicePairIsStored) {
    facade().pause();
    Tovik::pauseService(PauseService::AllDataAndVideo, PauseScope::AllSessions);
    RunLoop::main().runFor(6);
    EXPECT_FALSE(facade().paused());
    // The answer is the stored scope, so 0 means paused for all sessions. A service without a
    // stored pause answers 999.
    EXPECT_EQ(Tovik::isPausedForService(PauseService::AllDataAndVideo), 0u);
}

TEST_F(PauseTest, ServicePausesHoldOnePairAndRefuseTheRecording) {
    initialize();
    Tovik::pauseService(PauseService::SessionReplayVideo, PauseScope::AllSessions);
    EXPECT_EQ(Tovik::isPausedForService(PauseService::SessionReplayVideo), 0u);
    EXPECT_EQ(Tovik::isPausedForService(PauseService::AllDataAndVideo), 999u);
    sessions().startRecording();
    RunLoop::main().runFor(0.1);
    // A refused start leaves this report in the session, which is how the test can tell a refusal
    // from a start.
    EXPECT_EQ(countProperty(currentEvents(), {{"rs", "srdas"}}), 1u);

    // A later pair replaces it: recording is allowed again.
    Tovik::pauseService(7, 3);
    EXPECT_EQ(Tovik::isPausedForService(7), 3u);
    EXPECT_EQ(Tovik::isPausedForService(PauseService::SessionReplayVideo), 999u);
    sessions().startRecording();
    RunLoop::main().runFor(0.1);
    // Still one: the second start added no refusal, since the stored pair now names service 7.
    EXPECT_EQ(countProperty(currentEvents(), {{"rs", "srdas"}}), 1u);

    // Resuming another service leaves the pair; service 0 still runs the persistent resume.
    Tovik::pauseService(PauseService::SessionReplayVideo, PauseScope::AllSessions);
    // Made just before the resume, so lines logged earlier cannot satisfy the check.
    testsupport::LogCapture log;
    Tovik::resumeService(PauseService::AllDataAndVideo);
    EXPECT_EQ(Tovik::isPausedForService(PauseService::SessionReplayVideo), 0u);
    EXPECT_TRUE(log.anyContains("Resuming Data And Video"));
    Tovik::resumeService(PauseService::SessionReplayVideo);
    EXPECT_EQ(Tovik::isPausedForService(PauseService::SessionReplayVideo), 999u);

    // Service 0 with scope 0 is the persistent pause as well.
    Tovik::pauseService(PauseService::AllDataAndVideo, PauseScope::AllSessions);
    // The persistent pause has the same 5 s delay when it comes through the service call.
    RunLoop::main().runFor(6);
    EXPECT_TRUE(facade().paused());
    Tovik::resumeService(PauseService::AllDataAndVideo);
    EXPECT_FALSE(facade().paused());
}

TEST_F(PauseTest, InternalPropertyWaitsForASessionAndIsStampedWhenAdded) {
    facade().sendSessionInternalProperties({{"rs", "sto"}});  // not initialized: dropped
    initialize();
    sessions().forceStartNewSessionWhenNeeded();  // no current session from here
    const double sentAt = nowMs();
    facade().sendSessionInternalProperties({{"rs", "sta"}});
    // The property is sent at T and a session exists from T + 2.5 s. The expected stamp is T + 3.0
    // s, in line with one retry per second, and the pump after the session start runs to T + 3.5 s
    // to include it.
    RunLoop::main().runFor(2.5);
    sessions().startOrResumeSessionForceNewSession(true);
    RunLoop::main().runFor(1.0);

    const auto all = currentEvents();
    EXPECT_EQ(countProperty(all, {{"rs", "sto"}}), 0u);
    // Fatal on purpose: with no matching report the loop below would check nothing and the test
    // would pass.
    ASSERT_EQ(countProperty(all, {{"rs", "sta"}}), 1u);
    for (const auto& e : all) {
        const auto p = internalProperties({e});
        if (!p.empty() && p[0] == json{{"rs", "sta"}}) {
            EXPECT_EQ(e->t(), static_cast<std::int64_t>(sentAt + 3000)) << "the retry that found the session";
        }
    }
}

}  // namespace
}  // namespace tovik::facadetest
