#pragma once
// One track of an AssetWriter. Only H.264 video is supported. The settings are read when the writer
// starts writing; changing them afterwards has no effect.
#include "TovikSDK/TovikExport.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/media/MediaType.h"

namespace tovik::platform {

class AssetWriter;

struct TOVIK_EXPORT VideoSettings {
    std::string codec = kVideoCodecH264;
    // Pixels. Odd sizes are rounded down to even when the encoder is set up.
    int width = 0;
    int height = 0;
    // Bits per second; the encoder's own choice when absent.
    std::optional<int64_t> averageBitRate;
    // Constant-quality encoding instead of a bit rate (0 best .. 51 worst); used by exports.
    std::optional<int> constantQuality;
    // Frames per second the source is expected to deliver. The encoder's rate control plans its
    // bit budget per frame from it; 30 when absent (or not a positive finite number).
    std::optional<double> expectedFrameRate;
    // Threads the encoder may use when the input is not real time; 0 lets the encoder choose (about
    // one and a half per core). Background work (an export) asks for one. A real-time input always
    // encodes on the appending thread.
    int encoderThreadCount = 0;
};

class TOVIK_EXPORT AssetWriterInput {
public:
    // Null for a media type other than video or a codec other than H.264.
    static std::shared_ptr<AssetWriterInput> create(MediaType mediaType, const VideoSettings& outputSettings);

    MediaType mediaType() const { return MediaType::Video; }
    VideoSettings outputSettings() const;

    // Real time: no B-frames and no look-ahead, so every frame is encoded as soon as it arrives.
    void setExpectsMediaDataInRealTime(bool value);
    bool expectsMediaDataInRealTime() const;
    // Time scale of the track; 0 (the default) means the writer's default of 600.
    void setMediaTimeScale(int32_t timescale);
    int32_t mediaTimeScale() const;
    // Written into the track as its display matrix.
    void setTransform(const AffineTransform& transform);
    AffineTransform transform() const;

    // True while the writer is writing and this input is not marked finished.
    bool isReadyForMoreMediaData() const;
    // No more frames will come; appends are refused from now on.
    void markAsFinished();
    bool isMarkedAsFinished() const { return finished_.load(); }

private:
    friend class AssetWriter;
    friend class AssetWriterInputPixelBufferAdaptor;
    explicit AssetWriterInput(const VideoSettings& settings);

    mutable std::mutex mutex_;
    VideoSettings settings_;
    bool realTime_ = false;
    int32_t mediaTimeScale_ = 0;
    AffineTransform transform_;
    std::weak_ptr<AssetWriter> writer_;  // set when added to a writer
    std::atomic<bool> finished_{false};
};

}  // namespace tovik::platform
