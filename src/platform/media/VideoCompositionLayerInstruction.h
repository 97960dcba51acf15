#pragma once
// How one composition track is drawn: its transform from a given time on (no ramps).
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/media/MediaTime.h"

namespace tovik::platform {

class TOVIK_EXPORT VideoCompositionLayerInstruction {
public:
    explicit VideoCompositionLayerInstruction(int32_t trackID = 0) : trackID_(trackID) {}

    int32_t trackID() const { return trackID_; }
    void setTrackID(int32_t trackID) { trackID_ = trackID; }

    // The transform maps the source's pixels (origin top left, y down) into the render frame, with
    // the platform's convention: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
    void setTransform(const AffineTransform& transform, MediaTime atTime);
    // The transform set last at or before `time` (the earliest one before any, the identity when
    // none was set).
    AffineTransform transformAtTime(MediaTime time) const;

private:
    int32_t trackID_;
    std::vector<std::pair<MediaTime, AffineTransform>> transforms_;  // ordered by time
};

}  // namespace tovik::platform
