// The session record: identifier, page index, closing batches and emptiness.
#include <gtest/gtest.h>

#include <fstream>

#include "core/Session.h"
#include "core/VideoFiles.h"
#include "core/events/CustomEvent.h"
#include "core/events/NativePageViewEvent.h"
#include "core/events/SessionInternalPropertyEvent.h"
#include "core/events/TapEvent.h"
#include "core/session/SessionTestSupport.h"

namespace tovik {
namespace {

using sessiontest::SessionFixture;

// These tests create sessions directly, without the manager, so no start event is present and the
// event counts begin at zero.
class SessionTest : public SessionFixture {};

AbstractEventPtr tap() { return std::make_shared<TapEvent>(1, 2, "p", "v"); }
AbstractEventPtr pageView() { return std::make_shared<NativePageViewEvent>(0, "", 0, "S", "S"); }

TEST_F(SessionTest, IdentifierIsTheDigestOfSiteUserAndStartTime) {
    // md5("site-1" "user-1" "1700000000000.000000")
    auto session = Session::initWithSiteId("site-1", "user-1");
    // The digest covers the start time written with six decimals, while startTime() gives whole
    // milliseconds. The expected value holds just for these two identifiers and the fixture's
    // clock start of 1700000000000.
    EXPECT_EQ(session->sessionId(), "3beb8819b0859f1ecb7cc0a8935d54ba");
    EXPECT_EQ(session->startTime(), "1700000000000");
    EXPECT_EQ(session->userId(), "user-1");
    EXPECT_FALSE(session->finished());
    // The first batch carries the site identifier passed at initialize.
    EXPECT_EQ(session->eventMessage()->siteId(), "site-1");
}

TEST_F(SessionTest, PageIndexCountsPageViewsFromZero) {
    auto session = Session::initWithSiteId("s", "u");
    // A page view takes the index of the page it opens, and the first one opens page 0. The taps
    // before it share that index; the second view moves on to 1 and the tap after it follows.
    std::vector<AbstractEventPtr> events{tap(), tap(), tap(), pageView(), tap(), tap(), pageView(), tap()};
    for (const auto& e : events) session->addEvent(e, nowMs());
    std::vector<std::uint64_t> pages;
    for (const auto& e : events) pages.push_back(e->p());
    EXPECT_EQ(pages, (std::vector<std::uint64_t>{0, 0, 0, 0, 0, 0, 1, 1}));
}

TEST_F(SessionTest, ClosingABatchAddsTheSessionInformationOnceAndStartsANewBatch) {
    auto session = Session::initWithSiteId("s", "u");
    session->addEvent(tap(), nowMs());
    auto first = session->eventMessage();
    // Closing adds the session information to the batch, moves the batch to the closed list and
    // puts a fresh one in its place.
    session->enqueueEventMessage();

    ASSERT_EQ(session->eventMessages().size(), 1u);
    EXPECT_EQ(session->eventMessages()[0], first);
    EXPECT_FALSE(first->isCurrentEventMessage());
    EXPECT_TRUE(first->sessionPropertiesAdded());
    ASSERT_EQ(first->eventCount(), 2u);
    EXPECT_EQ(first->eventsSet()[1]->eventType(), EventType::SessionInternalProperty);
    // Later batches are sent for the configuration's application identifier.
    EXPECT_NE(session->eventMessage(), first);
    EXPECT_EQ(session->eventMessage()->siteId(), "app-7");

    // Closing a batch that is no longer current does nothing.
    first->setIsCurrentEventMessage(false);
    // Puts the closed batch back as the current one, to show that closing goes by the batch's own
    // flag and not by its place in the session. The list stays at 1, so the batch is not queued
    // twice.
    session->setEventMessage(first);
    session->enqueueEventMessage();
    EXPECT_EQ(session->eventMessages().size(), 1u);
}

TEST_F(SessionTest, BatchClosedWhilePausedNeverGetsTheSessionInformation) {
    auto session = Session::initWithSiteId("s", "u");
    auto batch = session->eventMessage();
    setPaused(true);
    session->addEvent(tap(), nowMs());  // dropped while paused
    session->enqueueEventMessage();
    setPaused(false);
    EXPECT_EQ(batch->eventCount(), 0u);
    // The flag is set although the batch holds no event. It says that closing has dealt with the
    // session information, not that the information event is inside.
    EXPECT_TRUE(batch->sessionPropertiesAdded());
}

TEST_F(SessionTest, EventsEmptyLooksAtTheClosedBatchesToo) {
    auto session = Session::initWithSiteId("s", "u");
    EXPECT_TRUE(session->isEventsEmpty());
    session->addEvent(tap(), nowMs());
    session->enqueueEventMessage();
    // After closing, the current batch is empty while the tap sits in the closed one. Looking at
    // the current batch alone would report a session with unsent events as empty.
    EXPECT_TRUE(session->eventMessage()->isEmpty());
    EXPECT_FALSE(session->isEventsEmpty());
    for (const auto& batch : session->eventMessages()) session->dequeueEventMessage(batch);
    EXPECT_TRUE(session->isEventsEmpty());
}

TEST_F(SessionTest, EndSessionStampsTheEndAndAgainWhenCalledAgain) {
    auto session = Session::initWithSiteId("s", "u");
    session->endSession();
    EXPECT_TRUE(session->finished());
    EXPECT_EQ(session->endTime(), "1700000000000");
    clock_->advance(2);
    // The second end overwrites the first: two seconds on the clock turn 1700000000000 into
    // 1700000002000.
    session->endSession();
    EXPECT_EQ(session->endTime(), "1700000002000");
}

TEST_F(SessionTest, ArchiveKeepsTheRecordButNotTheUploadFlags) {
    auto session = Session::initWithSiteId("s", "u");
    session->addEvent(tap(), nowMs());
    session->enqueueEventMessage();
    // Leaves an event in the open batch, so the archive has to carry both a closed batch with 2
    // events, the tap and the session information, and a current one with 1.
    session->addEvent(tap(), nowMs());
    session->setCrashed(true);
    session->setUploaded(true);
    session->setDidSendLowBatteryModeCustomEventIfNeeded(true);
    session->endSession();

    Session::registerArchiveClasses();
    auto back = platform::KeyedUnarchiver::unarchiveAs<Session>(platform::KeyedArchiver::archivedData(*session));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sessionId(), session->sessionId());
    EXPECT_EQ(back->userId(), "u");
    EXPECT_EQ(back->startTime(), session->startTime());
    EXPECT_EQ(back->endTime(), session->endTime());
    EXPECT_TRUE(back->finished());
    EXPECT_TRUE(back->crashed());
    EXPECT_FALSE(back->uploaded());
    EXPECT_FALSE(back->didSendLowBatteryModeCustomEventIfNeeded());
    ASSERT_EQ(back->eventMessages().size(), 1u);
    EXPECT_EQ(back->eventMessages()[0]->eventCount(), 2u);
    EXPECT_EQ(back->eventMessage()->eventCount(), 1u);
    // A restored session counts pages from 0: its next events keep the page of a first page view.
    back->addEvent(tap(), nowMs());
    back->addEvent(pageView(), nowMs());
    // A new session gives its first page view index 0. Here it gets 1, because the restored
    // session behaves as if a first view had already been counted.
    EXPECT_EQ(back->eventMessage()->eventsSet().back()->p(), 1u);
}

TEST_F(SessionTest, RemovingASegmentDeletesItsFileAndTheEmptySessionFolder) {
    auto session = Session::initWithSiteId("s", "u");
    const auto folder = VideoFiles::homeDirectory() / session->sessionId();
    std::filesystem::create_directories(folder);
    const auto file = folder / "1_2.mp4";
    { std::ofstream(file) << "movie"; }
    auto asset = std::make_shared<VideoAsset>("1_2.mp4", "1", std::optional<std::string>("2"), file, false, false);
    session->addToVideoQueue(asset);
    session->addToVideoQueue(asset);
    EXPECT_EQ(session->videoAssets().size(), 1u);

    session->removeFromVideoQueue(asset);
    EXPECT_TRUE(session->videoAssets().empty());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A path read back from an archive may point anywhere; nothing outside the video folder is deleted.
TEST_F(SessionTest, SegmentOutsideTheVideoFolderIsNotDeleted) {
    auto session = Session::initWithSiteId("s", "u");
    const auto outside = platform::AppContainer::documents() / "keep" / "a.mp4";
    std::filesystem::create_directories(outside.parent_path());
    { std::ofstream(outside) << "data"; }
    const auto sneaky = VideoFiles::homeDirectory() / ".." / "keep" / "a.mp4";
    auto asset = std::make_shared<VideoAsset>("a.mp4", "1", std::nullopt, sneaky, false, false);
    session->addToVideoQueue(asset);
    session->removeFromVideoQueue(asset);
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(outside.parent_path()));
}

}  // namespace
}  // namespace tovik
