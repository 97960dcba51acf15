// The recording controller on real files: segments of a real session's folder written by real frame
// recorders, stitched by the real merger, with the uploader and the status codes watched. Covers the
// start refusals, one-segment and rotated recordings, the stop's completion and its timing, the merge
// failure, and stops that arrive while a segment is still being finished.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "capture/RecorderBridge.h"
#include "core/BackgroundTasksHelper.h"
#include "core/VideoFiles.h"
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
    fs::path sessionFolder() const { return VideoFiles::homeDirectory() / session_->sessionId(); }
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

// ---- what a player shows after turns of the device ----

constexpr testing::Rgb kMarkerRed{255, 0, 0}, kWindowWhite{255, 255, 255};

// A decoded frame as a player shows it: the track's display matrix applied (quarter turns only, the
// only ones a recording can carry), with the origin at the top left of the turned picture.
struct Picture {
    int width = 0, height = 0;
    std::vector<testing::Rgb> pixels;
    testing::Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture visiblePicture(const testing::DecodedVideo& video, const testing::DecodedFrame& frame) {
    int a = 1, b = 0, c = 0, d = 1;  // x' = a·x + c·y, y' = b·x + d·y
    if (video.displayMatrix) {
        const auto& m = *video.displayMatrix;
        auto unit = [](int32_t v) { return static_cast<int>(std::lround(v / 65536.0)); };
        a = unit(m[0]), b = unit(m[1]), c = unit(m[3]), d = unit(m[4]);
    }
    const int w = frame.width, h = frame.height;
    const int minX = std::min({0, a * w, c * h, a * w + c * h}), minY = std::min({0, b * w, d * h, b * w + d * h});
    Picture out;
    out.width = std::abs(a * w + c * h);
    out.height = std::abs(b * w + d * h);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Through the pixel's centre, so that a negative entry lands on the right pixel.
            const double cx = x + 0.5, cy = y + 0.5;
            const int X = static_cast<int>(std::floor(a * cx + c * cy - minX));
            const int Y = static_cast<int>(std::floor(b * cx + d * cy - minY));
            if (X >= 0 && Y >= 0 && X < out.width && Y < out.height)
                out.pixels[static_cast<std::size_t>(Y) * out.width + X] = frame.at(x, y);
        }
    return out;
}

// The part of a picture the window shows: the rows between the black bars the stitching leaves above
// and below a landscape segment. Its shape tells a portrait window (P) from a landscape one (L).
struct Shown {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
    char shape = '?';
};

Shown shownPart(const Picture& p) {
    auto blackRow = [&](int y) {
        for (int x = 0; x < p.width; x += 4)
            if (!testing::near(p.at(x, y), {0, 0, 0}, 40)) return false;
        return true;
    };
    Shown s;
    s.x1 = p.width;
    s.y1 = p.height;
    while (s.y0 < s.y1 && blackRow(s.y0)) ++s.y0;
    while (s.y1 > s.y0 && blackRow(s.y1 - 1)) --s.y1;
    if (s.y1 > s.y0) s.shape = (s.x1 - s.x0) > (s.y1 - s.y0) ? 'L' : 'P';
    return s;
}

// Checks that in every frame of `path` the red marker of the window's top-left corner is at the
// top left of what shows, and the three other corners are the window's white. Answers the shapes
// of the frames in order, one letter for each run of equal shapes ("PLPL").
std::string expectMarkerTopLeftInEveryFrame(const fs::path& path) {
    SCOPED_TRACE(path.filename().string());
    const auto video = testing::decodeVideo(path);
    EXPECT_FALSE(video.frames.empty());
    std::string runs;
    for (std::size_t i = 0; i < video.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Picture picture = visiblePicture(video, video.frames[i]);
        const Shown s = shownPart(picture);
        if (s.shape == '?') {
            ADD_FAILURE() << "nothing shows";
            continue;
        }
        if (runs.empty() || runs.back() != s.shape) runs += s.shape;
        // 8 pixels in from each corner: inside the marker (at least 46 x 23 pixels in every file
        // here) and clear of the codec's blur along its edges.
        constexpr int kIn = 8;
        EXPECT_TRUE(testing::near(picture.at(s.x0 + kIn, s.y0 + kIn), kMarkerRed)) << "top left";
        EXPECT_TRUE(testing::near(picture.at(s.x1 - kIn, s.y0 + kIn), kWindowWhite)) << "top right";
        EXPECT_TRUE(testing::near(picture.at(s.x0 + kIn, s.y1 - kIn), kWindowWhite)) << "bottom left";
        EXPECT_TRUE(testing::near(picture.at(s.x1 - kIn, s.y1 - kIn), kWindowWhite)) << "bottom right";
    }
    return runs;
}

