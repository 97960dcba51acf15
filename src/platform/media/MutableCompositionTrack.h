#pragma once
// A track of a MutableComposition: a list of segments laid end to end from time zero, each either a
// time range of a source track or an empty stretch.
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/MediaError.h"
#include "platform/media/MediaTimeRange.h"
#include "platform/media/MediaType.h"

namespace tovik::platform {

class AssetTrack;

struct TOVIK_EXPORT CompositionTrackSegment {
    std::shared_ptr<AssetTrack> sourceTrack;  // null for an empty stretch
    MediaTimeRange sourceRange;               // in the source track's time; invalid for an empty stretch
    MediaTimeRange targetRange;               // in the composition's time
    bool isEmpty() const { return sourceTrack == nullptr; }
};

class TOVIK_EXPORT MutableCompositionTrack {
public:
    MutableCompositionTrack(int32_t trackID, MediaType mediaType) : trackID_(trackID), mediaType_(mediaType) {}

    int32_t trackID() const { return trackID_; }
    MediaType mediaType() const { return mediaType_; }

    // Inserts `timeRange` of `ofTrack` at `atTime`; what lay at or after `atTime` moves later. A time
    // after the end leaves an empty stretch before the insertion. Fails (false, *error set) for no
    // track, a track of another media type, an invalid or empty range, a range outside the source
    // track, or an invalid time.
    bool insertTimeRange(const MediaTimeRange& timeRange, const std::shared_ptr<AssetTrack>& ofTrack,
                         MediaTime atTime, std::shared_ptr<MediaError>* error = nullptr);
    // Inserts an empty stretch at the range's start. Ignored for an invalid or empty range.
    void insertEmptyTimeRange(const MediaTimeRange& timeRange);

    const std::vector<CompositionTrackSegment>& segments() const { return segments_; }
    // The segment covering `time`, or null.
    const CompositionTrackSegment* segmentForTrackTime(MediaTime time) const;
    // From zero to the end of the last segment.
    MediaTimeRange timeRange() const;

private:
    MediaTime end() const;
    // Makes `time` a segment boundary (splitting the segment across it) and answers the index of
    // the first segment that starts at or after it.
    size_t splitAt(MediaTime time);
    void insertSegment(CompositionTrackSegment segment);

    int32_t trackID_;
    MediaType mediaType_;
    std::vector<CompositionTrackSegment> segments_;
};

}  // namespace tovik::platform
