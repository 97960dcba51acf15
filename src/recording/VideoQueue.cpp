#include "recording/VideoQueue.h"

#include <algorithm>
#include <mutex>

namespace tovik {

void VideoQueue::enqueueVideoAsset(const VideoAssetPtr& asset) {
    if (!asset) return;
    if (std::find(videoAssets_.begin(), videoAssets_.end(), asset) == videoAssets_.end()) videoAssets_.push_back(asset);
}

void VideoQueue::dequeueVideoAsset(const VideoAssetPtr& asset) {
    videoAssets_.erase(std::remove(videoAssets_.begin(), videoAssets_.end(), asset), videoAssets_.end());
}

void VideoQueue::encodeWithCoder(platform::KeyedArchiver& coder) const {
    std::vector<std::shared_ptr<const platform::Codable>> assets(videoAssets_.begin(), videoAssets_.end());
    coder.encodeObjects("videoAssets", assets);
}

std::shared_ptr<platform::Codable> VideoQueue::decode(platform::KeyedUnarchiver& coder) {
    auto queue = std::make_shared<VideoQueue>();
    for (const auto& object : coder.decodeObjects("videoAssets")) {
        queue->enqueueVideoAsset(std::dynamic_pointer_cast<VideoAsset>(object));
    }
    return queue;
}

void VideoQueue::registerArchiveClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::KeyedUnarchiver::registerClass("VideoAsset", &VideoAsset::decode);
        platform::KeyedUnarchiver::registerClass("VideoQueue", &VideoQueue::decode);
    });
}

}  // namespace tovik
