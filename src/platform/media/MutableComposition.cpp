/*
 * Keeps the tracks in the order they were added and gives each an ID unique at that moment.
 * Lookups walk that list and return the shared track objects themselves, so an edit through one
 * pointer shows everywhere.
 */
#include "platform/media/MutableComposition.h"

#include <algorithm>

namespace tovik::platform {

std::shared_ptr<MutableComposition> MutableComposition::composition() {
    return std::shared_ptr<MutableComposition>(new MutableComposition());
}

std::shared_ptr<MutableCompositionTrack> MutableComposition::addMutableTrack(MediaType mediaType,
                                                                             int32_t preferredTrackID) {
    int32_t id = preferredTrackID;
    // A refused ID is replaced by one above the highest in use: after tracks 1 and 5 comes 6, and
    // the gap stays. The first track gets 1.
    if (id <= 0 || trackWithTrackID(id)) {
        id = 1;
        for (const auto& t : tracks_) id = std::max(id, t->trackID() + 1);
    }
    auto track = std::make_shared<MutableCompositionTrack>(id, mediaType);
    tracks_.push_back(track);
    return track;
}

std::vector<std::shared_ptr<MutableCompositionTrack>> MutableComposition::tracksWithMediaType(MediaType type) const {
    std::vector<std::shared_ptr<MutableCompositionTrack>> out;
    for (const auto& t : tracks_)
        if (t->mediaType() == type) out.push_back(t);
    return out;
}

std::shared_ptr<MutableCompositionTrack> MutableComposition::trackWithTrackID(int32_t trackID) const {
    for (const auto& t : tracks_)
        if (t->trackID() == trackID) return t;
    return nullptr;
}

MediaTime MutableComposition::duration() const {
    MediaTime d = MediaTime::zero();
    // Tracks start at zero, so a track's end is its length; no tracks gives zero.
    for (const auto& t : tracks_) d = std::max(d, t->timeRange().end());
    return d;
}

}  // namespace tovik::platform
