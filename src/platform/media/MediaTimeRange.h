#pragma once
// A stretch of media time: a start and a duration. Valid when both times are valid and the duration
// is not negative; empty when the duration is zero.
#include "TovikSDK/TovikExport.h"
#include "platform/media/MediaTime.h"

namespace tovik::platform {

struct TOVIK_EXPORT MediaTimeRange {
    MediaTime start = MediaTime::invalid();
    MediaTime duration = MediaTime::invalid();

    static MediaTimeRange make(MediaTime start, MediaTime duration) { return {start, duration}; }
    static MediaTimeRange fromTimeToTime(MediaTime start, MediaTime end) { return {start, end - start}; }
    static MediaTimeRange invalid() { return {}; }

    bool isValid() const { return start.isValid() && duration.isValid() && duration >= MediaTime::zero(); }
    bool isEmpty() const { return isValid() && duration == MediaTime::zero(); }
    MediaTime end() const { return start + duration; }
    // Half-open: the end belongs to the next range.
    bool containsTime(const MediaTime& t) const { return isValid() && t.isValid() && t >= start && t < end(); }
    bool containsRange(const MediaTimeRange& r) const {
        return isValid() && r.isValid() && r.start >= start && r.end() <= end();
    }
    bool operator==(const MediaTimeRange& o) const { return start == o.start && duration == o.duration; }
};

}  // namespace tovik::platform
