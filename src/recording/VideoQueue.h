#pragma once
// The ordered segments of one session (insertion order, each segment once). Its session guards it.
#include <memory>
#include <vector>

#include "platform/foundation/KeyedArchive.h"
#include "recording/VideoAsset.h"

namespace tovik {

class VideoQueue : public platform::Codable {
public:
    VideoQueue() = default;

    void enqueueVideoAsset(const VideoAssetPtr& asset);  // nothing when already queued or absent
    void dequeueVideoAsset(const VideoAssetPtr& asset);
    const std::vector<VideoAssetPtr>& videoAssets() const { return videoAssets_; }

    // Keyed archive: "videoAssets".
    std::string archiveClassName() const override { return "VideoQueue"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);
    static void registerArchiveClasses();

private:
    std::vector<VideoAssetPtr> videoAssets_;
};

}  // namespace tovik
