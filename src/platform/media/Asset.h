#pragma once
// A movie file opened for reading. Everything is read when the asset is created; a file that cannot
// be read gives an asset that is not readable, has no tracks and a zero duration.
#include "TovikSDK/TovikExport.h"
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/media/AssetTrack.h"
#include "platform/media/MediaTime.h"
#include "platform/media/MediaType.h"

namespace tovik::platform {

class TOVIK_EXPORT Asset {
public:
    // With `preferPreciseDurationAndTiming`, every sample is visited so that the duration, the
    // time ranges and the frame rates are exact; otherwise the container's figures are used.
    static std::shared_ptr<Asset> assetWithURL(const std::filesystem::path& url, bool preferPreciseDurationAndTiming);

    const std::filesystem::path& url() const { return url_; }
    bool isReadable() const { return readable_; }
    bool isPlayable() const { return playable_; }
    bool isExportable() const { return playable_; }
    MediaTime duration() const { return duration_; }
    const std::vector<std::shared_ptr<AssetTrack>>& tracks() const { return tracks_; }
    std::vector<std::shared_ptr<AssetTrack>> tracksWithMediaType(MediaType type) const;

private:
    Asset() = default;
    std::filesystem::path url_;
    bool readable_ = false;
    bool playable_ = false;
    MediaTime duration_ = MediaTime::zero();
    std::vector<std::shared_ptr<AssetTrack>> tracks_;
};

}  // namespace tovik::platform
