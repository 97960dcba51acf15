// The recording controller on real files: segments of a real session's folder written by real frame
// recorders, stitched by the real merger, with the uploader and the status codes watched. Covers the
// start refusals, one-segment and rotated recordings, the stop's completion and its timing, the merge
// failure, and stops that arrive while a segment is still being finished.
#include <gtest/gtest.h>

#include <filesystem>

#include "capture/RecorderBridge.h"
#include "core/BackgroundTasksHelper.h"
#include "core/events/EventType.h"
#include "platform/dispatch/DispatchQueue.h"
#include "core/session/SessionTestSupport.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/media/DisplayLink.h"
#include "platform/media/VideoTestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "recording/TovikRecorder.h"
#include "recording/VideoRecorder.h"
#include "support/ConfigurationDocuments.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using platform::RunLoop;

struct Upload {
    fs::path path;
    std::size_t frames = 0;  // decoded when the upload was asked for
    bool existed = false;
};

struct SentEvent {
    EventType type;
    std::int64_t time;
};

class VideoRecorderTest : public sessiontest::SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        platform::Application::shared().resetForTesting();
        platform::Screen::resetMainScreen();
        window_ = std::make_shared<platform::Window>();
        window_->setBackgroundColor(platform::Color::whiteColor());
        auto red = std::make_shared<platform::View>(platform::Rect(0, 0, 100, 50));
        red->setBackgroundColor(platform::Color::redColor());
        window_->addSubview(red);
        window_->makeKeyAndVisible();
        // Ten ticks a second at half scale keep the files small.
        configuration = ConfigurationModel::initWithDictionary(testsupport::configurationDocumentWith(
            {{"replayConfig",
              {{"videoQualityParams",
                {{"params", {{"default", nlohmann::json::array({testsupport::videoQualityEntry({"any"}, 10)})}}}}}}}}));
        ASSERT_TRUE(configuration);
        controller().resetForTesting();
        installControllerEnvironment();
        manager().startOrResumeSessionForceNewSession(true);
        session_ = manager().currentSession();
        ASSERT_TRUE(session_);
    }

    void TearDown() override {
        if (auto recorder = controller().currentRecorder())
            if (auto link = recorder->displayLinkForTesting()) link->invalidate();
        RunLoop::main().runFor(1);
        controller().resetForTesting();
        platform::Application::shared().resetForTesting();
        platform::Screen::resetMainScreen();
        SessionFixture::TearDown();
    }

    VideoRecorder& controller() { return VideoRecorder::sharedInstance(); }

    void installControllerEnvironment(VideoRecorder::Environment env = {}) {
        env.lowPowerMode = [this] { return lowPower_; };
        env.currentConfiguration = [this] { return configuration; };
        env.isPausedForService = [this](unsigned service) {
            auto it = pauses_.find(service);
            return it == pauses_.end() ? 999u : it->second;
        };
        env.sendSessionInternalProperties = [this](const std::map<std::string, std::string>& p) {
            std::lock_guard lock(mutex_);
            statuses_.push_back(p);
        };
        env.addEvent = [this](const std::shared_ptr<AbstractEvent>& event, std::uint64_t time) {
            EXPECT_EQ(static_cast<std::uint64_t>(event->t()), time);
            std::lock_guard lock(mutex_);
            events_.push_back({event->eventType(), event->t()});
        };
        env.uploadFileAtPath = [this](const fs::path& path) {
            Upload upload{path, 0, fs::exists(path)};
            if (upload.existed) upload.frames = testing::decodeVideo(path, false).frames.size();
            std::lock_guard lock(mutex_);
            uploads_.push_back(upload);
        };
        controller().setEnvironment(std::move(env));
    }

    // Runs for `seconds` of recording.
    void record(double seconds) { RunLoop::main().runFor(seconds); }

    // Stops and pumps until the stop's completion ran and the stitching was uploaded.
    void stopAndUpload(std::function<void()> completion = nullptr) {
        auto calls = std::make_shared<int>(0);
        controller().stopRecording([calls, completion] {
            ++*calls;
            if (completion) completion();
        });
        RunLoop::main().runUntil([&] { return *calls > 0 && uploadCount() > 0; }, 60);
        RunLoop::main().runFor(0.2);
        EXPECT_EQ(*calls, 1);
    }

    std::size_t uploadCount() {
        std::lock_guard lock(mutex_);
        return uploads_.size();
    }
    std::vector<Upload> uploads() {
        std::lock_guard lock(mutex_);
        return uploads_;
    }
    std::vector<SentEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::string> statusCodes() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& s : statuses_) out.push_back(s.at("rs"));
        return out;
    }
    fs::path sessionFolder() const { return VideoAsset::homeDirectory() / session_->sessionId(); }
    std::size_t framesOf(const fs::path& path) { return testing::decodeVideo(path, false).frames.size(); }

    std::shared_ptr<platform::Window> window_;
    SessionPtr session_;
    bool lowPower_ = false;
    std::map<unsigned, unsigned> pauses_;

