/*
 * Writes small movies with the fixture writer and reads them back as assets, checking the video
 * track's properties and what unusable files give. Each test works in a temp folder of its own,
 * which TearDown deletes.
 */
#include "platform/media/Asset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numbers>

#include "platform/media/VideoTestSupport.h"

using namespace tovik::platform;
using namespace tovik::testing;

class AssetTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = makeTempFolder("asset"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(AssetTest, TrackPropertiesComeFromTheFile) {
    auto path = dir_ / "turned.mp4";
    FixtureSpec spec;
    spec.width = 84;
    spec.height = 40;
    // The sine and cosine of this angle are not exact in floating point, yet the transform read
    // back below must hold exactly 0, 1 and -1.
    spec.transform = AffineTransform::rotation(std::numbers::pi / 2);
    spec.frames = uniformFrames(10, 100, {1, 2, 3});  // ten frames, 0.1 s apart: one second
    ASSERT_EQ(writeFixture(path, spec), AssetWriterStatus::Completed);

    auto asset = Asset::assetWithURL(path, true);
    EXPECT_TRUE(asset->isReadable());
    EXPECT_TRUE(asset->isPlayable());
    EXPECT_TRUE(asset->isExportable());
    auto tracks = asset->tracksWithMediaType(MediaType::Video);
    ASSERT_EQ(tracks.size(), 1u);
    const AssetTrack& t = *tracks[0];
    EXPECT_EQ(t.naturalSize(), (Size{84, 40}));
    EXPECT_EQ(t.naturalTimeScale(), 600);
    EXPECT_FLOAT_EQ(t.nominalFrameRate(), 10.0f);
    EXPECT_EQ(t.preferredTransform(), (AffineTransform{0, 1, -1, 0, 0, 0}));
    // Ten frames of 0.1 s make one second, which is 600 units in the track's scale of 600.
    EXPECT_EQ(t.timeRange(), MediaTimeRange::make(MediaTime::zero(), MediaTime::make(600, 600)));
    EXPECT_EQ(t.frameCount(), 10);
    EXPECT_EQ(asset->duration(), MediaTime::make(1, 1));
}

TEST_F(AssetTest, FilesThatCannotBeReadGiveAnEmptyAsset) {
    auto garbage = dir_ / "garbage.mp4";
    { std::ofstream(garbage) << "this is not a movie"; }
    auto trackless = dir_ / "trackless.mp4";
    // A spec without frames still completes, and the result is a readable file with no video
    // track.
    ASSERT_EQ(writeFixture(trackless, FixtureSpec{}), AssetWriterStatus::Completed);
    struct Case {
        std::filesystem::path path;
        bool readable;
    } cases[] = {{dir_ / "missing.mp4", false}, {garbage, false}, {trackless, true}, {"", false}};
    for (const auto& c : cases) {
        auto asset = Asset::assetWithURL(c.path, true);
        EXPECT_EQ(asset->isReadable(), c.readable) << c.path;
        EXPECT_FALSE(asset->isPlayable()) << c.path;
        EXPECT_TRUE(asset->tracksWithMediaType(MediaType::Video).empty()) << c.path;
        EXPECT_EQ(asset->duration(), MediaTime::zero()) << c.path;
    }
}
