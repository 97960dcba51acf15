/*
 * Edits a track as an ordered list of segments whose target ranges touch end to end. Both insert
 * methods check their arguments and pass a segment to insertSegment, which fills a gap before it,
 * splits what lies across the insertion point and moves the rest later. Edits can move the list in
 * memory, so a pointer from segmentForTrackTime holds only until the next one.
 */
#include "platform/media/MutableCompositionTrack.h"

#include "platform/media/AssetTrack.h"

namespace tovik::platform {

MediaTime MutableCompositionTrack::end() const {
    return segments_.empty() ? MediaTime::zero() : segments_.back().targetRange.end();
}

MediaTimeRange MutableCompositionTrack::timeRange() const { return MediaTimeRange::make(MediaTime::zero(), end()); }

const CompositionTrackSegment* MutableCompositionTrack::segmentForTrackTime(MediaTime time) const {
    // Ranges leave out their end, so at a boundary the later segment answers and the track's own
    // end finds nothing.
    for (const auto& s : segments_)
        if (s.targetRange.containsTime(time)) return &s;
    return nullptr;
}

size_t MutableCompositionTrack::splitAt(MediaTime time) {
    for (size_t i = 0; i < segments_.size(); ++i) {
        CompositionTrackSegment& s = segments_[i];
        // Already a boundary, so no zero-length head is made.
        if (s.targetRange.start >= time) return i;
        if (s.targetRange.containsTime(time)) {
            // Copied, and its ranges worked out, before the head is shortened, since both need the
            // old ends. Source 10 to 16 s shown at 0 to 6 s and cut at 2 s leaves a head from
            // source 10 to 12 s and a tail from 12 to 16 s.
            CompositionTrackSegment tail = s;
            MediaTime head = time - s.targetRange.start;
            tail.targetRange = MediaTimeRange::fromTimeToTime(time, s.targetRange.end());
            s.targetRange.duration = head;
            if (!s.isEmpty()) {
                tail.sourceRange = MediaTimeRange::fromTimeToTime(s.sourceRange.start + head, s.sourceRange.end());
                s.sourceRange.duration = head;
            }
            segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
            return i + 1;
        }
    }
    return segments_.size();
}

void MutableCompositionTrack::insertSegment(CompositionTrackSegment segment) {
    const MediaTime at = segment.targetRange.start;
    const MediaTime trackEnd = end();
    if (at > trackEnd) {
        // With no source track it counts as empty: a track ending at 3 s with an insertion at 5 s
        // gets a gap from 3 to 5 s.
        CompositionTrackSegment gap;
        gap.targetRange = MediaTimeRange::fromTimeToTime(trackEnd, at);
        segments_.push_back(gap);
    }
    size_t index = splitAt(at);
    // Done before the insertion, so the new segment is not shifted itself. Only starts move;
    // lengths and source ranges stay.
    for (size_t i = index; i < segments_.size(); ++i)
        segments_[i].targetRange.start = segments_[i].targetRange.start + segment.targetRange.duration;
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(index), std::move(segment));
}

bool MutableCompositionTrack::insertTimeRange(const MediaTimeRange& timeRange,
                                              const std::shared_ptr<AssetTrack>& ofTrack, MediaTime atTime,
                                              std::shared_ptr<MediaError>* error) {
    auto refuse = [&](const std::string& text) {
        if (error) *error = MediaError::make(MediaError::InvalidArgument, text);
        return false;
    };
    if (!ofTrack) return refuse("Cannot insert: no source track");
    if (ofTrack->mediaType() != mediaType_) return refuse("Cannot insert: the source track has another media type");
    if (!timeRange.isValid() || timeRange.isEmpty()) return refuse("Cannot insert: the time range is empty or invalid");
    if (!atTime.isValid() || atTime < MediaTime::zero()) return refuse("Cannot insert: invalid insertion time");
    if (!ofTrack->timeRange().containsRange(timeRange))
        return refuse("Cannot insert: the time range lies outside the source track");
    CompositionTrackSegment s;
    s.sourceTrack = ofTrack;
    s.sourceRange = timeRange;
    // Source and target have the same length, which splitAt relies on when it cuts both by one
    // offset.
    s.targetRange = MediaTimeRange::make(atTime, timeRange.duration);
    insertSegment(std::move(s));
    // Clears an error left over from an earlier call.
    if (error) error->reset();
    return true;
}

void MutableCompositionTrack::insertEmptyTimeRange(const MediaTimeRange& timeRange) {
    if (!timeRange.isValid() || timeRange.isEmpty() || timeRange.start < MediaTime::zero()) return;
    CompositionTrackSegment s;
    s.targetRange = timeRange;
    insertSegment(std::move(s));
}

}  // namespace tovik::platform
