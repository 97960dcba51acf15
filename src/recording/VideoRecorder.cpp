#include "recording/VideoRecorder.h"

#include <algorithm>
#include <system_error>

#include "TovikSDK/TovikConstants.h"
#include "core/BackgroundTasksHelper.h"
#include "core/DateUtilities.h"
#include "core/EventManager.h"
#include "core/FacadeLink.h"
#include "core/InternalPropertyCodes.h"
#include "core/SDKConfigManager.h"
#include "core/SessionManager.h"
#include "core/SessionUploader.h"
#include "core/VideoFiles.h"
#include "core/config/ConfigurationModel.h"
#include "core/config/ReplayConfigurationModel.h"
#include "core/events/ViewEndEvent.h"
#include "core/events/ViewStartEvent.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/logging/Log.h"
#include "recording/TovikRecorder.h"

namespace tovik {

namespace {

namespace fs = std::filesystem;

std::string joinPaths(const std::vector<fs::path>& paths) {
    std::string out = "(";
    for (std::size_t i = 0; i < paths.size(); ++i) out += (i ? ", " : "") + paths[i].string();
    return out + ")";
}

// The part of a segment name before its first "_", and the part after its last "_".
std::string startPart(const std::string& name) { return name.substr(0, name.find('_')); }
std::string endPart(const std::string& name) {
    const auto at = name.rfind('_');
    return at == std::string::npos ? name : name.substr(at + 1);
}

VideoRecorder::Environment defaultEnvironment() {
    VideoRecorder::Environment env;
    env.lowPowerMode = [] { return platform::ProcessInfo::processInfo().isLowPowerModeEnabled(); };
    env.currentConfiguration = [] { return SDKConfigManager::sharedInstance().currentConfiguration(); };
    env.isPausedForService = [](unsigned service) {
        const auto facade = FacadeLink::calls();
        return facade->isPausedForService ? facade->isPausedForService(service) : static_cast<unsigned>(PauseScope::None);
    };
    env.sendSessionInternalProperties = [](const std::map<std::string, std::string>& properties) {
        const auto facade = FacadeLink::calls();
        if (facade->sendSessionInternalProperties) facade->sendSessionInternalProperties(properties);
    };
    env.addEvent = [](const std::shared_ptr<AbstractEvent>& event, std::uint64_t time) {
        EventManager::sharedManager().addEvent(event, time);
    };
    env.hasCurrentSession = [] { return SessionManager::sharedManager().currentSession() != nullptr; };
    env.startBackgroundTask = [] { return BackgroundTasksHelper::sharedInstance().startBackgroundTask(); };
    env.endBackgroundTask = [](const std::string& name) { BackgroundTasksHelper::sharedInstance().endBackgroundTask(name); };
    env.mergeVideos = [](std::vector<fs::path> inputs, fs::path output, VideoMerger::Completion completion) {
        VideoMerger::mergeVideosWithFileURLs(inputs, output, std::move(completion));
    };
    env.uploadFileAtPath = [](const fs::path& path) { SessionUploader::sharedUploader().uploadFileAtPath(path); };
    env.deleteDirectoryAtPath = [](const fs::path& path) { SessionUploader::sharedUploader().deleteDirectoryAtPath(path); };
    return env;
}

}  // namespace

VideoRecorder& VideoRecorder::sharedInstance() {
    // Lives for the process; shared-owned so that frame recorders can hold it as a weak delegate.
    static auto* instance = new std::shared_ptr<VideoRecorder>(new VideoRecorder());
    return **instance;
}

VideoRecorder::VideoRecorder() : environment_(defaultEnvironment()) {}

void VideoRecorder::setEnvironment(Environment replacement) {
    Environment defaults = defaultEnvironment();
#define TOVIK_SLOT(name) \
    if (!replacement.name) replacement.name = std::move(defaults.name);
    TOVIK_SLOT(lowPowerMode)
    TOVIK_SLOT(currentConfiguration)
    TOVIK_SLOT(isPausedForService)
    TOVIK_SLOT(sendSessionInternalProperties)
    TOVIK_SLOT(addEvent)
    TOVIK_SLOT(hasCurrentSession)
    TOVIK_SLOT(startBackgroundTask)
    TOVIK_SLOT(endBackgroundTask)
    TOVIK_SLOT(mergeVideos)
    TOVIK_SLOT(uploadFileAtPath)
    TOVIK_SLOT(deleteDirectoryAtPath)
#undef TOVIK_SLOT
    std::lock_guard lock(mutex_);
    environment_ = std::move(replacement);
}

VideoRecorder::Environment VideoRecorder::environment() const {
    std::lock_guard lock(mutex_);
    return environment_;
}

void VideoRecorder::resetForTesting() {
    std::lock_guard lock(mutex_);
    environment_ = defaultEnvironment();
    currentVideoAsset_.reset();
    currentRecorder_.reset();
    videoAssets_.clear();
    needsMergeVideos_ = false;
    recording_ = false;
    stopping_ = false;
    restarting_ = false;
    stopDuringRestart_ = false;
    completionsAfterClose_.clear();
}

VideoAssetPtr VideoRecorder::currentVideoAsset() const {
    std::lock_guard lock(mutex_);
    return currentVideoAsset_;
}

std::shared_ptr<TovikRecorder> VideoRecorder::currentRecorder() const {
    std::lock_guard lock(mutex_);
    return currentRecorder_;
}

bool VideoRecorder::recording() const {
    std::lock_guard lock(mutex_);
    return recording_;
}

std::vector<VideoAssetPtr> VideoRecorder::videoAssetsForTesting() const {
    std::lock_guard lock(mutex_);
    return videoAssets_;
}

void VideoRecorder::endBackgroundTask() {}

void VideoRecorder::completeCurrentRecordingSessionNow() {
    if (auto recorder = currentRecorder()) recorder->completeRecordingSession([] {});
}

void VideoRecorder::sendStatus(const std::map<std::string, std::string>& properties) {
    try {
        environment().sendSessionInternalProperties(properties);
    } catch (...) {
    }
}

// ---- start ----------------------------------------------------------------------------------------------

void VideoRecorder::startRecording() {
    const Environment env = environment();
    try {
        if (env.lowPowerMode()) return;
        auto configuration = env.currentConfiguration();
        if (!configuration || !configuration->canStartUBA()) return;
        if (recording()) return;
        if (env.isPausedForService(PauseService::SessionReplayVideo) == PauseScope::AllSessions ||
            env.isPausedForService(PauseService::AllDataAndVideo) == PauseScope::AllSessions)
            return;

        bool continuation = false;
        {
            std::lock_guard lock(mutex_);
            recording_ = true;
            continuation = needsMergeVideos_;
        }
        auto asset = std::make_shared<VideoAsset>();
        {
            std::lock_guard lock(mutex_);
            currentVideoAsset_ = asset;
        }
        auto quality = configuration->replayConfig ? configuration->replayConfig->defaultVideoQualityForCurrentDevice()
                                                   : nullptr;
        auto recorder = TovikRecorder::create();
        recorder->setDelegate(std::weak_ptr<TovikRecorderDelegate>(weak_from_this()));
        if (quality) {
            const auto values = quality->checkedValues();
            recorder->setConfig(values.fps, values.scale, values.bitRateMax, values.bitRateFactor,
                                quality->interpolationQuality);
        } else {
            recorder->setConfig(0, 0, 0, 0, std::nullopt);
        }
        recorder->setVideoURL(asset->fileUrl());
        recorder->startRecording();
        {
            std::lock_guard lock(mutex_);
            currentRecorder_ = recorder;
        }
        if (!continuation) sendViewStartEvent();
        sendStatus({{InternalPropertyKey::RecordingStatus, RecordingStatusCode::Started}});
    } catch (...) {
    }
}

// ---- events ---------------------------------------------------------------------------------------------

namespace {
// The segment's time read as a signed 64-bit integer, or now when the segment has none.
std::int64_t eventTime(const std::optional<std::string>& segmentTime) {
    std::int64_t time = 0;
    bool haveTime = false;
    if (segmentTime) {
        try {
            time = std::stoll(*segmentTime);
            haveTime = true;
        } catch (...) {
        }
    }
    if (!haveTime) time = static_cast<std::int64_t>(DateUtilities::getCurrentTimeStampMilliseconds());
    return time;
}
}  // namespace

void VideoRecorder::sendViewStartEvent() {
    auto asset = currentVideoAsset();
    const std::int64_t time = eventTime(asset ? std::optional<std::string>(asset->startTime()) : std::nullopt);
    environment().addEvent(std::make_shared<ViewStartEvent>(0, "", time), static_cast<std::uint64_t>(time));
}

void VideoRecorder::sendViewEndEvent() {
    auto asset = currentVideoAsset();
    const std::int64_t time = eventTime(asset ? asset->endTime() : std::nullopt);
    environment().addEvent(std::make_shared<ViewEndEvent>(0, "", time), static_cast<std::uint64_t>(time));
}

// ---- stop -----------------------------------------------------------------------------------------------

void VideoRecorder::saveCurrentRecorder() {
    std::lock_guard lock(mutex_);
    if (!currentVideoAsset_) return;
    needsMergeVideos_ = true;
    if (std::find(videoAssets_.begin(), videoAssets_.end(), currentVideoAsset_) == videoAssets_.end())
        videoAssets_.push_back(currentVideoAsset_);
}

void VideoRecorder::stopRecording(std::function<void()> completion) {
    try {
        const Environment env = environment();
        const bool wasRecording = recording();
        if (wasRecording) sendStatus({{InternalPropertyKey::RecordingStatus, RecordingStatusCode::Stopped}});
        saveCurrentRecorder();

        std::shared_ptr<TovikRecorder> recorder;
        VideoAssetPtr asset;
        {
            std::lock_guard lock(mutex_);
            if (wasRecording && (stopping_ || restarting_)) {
                // The segment is already being finished: this stop's completion runs once it has
                // closed, and a restart under way does not start a new segment.
                if (restarting_) stopDuringRestart_ = true;
                if (completion) completionsAfterClose_.push_back(std::move(completion));
                return;
            }
            recorder = currentRecorder_;
            asset = currentVideoAsset_;
        }
        if (!wasRecording || !recorder) {
            if (wasRecording) {
                std::lock_guard lock(mutex_);
                recording_ = false;
            }
            if (completion) completion();
            return;
        }
        if (!env.hasCurrentSession()) {
            // Without a session there is nothing to close for the session manager, but the recorder
            // is still stopped, so capture does not go on and a later start is not refused. Nothing
            // of this recording is stitched: the next recording starts afresh, with its own view
            // start and in its own session's folder, and these files are left to the left-over scan.
            {
                std::lock_guard lock(mutex_);
                stopping_ = true;
                needsMergeVideos_ = false;
                videoAssets_.clear();
            }
            std::weak_ptr<VideoRecorder> weak = weak_from_this();
            recorder->stopRecordingWithCompletion([weak, asset] {
                auto self = weak.lock();
                if (!self) return;
                std::vector<std::function<void()>> waiting;
                {
                    std::lock_guard lock(self->mutex_);
                    self->stopping_ = false;
                    self->recording_ = false;
                    if (self->currentVideoAsset_ == asset) self->currentVideoAsset_.reset();
                    waiting = std::move(self->completionsAfterClose_);
                    self->completionsAfterClose_.clear();
                }
                for (const auto& c : waiting) c();
            });
            if (completion) completion();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        std::weak_ptr<VideoRecorder> weak = weak_from_this();
        recorder->stopRecordingWithCompletion([weak, asset, completion = std::move(completion)]() mutable {
            if (auto self = weak.lock()) self->closeStoppedSegment(asset, std::move(completion));
        });
    } catch (...) {
    }
}

void VideoRecorder::closeStoppedSegment(const VideoAssetPtr& asset, std::function<void()> completion) {
    try {
        if (asset) {
            asset->setEndTime();
            asset->updateFileName();
        }
        sendViewEndEvent();
        {
            std::lock_guard lock(mutex_);
            recording_ = false;
            stopping_ = false;
            restarting_ = false;
            stopDuringRestart_ = false;
        }
        stitchVideos();
        {
            std::lock_guard lock(mutex_);
            needsMergeVideos_ = false;
        }
    } catch (...) {
    }
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(mutex_);
        waiting = std::move(completionsAfterClose_);
        completionsAfterClose_.clear();
    }
    // While the completions run, currentVideoAsset still names the closed segment; one of them may
    // start a new recording, whose segment then stays current.
    if (completion) completion();
    for (const auto& c : waiting) c();
    std::lock_guard lock(mutex_);
    if (currentVideoAsset_ == asset) currentVideoAsset_.reset();
}

// ---- orientation restart --------------------------------------------------------------------------------

void VideoRecorder::videoCaptureSizeDidChange() {
    try {
        saveCurrentRecorder();
        std::shared_ptr<TovikRecorder> recorder;
        VideoAssetPtr asset;
        {
            std::lock_guard lock(mutex_);
            if (!recording_ || stopping_ || restarting_) return;
            recorder = currentRecorder_;
            asset = currentVideoAsset_;
            if (!recorder) return;
            restarting_ = true;
        }
        std::weak_ptr<VideoRecorder> weak = weak_from_this();
        recorder->stopRecordingWithCompletion([weak, asset] {
            auto self = weak.lock();
            if (!self) return;
            bool stopRequested = false;
            {
                std::lock_guard lock(self->mutex_);
                stopRequested = self->stopDuringRestart_;
            }
            if (stopRequested) {
                // A stop came while this segment was being finished: the recording ends here.
                self->closeStoppedSegment(asset, nullptr);
                return;
            }
            try {
                if (asset) {
                    asset->setEndTime();
                    asset->updateFileName();
                }
            } catch (...) {
            }
            {
                std::lock_guard lock(self->mutex_);
                self->recording_ = false;
                self->restarting_ = false;
                if (self->currentVideoAsset_ == asset) self->currentVideoAsset_.reset();
            }
            self->startRecording();
        });
    } catch (...) {
    }
}

// ---- stitching ------------------------------------------------------------------------------------------

void VideoRecorder::stitchVideos() {
    const Environment env = environment();
    sendStatus({{InternalPropertyKey::RecordingStatus, RecordingStatusCode::StitchingBegan}});

    std::vector<VideoAssetPtr> assets;
    {
        std::lock_guard lock(mutex_);
        assets = videoAssets_;
    }
    std::vector<fs::path> inputs;
    std::optional<fs::path> outputFolder;
    std::optional<std::string> sessionFolder;
    std::optional<std::string> firstName, lastName;
    for (std::size_t index = 0; index < assets.size(); ++index) {
        const auto url = assets[index]->fileUrl();
        if (!url) continue;
        const std::string folder = url->parent_path().filename().string();
        if (!sessionFolder) sessionFolder = folder;
        if (folder == *sessionFolder) {
            inputs.push_back(*url);
            if (!outputFolder) outputFolder = url->parent_path();
        }
        if (index == 0) firstName = url->stem().string();
        if (index + 1 == assets.size()) lastName = url->stem().string();
    }
    if (inputs.empty()) {
        sendStatus({{InternalPropertyKey::RecordingStatus, RecordingStatusCode::StitchingFailed}, {InternalPropertyKey::Reason, "unable to open video file"}});
        return;
    }
    // The first and last segments name the recording; a segment without a file gives way to the
    // nearest input, so the name never holds an empty part.
    if (!firstName) firstName = inputs.front().stem().string();
    if (!lastName) lastName = inputs.back().stem().string();
    const fs::path output = *outputFolder / (startPart(*firstName) + "_" + endPart(*lastName) + ".mp4");

    std::vector<fs::path> deleteList = inputs;
    // A recording of one segment is named as that segment: its file moves aside first, so that the
    // stitched file can take the name.
    for (auto& input : inputs) {
        if (input != output) continue;
        const fs::path moved = input.parent_path() / (input.stem().string() + "_tmp.mp4");
        std::error_code ec;
        fs::rename(input, moved, ec);
        if (!ec) {
            deleteList.push_back(moved);
            input = moved;
        }
    }

    sendStatus({{InternalPropertyKey::RecordingStatus, RecordingStatusCode::MergeBegins}});
    const std::string taskName = env.startBackgroundTask();
    for (const auto& input : inputs) VideoFiles::holdFile(input);
    VideoFiles::holdFile(output);
    std::weak_ptr<VideoRecorder> weak = weak_from_this();
    auto completion = [weak, env, inputs, deleteList, output, assets, taskName](
                          std::optional<fs::path> outputURL, std::shared_ptr<platform::MediaError> error) {
        for (const auto& input : inputs) VideoFiles::releaseFile(input);
        VideoFiles::releaseFile(output);
        try {
            if (!error) {
                const fs::path stitched = outputURL ? *outputURL : output;
                for (const auto& path : deleteList)
                    if (path != stitched) env.deleteDirectoryAtPath(path);
                platform::Log::logger()->warn("session replay ready to upload.");
                env.uploadFileAtPath(stitched);
            } else {
                // The first segment goes alone; the others stay on disk for the left-over scan.
                env.uploadFileAtPath(inputs.front());
                platform::Log::logger()->error("error merging videos files {}", joinPaths(inputs));
                platform::Log::logger()->error("error merging videos {}", error->localizedDescription);
            }
        } catch (...) {
        }
        env.endBackgroundTask(taskName);
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            auto& list = self->videoAssets_;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const VideoAssetPtr& a) {
                                          return std::find(assets.begin(), assets.end(), a) != assets.end();
                                      }),
                       list.end());
        }
    };
    platform::DispatchQueue::global()->async([env, inputs, output, completion] {
        env.mergeVideos(inputs, output, completion);
    });
}

}  // namespace tovik
