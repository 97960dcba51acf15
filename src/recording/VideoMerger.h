#pragma once
// Joins the segment files of one recording into one MPEG-4 file: the segments follow each other on
// one video track, each without its first frame, each turned upright and fitted (aspect kept) into
// a portrait frame of the main screen's size in points. Progress goes out as recording-status
// internal properties; the completion runs on the main queue.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/media/MediaError.h"

namespace tovik {

class VideoMerger {
public:
    using Completion = std::function<void(std::optional<std::filesystem::path> outputURL,
                                          std::shared_ptr<platform::MediaError> error)>;

    // A missing list or output (none, or an empty path) calls the completion with no URL and an
    // empty error, and does nothing else. Called on a background queue.
    static void mergeVideosWithFileURLs(const std::optional<std::vector<std::filesystem::path>>& fileURLs,
                                        const std::optional<std::filesystem::path>& outputUrl, Completion completion);

    // The transform that turns a segment of `naturalSize` with `preferredTransform` upright and fits
    // it into `renderSize`: a rotation, a uniform scale, then a translation. Exposed for checks.
    static platform::AffineTransform layerTransform(const platform::Size& naturalSize,
                                                    const platform::AffineTransform& preferredTransform,
                                                    const platform::Size& renderSize);

    // Where the status properties go; by default the facade's sendSessionInternalProperties.
    // Tests install a recorder; nullptr restores the default.
    using PropertiesSink = std::function<void(const std::map<std::string, std::string>&)>;
    static void setPropertiesSinkForTesting(PropertiesSink sink);

    VideoMerger() = delete;
};

}  // namespace tovik
