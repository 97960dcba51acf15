#pragma once
// The recording controller: turns the session manager's start and stop requests into video segments.
// Until the screen recorder lands it records nothing: it never starts a segment and reports every
// stop complete at once.
#include <functional>
#include <memory>
#include <mutex>

#include "recording/VideoAsset.h"

namespace tovik {

class VideoRecorder {
public:
    static VideoRecorder& sharedInstance();

    // Starts a recording (a first segment) unless refused.
    void startRecording();
    // Ends the running recording. `completion` runs exactly once: after the segment is closed, or at
    // once when no segment is being stopped.
    void stopRecording(std::function<void()> completion);
    // The segment being recorded, or none.
    VideoAssetPtr currentVideoAsset() const;
    bool recording() const;
    // Asks the current frame recorder to finish its file at once, without waiting (termination).
    void completeCurrentRecordingSessionNow();

    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

private:
    VideoRecorder() = default;
    mutable std::mutex mutex_;
    VideoAssetPtr currentVideoAsset_;
    bool recording_ = false;
};

}  // namespace tovik
