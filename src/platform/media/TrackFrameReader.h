#pragma once
// Decodes the frames of one video track in presentation order and hands them out as BGRA pictures
// of the track's natural size. Used by the export machinery; times asked for never go back.
// Decodes on the caller's thread, with no decoder threads of its own.
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/MediaTime.h"

namespace tovik::platform {

class AssetTrack;

class TOVIK_EXPORT TrackFrameReader {
public:
    struct Frame {
        int width = 0;
        int height = 0;
        int bytesPerRow = 0;
        std::vector<uint8_t> bgra;  // opaque, cairo's ARGB32 layout
        MediaTime presentationTime;
    };

    // Null when the track's file or decoder cannot be opened.
    static std::unique_ptr<TrackFrameReader> open(const AssetTrack& track);
    ~TrackFrameReader();
    TrackFrameReader(const TrackFrameReader&) = delete;
    TrackFrameReader& operator=(const TrackFrameReader&) = delete;

    // The frame on show at `time` (in the track's time): the last one that starts at or before it,
    // or the first one when `time` lies before every frame. Null when the track has no decodable
    // frame. The result stays valid until the next call.
    const Frame* frameAt(MediaTime time);

private:
    TrackFrameReader();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovik::platform