// The window's bounds follow the interface orientation, so every segment plays upright as it was
// captured: portrait, landscape right, upside down and landscape left each show the marker at the
// top left, and the stitched file shows them one after the other, the landscape ones letterboxed
// upright into its portrait frame.
TEST_F(VideoRecorderTest, EverySegmentAndTheStitchedFilePlayUprightAfterEachTurn) {
    const fs::path kept = sessionFolder().parent_path() / "kept-segments";
    fs::create_directories(kept);
    auto keptInputs = std::make_shared<std::vector<fs::path>>();
    VideoRecorder::Environment env;
    env.mergeVideos = [kept, keptInputs](std::vector<fs::path> inputs, fs::path output,
                                         VideoMerger::Completion completion) {
        // The stitching deletes the segments afterwards: keep copies to look at.
        for (const auto& input : inputs) {
            keptInputs->push_back(kept / input.filename());
            std::error_code ec;  // a copy that fails shows as a segment without frames below
            fs::copy_file(input, keptInputs->back(), fs::copy_options::overwrite_existing, ec);
        }
        VideoMerger::mergeVideosWithFileURLs(inputs, output, std::move(completion));
    };
    installControllerEnvironment(std::move(env));

    controller().startRecording();
    record(1.0);
    for (int orientation : {platform::kInterfaceOrientationLandscapeRight, platform::kInterfaceOrientationPortraitUpsideDown,
                            platform::kInterfaceOrientationLandscapeLeft}) {
        auto before = controller().currentVideoAsset();
        platform::Application::shared().setStatusBarOrientation(orientation);
        RunLoop::main().runUntil(
            [&] { return controller().currentVideoAsset() && controller().currentVideoAsset() != before; }, 10);
        ASSERT_NE(controller().currentVideoAsset(), before) << "orientation " << orientation;
        record(1.0);
    }
    stopAndUpload();

    ASSERT_EQ(keptInputs->size(), 4u);
    const std::vector<std::string> shapes{"P", "L", "P", "L"};
    for (std::size_t i = 0; i < keptInputs->size(); ++i)
        EXPECT_EQ(expectMarkerTopLeftInEveryFrame((*keptInputs)[i]), shapes[i]) << "segment " << i;
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(expectMarkerTopLeftInEveryFrame(uploads()[0].path), "PLPL");
}

// When the stitching fails, the first segment is uploaded alone; begun in landscape or upside down
// it plays upright too.
TEST_F(VideoRecorderTest, TheFirstSegmentUploadedAloneAfterAMergeFailurePlaysUpright) {
    VideoRecorder::Environment env;
    env.mergeVideos = [](std::vector<fs::path>, fs::path, VideoMerger::Completion completion) {
        platform::DispatchQueue::main()->async([completion] {
            completion(std::nullopt, platform::MediaError::make(-11800, "export failed"));
        });
    };
    installControllerEnvironment(std::move(env));
    const struct {
        int orientation;
        const char* shape;
    } cases[] = {{platform::kInterfaceOrientationLandscapeRight, "L"},
                 {platform::kInterfaceOrientationPortraitUpsideDown, "P"},
                 {platform::kInterfaceOrientationLandscapeLeft, "L"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        platform::Application::shared().setStatusBarOrientation(c.orientation);
        const auto uploadsBefore = uploadCount();
        controller().startRecording();
        ASSERT_TRUE(controller().recording());
        record(1.0);
        stopAndUpload();
        ASSERT_EQ(uploadCount(), uploadsBefore + 1);
        EXPECT_EQ(expectMarkerTopLeftInEveryFrame(uploads().back().path), c.shape);
    }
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
