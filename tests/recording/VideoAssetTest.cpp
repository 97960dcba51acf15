// Segment files: names, folders, the one-time rename with its size-and-length report, the archive
// keys, the queue, and the guards on deletes driven by stored paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/events/SessionInternalPropertyEvent.h"
#include "core/session/SessionTestSupport.h"
#include "platform/foundation/KeyedArchive.h"
#include "recording/VideoAsset.h"
#include "recording/VideoQueue.h"
#include "core/VideoFiles.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using sessiontest::kStartMs;

// Missing parent folders are made first, so a test can name a path in a folder nothing has created
// yet. The content is exactly as many bytes as asked for, which the size check on the 4321-byte
// file depends on, and the stream closes on return, so the full length is on disk before the
// caller goes on.
void writeFile(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'v');
}

class VideoAssetTest : public sessiontest::SessionFixture {
protected:
    // Forcing a new session gives each pass of a looping test its own session, so the reports
    // counted for one case don't include those of the case before.
    SessionPtr startSession() {
        manager().startOrResumeSessionForceNewSession(true);
        return manager().currentSession();
    }
    // The size-and-length properties the session received.
    std::vector<std::shared_ptr<SessionInternalPropertyEvent>> sizeReports(const SessionPtr& session) {
        std::vector<std::shared_ptr<SessionInternalPropertyEvent>> out;
        for (const auto& event : currentEvents(session)) {
            auto property = std::dynamic_pointer_cast<SessionInternalPropertyEvent>(event);
            // Property events without a video size are skipped. A report for a zero-byte file
            // would be skipped too, so tests that expect a report must write a file with content.
            if (property && property->mp4Size() > 0) out.push_back(property);
        }
        return out;
    }
};

TEST_F(VideoAssetTest, NewSegmentsOfASessionShareItsFolderAndStartWithAnOpenName) {
    SessionPtr session = startSession();
    ASSERT_TRUE(session);
    VideoAsset first;
    clock_->advance(1.5);
    VideoAsset second;

    const fs::path folder = platform::AppContainer::documents() / "Tovik" / session->sessionId();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(first.startTime(), std::to_string(static_cast<std::uint64_t>(kStartMs)));
    EXPECT_EQ(first.fileName(), first.startTime() + "_");
    ASSERT_TRUE(first.fileUrl());
    EXPECT_EQ(*first.fileUrl(), folder / (first.startTime() + "_.mp4"));
    ASSERT_TRUE(second.fileUrl());
    EXPECT_EQ(second.fileUrl()->parent_path(), folder);
    EXPECT_EQ(second.startTime(), std::to_string(static_cast<std::uint64_t>(kStartMs) + 1500));
    EXPECT_FALSE(first.endTime());
    EXPECT_FALSE(first.fileSaved());
    EXPECT_FALSE(first.uploaded());
}

TEST_F(VideoAssetTest, WithoutASessionTheSegmentHasNoFileAndItsOperationsDoNothing) {
    VideoAsset asset;
    EXPECT_FALSE(asset.fileUrl());
    asset.setEndTime();
    asset.updateFileName();
    asset.deleteFromFileSystem();
    EXPECT_EQ(asset.fileName(), asset.startTime() + "_");
    EXPECT_FALSE(fs::exists(VideoFiles::homeDirectory()));
}

// The end is stamped once; the rename moves the file once and reports its size and whole seconds.
TEST_F(VideoAssetTest, RenameWithTheEndTimeHappensOnceAndReportsSizeAndLength) {
    struct Case {
        double durationSeconds;
        std::int64_t reportedSeconds;
    };
    // The length is cut to whole seconds, not rounded: 1.999 s gives 1 and 0.999 s gives 0, where
    // rounding would give 2 and 1.
    for (const Case& c : {Case{1.999, 1}, Case{0.999, 0}, Case{12.0, 12}}) {
        SCOPED_TRACE(c.durationSeconds);
        SessionPtr session = startSession();
        VideoAsset asset;
        ASSERT_TRUE(asset.fileUrl());
        const fs::path recorded = *asset.fileUrl();
        writeFile(recorded, 4321);

        clock_->advance(c.durationSeconds);
        asset.setEndTime();
        const auto end = asset.endTime();
        // If the second stamp replaced the first, the 1.999 s case would become 6.999 s and both
        // the final name and the reported length would be wrong.
        clock_->advance(5);
        asset.setEndTime();
        EXPECT_EQ(asset.endTime(), end) << "a second stamp keeps the first end";

        asset.updateFileName();
        const std::string finalName = asset.startTime() + "_" + *end + ".mp4";
        EXPECT_EQ(asset.fileName(), finalName);
        EXPECT_EQ(*asset.fileUrl(), recorded.parent_path() / finalName);
        EXPECT_TRUE(fs::exists(*asset.fileUrl()));
        EXPECT_FALSE(fs::exists(recorded));
        auto reports = sizeReports(session);
        // The 0.999 s case must report as well: its length is 0, but the event is still found
        // because the filter looks at the size.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0]->mp4Size(), 4321u);
        EXPECT_EQ(reports[0]->mp4Lenght(), c.reportedSeconds);

        asset.updateFileName();
        EXPECT_EQ(asset.fileName(), finalName) << "a second rename changes nothing";
        EXPECT_TRUE(fs::exists(recorded.parent_path() / finalName));
        EXPECT_EQ(sizeReports(session).size(), 1u);
        clock_->advance(10);
    }
}

