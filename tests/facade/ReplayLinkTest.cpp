// The replay address, the session metadata and the completions waiting for them.
#include <gtest/gtest.h>

#include "facade/FacadeTestSupport.h"

namespace tovik::facadetest {
namespace {

using platform::RunLoop;

// Drives the facade through the points where its replay address and session metadata can be asked
// for: before a session, at its start and after a forced new one. Direct queries answer from the
// current state, while completions registered too early are held and released when a session
// starts. The tests share the process-wide facade, so state they change has to be put back.
class ReplayLinkTest : public FacadeFixture {};

TEST_F(ReplayLinkTest, CompletionsWaitForTheFirstSessionAndFireOnce) {
    EXPECT_EQ(facade().urlForCurrentSessionReplay(), "");
    EXPECT_FALSE(facade().metadataForCurrentSession());
    std::vector<std::string> urls;
    std::vector<Tovik::SessionMetadata> metadata;
    // Registered while the direct query still answers with an empty string, so this completion is
    // held rather than called with nothing useful.
    facade().urlForCurrentSessionReplayWithCompletion([&](const std::string& url) { urls.push_back(url); });
    facade().metadataForCurrentSessionWithCompletion([&](const Tovik::SessionMetadata& m) { metadata.push_back(m); });
    EXPECT_TRUE(urls.empty());
    EXPECT_TRUE(metadata.empty());

    initialize();
    SessionPtr session = sessions().currentSession();
    ASSERT_TRUE(session);
    const std::string expected =
        std::string("https://portal.tovik.com/auth/mobile/replay/playback?q=") + kSiteId + ":" + session->sessionId();
    ASSERT_EQ(urls, std::vector<std::string>{expected});
    EXPECT_EQ(facade().urlForCurrentSessionReplay(), expected);
    ASSERT_EQ(metadata.size(), 1u);
    EXPECT_EQ(metadata[0], (Tovik::SessionMetadata{{"siteId", kSiteId},
                                                   {"sessionId", session->sessionId()},
                                                   {"userId", session->userId()},
                                                   {"recording", "enabled"}}));

    // Each completion is called once: later starts find none waiting.
    sessions().startOrResumeSessionForceNewSession(true);
    EXPECT_EQ(urls.size(), 1u);
    EXPECT_EQ(metadata.size(), 1u);
}

TEST_F(ReplayLinkTest, LowPowerModeDisablesTheRecordingLink) {
    initialize();
    // This switch belongs to the process, not the fixture. Leaving it on would turn recording off
    // for whichever test runs next.
    platform::ProcessInfo::processInfo().setLowPowerModeEnabled(true);
    EXPECT_FALSE(facade().canUploadSessionReplay());
    EXPECT_EQ(facade().urlForCurrentSessionReplay(), "recording disabled");
    std::string url;
    facade().urlForCurrentSessionReplayWithCompletion([&](const std::string& u) { url = u; });
    EXPECT_EQ(url, "recording disabled") << "an answer that is not empty is handed out";
    // Unlike the address, the metadata survives low power mode as a full map; only its recording
    // entry changes.
    ASSERT_TRUE(facade().metadataForCurrentSession());
    EXPECT_EQ(facade().metadataForCurrentSession()->at("recording"), "disabled");
    platform::ProcessInfo::processInfo().setLowPowerModeEnabled(false);
}

// A completion that registers another one from inside itself: the list it was taken from is not
// changed while it is walked, every completion is called once, in registration order.
TEST_F(ReplayLinkTest, ACompletionMayRegisterAnotherFromInsideItself) {
    std::vector<std::string> calls;
    for (const char* name : {"first", "second"}) {
        // The loop variable is captured by value because the completion runs after the loop has
        // ended.
        facade().urlForCurrentSessionReplayWithCompletion([&, name](const std::string&) {
            calls.push_back(name);
            if (std::string(name) == "first") {
                facade().urlForCurrentSessionReplayWithCompletion([&](const std::string&) { calls.push_back("nested"); });
            }
        });
    }
    initialize();
    // The nested completion lands between the other two because a session already exists when it
    // is registered, so it is answered on the spot instead of joining the waiting list.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "nested", "second"}));
    sessions().startOrResumeSessionForceNewSession(true);
    EXPECT_EQ(calls.size(), 3u);
}

}  // namespace
}  // namespace tovik::facadetest