private:
    std::mutex mutex_;
    std::vector<std::map<std::string, std::string>> statuses_;
    std::vector<SentEvent> events_;
    std::vector<Upload> uploads_;
};

TEST_F(VideoRecorderTest, OneSegmentIsRenamedStitchedThroughTmpAndUploadedOneFrameShorter) {
    controller().startRecording();
    ASSERT_TRUE(controller().recording());
    auto segment = controller().currentVideoAsset();
    auto recorder = controller().currentRecorder();
    ASSERT_TRUE(segment && recorder);
    ASSERT_TRUE(recorder->isRecording());
    record(2.0);
    // The scroll tracker reads the current recorder's frame time through the bridge.
    EXPECT_EQ(RecorderBridge::lastCapturedFrameTimeStamp(), recorder->lastCapturedFrameTimeStamp());
    EXPECT_NE(RecorderBridge::lastCapturedFrameTimeStamp(), 0u);

    VideoAssetPtr seenInCompletion;
    bool recordingInCompletion = true;
    stopAndUpload([&] {
        seenInCompletion = controller().currentVideoAsset();
        recordingInCompletion = controller().recording();
    });
    EXPECT_EQ(seenInCompletion, segment);
    EXPECT_FALSE(recordingInCompletion);
    EXPECT_FALSE(controller().currentVideoAsset());

    ASSERT_TRUE(segment->endTime());
    const std::string name = segment->startTime() + "_" + *segment->endTime();
    const auto appended = recorder->appendedFrameCount();
    ASSERT_GT(appended, 5u);
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploads()[0].path, sessionFolder() / (name + ".mp4"));
    EXPECT_EQ(uploads()[0].frames, appended - 1);
    EXPECT_FALSE(fs::exists(sessionFolder() / (name + "_tmp.mp4")));
    EXPECT_TRUE(fs::exists(sessionFolder() / (name + ".mp4")));

    const auto sent = events();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, EventType::ViewStart);
    EXPECT_EQ(sent[0].time, std::stoll(segment->startTime()));
    EXPECT_EQ(sent[1].type, EventType::ViewEnd);
    EXPECT_EQ(sent[1].time, std::stoll(*segment->endTime()));
    EXPECT_EQ(statusCodes(), (std::vector<std::string>{"sta", "sto", "gvs", "gvp"}));
    EXPECT_TRUE(controller().videoAssetsForTesting().empty());
}

