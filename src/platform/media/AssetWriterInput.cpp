/*
 * Holds the settings of a video track, which the writer reads when it starts, and a weak link to
 * that writer. The settings and the link are guarded by the input's mutex, while the finished flag
 * is atomic, so the writer can test it during an append without taking that mutex.
 */
#include "platform/media/AssetWriterInput.h"

#include "platform/media/AssetWriter.h"

namespace tovik::platform {

std::shared_ptr<AssetWriterInput> AssetWriterInput::create(MediaType mediaType, const VideoSettings& outputSettings) {
    if (mediaType != MediaType::Video || outputSettings.codec != kVideoCodecH264) return nullptr;
    return std::shared_ptr<AssetWriterInput>(new AssetWriterInput(outputSettings));
}

AssetWriterInput::AssetWriterInput(const VideoSettings& settings) : settings_(settings) {}

VideoSettings AssetWriterInput::outputSettings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void AssetWriterInput::setExpectsMediaDataInRealTime(bool value) {
    std::lock_guard lock(mutex_);
    realTime_ = value;
}

bool AssetWriterInput::expectsMediaDataInRealTime() const {
    std::lock_guard lock(mutex_);
    return realTime_;
}

void AssetWriterInput::setMediaTimeScale(int32_t timescale) {
    std::lock_guard lock(mutex_);
    // Zero and negative values are both stored as 0, which startWriting replaces with the default.
    mediaTimeScale_ = timescale > 0 ? timescale : 0;
}

int32_t AssetWriterInput::mediaTimeScale() const {
    std::lock_guard lock(mutex_);
    return mediaTimeScale_;
}

void AssetWriterInput::setTransform(const AffineTransform& transform) {
    std::lock_guard lock(mutex_);
    transform_ = transform;
}

AffineTransform AssetWriterInput::transform() const {
    std::lock_guard lock(mutex_);
    return transform_;
}

bool AssetWriterInput::isReadyForMoreMediaData() const {
    if (finished_.load()) return false;
    std::shared_ptr<AssetWriter> writer;
    {
        std::lock_guard lock(mutex_);
        // The link is weak, so an input does not keep its writer alive; once the writer is gone,
        // the input is never ready.
        writer = writer_.lock();
    }
    return writer && writer->status() == AssetWriterStatus::Writing;
}

// Cannot be undone: nothing sets the flag back to false.
void AssetWriterInput::markAsFinished() { finished_.store(true); }

}  // namespace tovik::platform