TEST_F(VideoAssetTest, RenameWithoutAnEndTimeChangesNothing) {
    SessionPtr session = startSession();
    VideoAsset asset;
    const fs::path recorded = *asset.fileUrl();
    writeFile(recorded, 10);
    asset.updateFileName();
    EXPECT_EQ(asset.fileName(), asset.startTime() + "_");
    EXPECT_EQ(asset.fileUrl(), recorded);
    EXPECT_TRUE(fs::exists(recorded));
    EXPECT_TRUE(sizeReports(session).empty());
}

// The name changes even when the move fails; the file keeps its path.
TEST_F(VideoAssetTest, FailedMoveKeepsTheOldPath) {
    startSession();
    VideoAsset asset;
    const fs::path recorded = *asset.fileUrl();  // never written: nothing to move
    asset.setEndTime();
    asset.updateFileName();
    EXPECT_EQ(asset.fileName(), asset.startTime() + "_" + *asset.endTime() + ".mp4");
    // From here the name and the path disagree: the name carries the end time while the URL still
    // ends in the open name. Code that needs the file on disk has to go by the URL.
    EXPECT_EQ(asset.fileUrl(), recorded);
}

TEST_F(VideoAssetTest, ArchiveKeepsEveryFieldAndDecodingTouchesNoFile) {
    const fs::path url = VideoFiles::homeDirectory() / std::string(32, 'a') / "1_2.mp4";
    auto asset = std::make_shared<VideoAsset>("1_2.mp4", "1", std::optional<std::string>("2"), url, true, true);
    VideoQueue queue;
    queue.enqueueVideoAsset(asset);
    queue.enqueueVideoAsset(std::make_shared<VideoAsset>("3_", "3", std::nullopt, std::nullopt, false, false));
    VideoQueue::registerArchiveClasses();
    const auto bytes = platform::KeyedArchiver::archivedData(queue);
    auto back = platform::KeyedUnarchiver::unarchiveAs<VideoQueue>(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->videoAssets().size(), 2u);
    const auto& first = back->videoAssets()[0];
    EXPECT_EQ(first->fileName(), "1_2.mp4");
    EXPECT_EQ(first->startTime(), "1");
    EXPECT_EQ(first->endTime(), std::optional<std::string>("2"));
    EXPECT_EQ(first->fileUrl(), url);
    EXPECT_TRUE(first->fileSaved());
    EXPECT_TRUE(first->uploaded());
    const auto& second = back->videoAssets()[1];
    EXPECT_EQ(second->fileName(), "3_");
    EXPECT_FALSE(second->endTime());
    EXPECT_FALSE(second->fileUrl());
    EXPECT_FALSE(fs::exists(VideoFiles::homeDirectory()));
}

TEST_F(VideoAssetTest, QueueHoldsEachSegmentOnceInOrderAndAnswersItsLiveSet) {
    VideoQueue queue;
    auto a = std::make_shared<VideoAsset>("1_", "1", std::nullopt, std::nullopt, false, false);
    auto b = std::make_shared<VideoAsset>("2_", "2", std::nullopt, std::nullopt, false, false);
    // The reference is taken while the queue is empty and read again after each change. A getter
    // that returned a copy would leave it empty and fail the comparisons below.
    const auto& live = queue.videoAssets();
    queue.enqueueVideoAsset(a);
    queue.enqueueVideoAsset(b);
    // Adding the same segment again neither duplicates it nor moves it to the back, and the null
    // after it is ignored. The comparison is by pointer, so it checks for the same objects, not
    // equal ones.
    queue.enqueueVideoAsset(a);
    queue.enqueueVideoAsset(nullptr);
    EXPECT_EQ(live, (std::vector<VideoAssetPtr>{a, b}));
    queue.dequeueVideoAsset(a);
    EXPECT_EQ(live, (std::vector<VideoAssetPtr>{b}));
}