// A quarter turn closes the first segment (complete and named on disk at once, so nothing is lost if
// the app dies now) and continues in a second one; the recording keeps one view start and one view
// end, and the stitched file is named from the first start and the last end.
TEST_F(VideoRecorderTest, ARotationContinuesTheRecordingInASecondSegment) {
    controller().startRecording();
    auto first = controller().currentVideoAsset();
    record(1.0);
    platform::Application::shared().setStatusBarOrientation(platform::kInterfaceOrientationLandscapeRight);
    RunLoop::main().runUntil([&] { return controller().currentVideoAsset() && controller().currentVideoAsset() != first; }, 10);
    auto second = controller().currentVideoAsset();
    ASSERT_TRUE(second && second != first);
    EXPECT_TRUE(controller().recording());
    ASSERT_TRUE(first->endTime());
    const fs::path firstFile = sessionFolder() / (first->startTime() + "_" + *first->endTime() + ".mp4");
    EXPECT_GT(framesOf(firstFile), 2u);
    EXPECT_EQ(controller().videoAssetsForTesting(), std::vector<VideoAssetPtr>{first});

    record(1.0);
    stopAndUpload();
    ASSERT_TRUE(second->endTime());
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploads()[0].path, sessionFolder() / (first->startTime() + "_" + *second->endTime() + ".mp4"));
    EXPECT_GT(uploads()[0].frames, 4u);
    EXPECT_FALSE(fs::exists(firstFile));  // merged and deleted

    const auto sent = events();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, EventType::ViewStart);
    EXPECT_EQ(sent[0].time, std::stoll(first->startTime()));
    EXPECT_EQ(sent[1].type, EventType::ViewEnd);
    EXPECT_EQ(sent[1].time, std::stoll(*second->endTime()));
    EXPECT_EQ(statusCodes(), (std::vector<std::string>{"sta", "sta", "sto", "gvs", "gvp"}));
}

TEST_F(VideoRecorderTest, StartIsRefusedSilently) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool refused;
    };
    const std::vector<Case> cases{
        {"low-power mode", [this] { lowPower_ = true; }, true},
        {"capture forbidden", [this] { configuration->setForceStopUBA(true); }, true},
        {"no configuration", [this] { configuration = nullptr; }, true},
        {"replay paused for all sessions", [this] { pauses_[1] = 0; }, true},
        {"everything paused for all sessions", [this] { pauses_[0] = 0; }, true},
        {"replay paused with another scope", [this] { pauses_[1] = 5; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto saved = configuration;
        c.arrange();
        controller().startRecording();
        EXPECT_EQ(controller().recording(), !c.refused);
        EXPECT_EQ(controller().currentVideoAsset() == nullptr, c.refused);
        EXPECT_EQ(events().empty(), c.refused);
        if (!c.refused) {
            // A recording running refuses a second start.
            auto recorder = controller().currentRecorder();
            controller().startRecording();
            EXPECT_EQ(controller().currentRecorder(), recorder);
            record(0.5);
            stopAndUpload();
        }
        EXPECT_EQ(statusCodes().empty(), c.refused);
        lowPower_ = false;
        pauses_.clear();
        configuration = saved;
        configuration->setForceStopUBA(false);
    }
}

TEST_F(VideoRecorderTest, StopWhenIdleSendsNothingAndCompletesAtOnce) {
    int calls = 0;
    controller().stopRecording([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    RunLoop::main().runFor(1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(statusCodes().empty());
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(uploads().empty());
}

TEST_F(VideoRecorderTest, ACompletionThatStartsANewRecordingKeepsItsSegmentCurrent) {
    controller().startRecording();
    auto first = controller().currentVideoAsset();
    record(1.0);
    stopAndUpload([&] { controller().startRecording(); });
    auto second = controller().currentVideoAsset();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(controller().recording());
    // A fresh recording: its own view start after the first one's view end.
    const auto sent = events();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].type, EventType::ViewStart);
    EXPECT_EQ(sent[2].time, std::stoll(second->startTime()));
    record(1.0);
    stopAndUpload();
    RunLoop::main().runUntil([&] { return uploadCount() == 2; }, 60);
    ASSERT_EQ(uploads().size(), 2u);
    EXPECT_EQ(uploads()[1].path.filename(), second->startTime() + "_" + *second->endTime() + ".mp4");
}

// When the merge fails the first segment is uploaded alone and the others stay on disk for the
// left-over scan; the background task ends and the segments leave the list.
TEST_F(VideoRecorderTest, AMergeFailureUploadsTheFirstSegmentAndKeepsTheOthers) {
    VideoRecorder::Environment env;
    env.mergeVideos = [](std::vector<fs::path>, fs::path, VideoMerger::Completion completion) {
        platform::DispatchQueue::main()->async([completion] {
            completion(std::nullopt, platform::MediaError::make(-11800, "export failed"));
        });
    };
    installControllerEnvironment(std::move(env));
    controller().startRecording();
    auto first = controller().currentVideoAsset();
    record(1.0);
    platform::Application::shared().setStatusBarOrientation(platform::kInterfaceOrientationLandscapeLeft);
    RunLoop::main().runUntil([&] { return controller().currentVideoAsset() != first; }, 10);
    auto second = controller().currentVideoAsset();
    ASSERT_TRUE(second);
    record(1.0);
    const auto tasksBefore = BackgroundTasksHelper::sharedInstance().registeredTaskCount();
    stopAndUpload();
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploads()[0].path, *first->fileUrl());
    EXPECT_TRUE(uploads()[0].existed);
    EXPECT_TRUE(fs::exists(*second->fileUrl()));
    EXPECT_GT(framesOf(*second->fileUrl()), 2u);
    EXPECT_EQ(BackgroundTasksHelper::sharedInstance().registeredTaskCount(), tasksBefore);
    EXPECT_TRUE(controller().videoAssetsForTesting().empty());
}

// A stop that arrives while an orientation restart is finishing its segment ends the recording: no
// new segment starts, the completion runs once the segment has closed, and the recording is
// stitched and uploaded with its view end event.
TEST_F(VideoRecorderTest, AStopDuringAnOrientationRestartStaysStopped) {
    controller().startRecording();
    auto segment = controller().currentVideoAsset();
    auto recorder = controller().currentRecorder();
    record(1.0);
    controller().videoCaptureSizeDidChange();
    int calls = 0;
    VideoAssetPtr seen;
    controller().stopRecording([&] {
        ++calls;
        seen = controller().currentVideoAsset();
    });
    EXPECT_EQ(calls, 0);  // the segment is still being finished
    RunLoop::main().runUntil([&] { return calls > 0 && uploadCount() > 0; }, 60);
    RunLoop::main().runFor(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, segment);
    EXPECT_FALSE(controller().recording());
    EXPECT_EQ(controller().currentRecorder(), recorder);
    EXPECT_FALSE(controller().currentVideoAsset());
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploads()[0].path.filename(), segment->startTime() + "_" + *segment->endTime() + ".mp4");
    const auto sent = events();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].type, EventType::ViewEnd);
    // A second stop now finds nothing recording.
    int later = 0;
    controller().stopRecording([&] { ++later; });
    EXPECT_EQ(later, 1);
}

