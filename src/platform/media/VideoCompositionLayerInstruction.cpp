/*
 * Keeps one track's transforms sorted by time, one per time, so that a lookup can stop at the
 * first later entry.
 */
#include "platform/media/VideoCompositionLayerInstruction.h"

namespace tovik::platform {

void VideoCompositionLayerInstruction::setTransform(const AffineTransform& transform, MediaTime atTime) {
    if (!atTime.isValid()) return;
    auto it = transforms_.begin();
    while (it != transforms_.end() && it->first < atTime) ++it;
    if (it != transforms_.end() && it->first == atTime) {
        it->second = transform;
    } else {
        transforms_.insert(it, {atTime, transform});
    }
}

AffineTransform VideoCompositionLayerInstruction::transformAtTime(MediaTime time) const {
    if (transforms_.empty()) return AffineTransform::identity();
    // Times before the first entry use it too: with entries at 2 s and 5 s, both 1 s and 4 s give
    // the first.
    AffineTransform result = transforms_.front().second;
    for (const auto& [t, transform] : transforms_) {
        if (t > time) break;
        result = transform;
    }
    return result;
}

}  // namespace tovik::platform
