#include "recording/VideoRecorder.h"

namespace tovik {

VideoRecorder& VideoRecorder::sharedInstance() {
    static VideoRecorder* instance = new VideoRecorder();
    return *instance;
}

void VideoRecorder::startRecording() {
    // Nothing is recorded until the screen recorder lands.
}

void VideoRecorder::stopRecording(std::function<void()> completion) {
    // No segment is ever being stopped yet, so the stop is complete at once.
    if (completion) completion();
}

VideoAssetPtr VideoRecorder::currentVideoAsset() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentVideoAsset_;
}

bool VideoRecorder::recording() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return recording_;
}

void VideoRecorder::completeCurrentRecordingSessionNow() {}

}  // namespace tovik
