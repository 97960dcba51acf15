#pragma once
// A composition built from ranges of other assets' tracks. Build it on one queue, then hand it to an
// ExportSession; it is not meant to be changed while it is exported.
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/MediaTime.h"
#include "platform/media/MediaType.h"
#include "platform/media/MutableCompositionTrack.h"

namespace tovik::platform {

class TOVIK_EXPORT MutableComposition {
public:
    static std::shared_ptr<MutableComposition> composition();

    // Adds an empty track. `preferredTrackID` 0 (or one already taken) lets the composition choose.
    std::shared_ptr<MutableCompositionTrack> addMutableTrack(MediaType mediaType, int32_t preferredTrackID = 0);
    const std::vector<std::shared_ptr<MutableCompositionTrack>>& tracks() const { return tracks_; }
    std::vector<std::shared_ptr<MutableCompositionTrack>> tracksWithMediaType(MediaType type) const;
    std::shared_ptr<MutableCompositionTrack> trackWithTrackID(int32_t trackID) const;
    // The end of the longest track.
    MediaTime duration() const;

private:
    MutableComposition() = default;
    std::vector<std::shared_ptr<MutableCompositionTrack>> tracks_;
};

}  // namespace tovik::platform
