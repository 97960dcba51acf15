#pragma once
// One track of an Asset, with the properties read when the asset was opened.
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <filesystem>

#include "platform/graphics/Geometry.h"
#include "platform/media/MediaTimeRange.h"
#include "platform/media/MediaType.h"

namespace tovik::platform {

class TOVIK_EXPORT AssetTrack {
public:
    struct Properties {
        int32_t trackID = 0;
        MediaType mediaType = MediaType::Video;
        Size naturalSize;
        // Frames per second over the track's time range; 0 when unknown.
        float nominalFrameRate = 0;
        int32_t naturalTimeScale = 0;
        // From the track's display matrix; the identity when it has none.
        AffineTransform preferredTransform;
        MediaTimeRange timeRange = MediaTimeRange::make(MediaTime::zero(), MediaTime::zero());
        int64_t frameCount = 0;
    };

    AssetTrack(std::filesystem::path sourcePath, int streamIndex, Properties properties)
        : path_(std::move(sourcePath)), streamIndex_(streamIndex), p_(properties) {}

    int32_t trackID() const { return p_.trackID; }
    MediaType mediaType() const { return p_.mediaType; }
    Size naturalSize() const { return p_.naturalSize; }
    float nominalFrameRate() const { return p_.nominalFrameRate; }
    int32_t naturalTimeScale() const { return p_.naturalTimeScale; }
    AffineTransform preferredTransform() const { return p_.preferredTransform; }
    MediaTimeRange timeRange() const { return p_.timeRange; }
    int64_t frameCount() const { return p_.frameCount; }

    // Where its samples are read from (used by the export machinery).
    const std::filesystem::path& sourcePath() const { return path_; }
    int streamIndex() const { return streamIndex_; }

private:
    std::filesystem::path path_;
    int streamIndex_;
    Properties p_;
};

}  // namespace tovik::platform