TEST_F(VideoAssetTest, OnlySafePathsOfTheHomeFolderMayBeDeleted) {
    const fs::path home = VideoFiles::homeDirectory();
    const fs::path outside = platform::AppContainer::documents() / "keep";
    fs::create_directories(outside);
    fs::create_directories(home / "session");
    fs::create_symlink(outside, home / "link");
    writeFile(outside / "a.mp4", 3);
    fs::create_symlink(outside / "a.mp4", home / "session" / "b.mp4");

    struct Case {
        const char* name;
        fs::path path;
        bool safe;
    };
    const Case cases[] = {
        {"session folder", home / "session", true},
        {"file in a session folder", home / "session" / "1_2.mp4", true},
        {"trailing separator", home / "session" / "", true},
        {"the home folder itself", home, false},
        {"the home folder with a separator", home / "", false},
        {"outside", outside / "a.mp4", false},
        {"climbing out", home / ".." / "keep" / "a.mp4", false},
        {"climbing back in", home / "session" / ".." / "session", false},
        {"relative", fs::path("Tovik") / "session", false},
        {"empty", fs::path(), false},
        {"through a link", home / "link" / "a.mp4", false},
        {"a link itself", home / "session" / "b.mp4", false},
    };
    for (const Case& c : cases) EXPECT_EQ(VideoFiles::isSafeLibraryPath(c.path), c.safe) << c.name;

    for (const fs::path& stored : {home / "link" / "a.mp4", home / ".." / "keep" / "a.mp4"}) {
        VideoAsset asset("a.mp4", "1", std::nullopt, stored, false, false);
        asset.deleteFromFileSystem();
        EXPECT_TRUE(fs::exists(outside / "a.mp4")) << stored;
    }
    VideoAsset inside("1_2.mp4", "1", std::nullopt, home / "session" / "1_2.mp4", false, false);
    writeFile(home / "session" / "1_2.mp4", 3);
    inside.deleteFromFileSystem();
    EXPECT_FALSE(fs::exists(home / "session" / "1_2.mp4"));
}

TEST_F(VideoAssetTest, SessionFolderNamesAreThirtyTwoHexDigits) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"0123456789abcdef0123456789ABCDEF", true},
        {std::string(31, 'a'), false},
        {std::string(33, 'a'), false},
        {"0123456789abcdef0123456789abcdeg", false},
        {"..", false},
        {"0123456789abcdef/123456789abcdef", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(VideoFiles::isSessionFolderName(c.name), c.valid) << c.name;
    SessionPtr session = startSession();
    EXPECT_TRUE(VideoFiles::isSessionFolderName(session->sessionId()));
}

TEST_F(VideoAssetTest, HeldFilesAreCountedAndFoundUnderTheirFolder) {
    const fs::path folder = VideoFiles::homeDirectory() / "s1";
    const fs::path file = folder / "1_2.mp4";
    VideoFiles::holdFile(file);
    VideoFiles::holdFile(file);
    EXPECT_TRUE(VideoFiles::isFileHeld(file));
    EXPECT_TRUE(VideoFiles::isFileHeld(folder / "." / "1_2.mp4"));
    EXPECT_TRUE(VideoFiles::holdsFileUnder(folder));
    EXPECT_FALSE(VideoFiles::holdsFileUnder(VideoFiles::homeDirectory() / "s"));
    EXPECT_FALSE(VideoFiles::holdsFileUnder(VideoFiles::homeDirectory() / "s1-other"));
    VideoFiles::releaseFile(file);
    EXPECT_TRUE(VideoFiles::isFileHeld(file)) << "held twice, released once";
    VideoFiles::releaseFile(file);
    EXPECT_FALSE(VideoFiles::isFileHeld(file));
    EXPECT_FALSE(VideoFiles::holdsFileUnder(folder));
}

}  // namespace
}  // namespace tovik