// Two stops in a row finish and stitch the recording once; each completion runs once.
TEST_F(VideoRecorderTest, ASecondStopWhileTheFirstIsFinishingJoinsIt) {
    controller().startRecording();
    record(1.0);
    int calls = 0;
    controller().stopRecording([&] { ++calls; });
    controller().stopRecording([&] { ++calls; });
    RunLoop::main().runUntil([&] { return calls == 2 && uploadCount() > 0; }, 60);
    RunLoop::main().runFor(1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(uploads().size(), 1u);
}

// Without a session the stop completes at once, but the recorder is still stopped, so capture does
// not go on and the next start is accepted.
TEST_F(VideoRecorderTest, AStopWithoutASessionStillStopsTheRecorder) {
    controller().startRecording();
    auto recorder = controller().currentRecorder();
    record(0.5);
    manager().stopRecordingNow();  // ends and clears the session
    ASSERT_FALSE(manager().currentSession());
    int calls = 0;
    controller().stopRecording([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    RunLoop::main().runFor(1);
    EXPECT_FALSE(recorder->displayLinkForTesting()->isScheduled());
    EXPECT_FALSE(controller().recording());
    manager().startOrResumeSessionForceNewSession(true);
    controller().startRecording();
    EXPECT_TRUE(controller().recording());
    EXPECT_NE(controller().currentRecorder(), recorder);
}

// The termination path finishes the current recorder's file without waiting: the segment is complete
// on disk even though the session is ended right after.
TEST_F(VideoRecorderTest, FinishingAtTerminationLeavesACompleteSegment) {
    controller().startRecording();
    auto segment = controller().currentVideoAsset();
    record(1.0);
    controller().completeCurrentRecordingSessionNow();
    segment->setEndTime();
    segment->updateFileName();
    RunLoop::main().runFor(1);
    ASSERT_TRUE(segment->fileUrl());
    EXPECT_GT(framesOf(*segment->fileUrl()), 3u);
}

}  // namespace
}  // namespace tovik
