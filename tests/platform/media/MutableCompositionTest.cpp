/*
 * Exercises the editing of a composition's tracks: which insertions are refused, how accepted ones
 * and empty stretches are arranged into segments, and how track identifiers are assigned. Sources
 * are tracks described only by their properties, and nearly all times are in units of 1/600 s, so
 * segment positions can be compared as whole numbers. The layout test builds on its own earlier
 * steps, so its insertions must stay in order.
 */
#include "platform/media/MutableComposition.h"

#include <gtest/gtest.h>

#include "platform/media/AssetTrack.h"

using namespace tovik::platform;

namespace {

MediaTime t600(int64_t v) { return MediaTime::make(v, 600); }
MediaTimeRange r600(int64_t start, int64_t duration) { return MediaTimeRange::make(t600(start), t600(duration)); }

std::shared_ptr<AssetTrack> sourceTrack(int64_t durationUnits, MediaType type = MediaType::Video) {
    AssetTrack::Properties p;
    p.mediaType = type;
    p.naturalTimeScale = 600;
    p.timeRange = r600(0, durationUnits);
    return std::make_shared<AssetTrack>("source.mp4", 0, p);
}

}  // namespace

TEST(MutableCompositionTest, InsertionFailsForNoTrackAndForBadRanges) {
    auto composition = MutableComposition::composition();
    auto track = composition->addMutableTrack(MediaType::Video);
    auto source = sourceTrack(600);
    struct Case {
        const char* what;
        std::shared_ptr<AssetTrack> track;
        MediaTimeRange range;
        MediaTime at;
    } cases[] = {
        {"no track", nullptr, r600(0, 100), t600(0)},
        {"another media type", sourceTrack(600, MediaType::Audio), r600(0, 100), t600(0)},
        {"empty range", source, r600(20, 0), t600(0)},
        {"negative duration", source, r600(20, -20), t600(0)},
        {"invalid range", source, MediaTimeRange::invalid(), t600(0)},
        {"past the source's end", source, r600(500, 200), t600(0)},
        {"invalid time", source, r600(0, 100), MediaTime::invalid()},
    };
    for (const auto& c : cases) {
        std::shared_ptr<MediaError> error;
        EXPECT_FALSE(track->insertTimeRange(c.range, c.track, c.at, &error)) << c.what;
        EXPECT_TRUE(error) << c.what;
    }
    // Checked after all the cases: a refused insertion must leave neither a segment nor any added
    // duration behind.
    EXPECT_TRUE(track->segments().empty());
    EXPECT_EQ(composition->duration(), MediaTime::zero());
}

TEST(MutableCompositionTest, InsertionsAndEmptyStretchesLayOutTheTimeline) {
    auto composition = MutableComposition::composition();
    auto track = composition->addMutableTrack(MediaType::Video);
    auto a = sourceTrack(600), b = sourceTrack(600);
    std::shared_ptr<MediaError> error;
    // Source units 20 to 600 land at 0 to 580 on the track. The empty 0.2 s, which is 120 units,
    // then reaches 700, where the second source begins.
    ASSERT_TRUE(track->insertTimeRange(r600(20, 580), a, t600(0), &error));
    EXPECT_FALSE(error);
    track->insertEmptyTimeRange(MediaTimeRange::make(t600(580), MediaTime::makeWithSeconds(0.2, 600)));
    ASSERT_TRUE(track->insertTimeRange(r600(0, 300), b, t600(700)));
    // Inserting inside the first segment splits it and moves the rest later.
    ASSERT_TRUE(track->insertTimeRange(r600(0, 60), b, t600(100)));

    // A reference to the track's own list, not a copy: the later size check sees the next
    // insertion through it, and the lookup below is compared with the address of one of its
    // elements.
    const auto& s = track->segments();
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].targetRange, r600(0, 100));
    EXPECT_EQ(s[0].sourceRange, r600(20, 100));
    EXPECT_EQ(s[1].targetRange, r600(100, 60));
    EXPECT_EQ(s[1].sourceTrack, b);
    // The remainder of the split segment. It resumes at source unit 120, since 100 units from 20
    // onwards were already used, and starts at 160, after the inserted 60. The segments behind it
    // also move by 60, so the end goes from 1000 to 1060.
    EXPECT_EQ(s[2].targetRange, r600(160, 480));
    EXPECT_EQ(s[2].sourceRange, r600(120, 480));
    EXPECT_TRUE(s[3].isEmpty());
    EXPECT_EQ(s[3].targetRange, r600(640, 120));
    EXPECT_EQ(s[4].targetRange, r600(760, 300));
    EXPECT_EQ(composition->duration(), t600(1060));
    EXPECT_EQ(track->segmentForTrackTime(t600(700)), &s[3]);
    // The end itself belongs to no segment, because ranges are half open.
    EXPECT_EQ(track->segmentForTrackTime(t600(1060)), nullptr);

    // A time past the end leaves an empty stretch before the insertion.
    ASSERT_TRUE(track->insertTimeRange(r600(0, 60), a, t600(1200)));
    ASSERT_EQ(s.size(), 7u);
    EXPECT_TRUE(s[5].isEmpty());
    // The gap runs from the old end at 1060 to the requested 1200, which is 140 units.
    EXPECT_EQ(s[5].targetRange, r600(1060, 140));
}

TEST(MutableCompositionTest, TrackIdentifiersAreUnique) {
    auto composition = MutableComposition::composition();
    auto first = composition->addMutableTrack(MediaType::Video);
    // Asking for an identifier already in use still yields a track, but under a different
    // identifier. A free one such as 42 is kept.
    auto second = composition->addMutableTrack(MediaType::Video, first->trackID());
    auto third = composition->addMutableTrack(MediaType::Video, 42);
    EXPECT_NE(first->trackID(), second->trackID());
    EXPECT_EQ(third->trackID(), 42);
    EXPECT_EQ(composition->trackWithTrackID(42), third);
    EXPECT_GT(first->trackID(), 0);
}
