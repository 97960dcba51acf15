/*
 * Tests the movie writer from both ends: what it accepts or refuses while writing, and what the
 * finished file contains. Most tests describe the frames in a FixtureSpec, write them with
 * writeFixture and inspect the result with decodeVideo or the raw bytes. The others drive the
 * writer by hand, where the order matters: add the input, start writing, start the session,
 * append, then finish or cancel. Each test has its own temp folder, because a writer will not
 * start on a path that already exists.
 */
#include "platform/media/AssetWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/VideoTestSupport.h"

using namespace tovik::platform;
using namespace tovik::testing;

namespace {

std::string readFile(const std::filesystem::path& p) {
    // Binary mode keeps the bytes as they are, which the search through the header boxes depends
    // on.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

uint32_t be32(const std::string& s, size_t at) {
    // Each char goes through uint8_t first; where char is signed, a byte from 0x80 up would
    // otherwise spread ones over the higher bits. The bytes 00 00 02 58 give 600.
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// The time scale in a movie ("mvhd") or media ("mdhd") header box, read from the file's bytes.
uint32_t headerTimescale(const std::string& file, const std::string& box) {
    // Takes the first place where the four letters occur and gives 0 when there is none. The box's
    // content starts right after them.
    size_t at = file.find(box);
    if (at == std::string::npos) return 0;
    size_t body = at + 4;
    int version = uint8_t(file[body]);
    // One version byte and three flag bytes come first, then the creation and modification times:
    // 4 bytes each in version 0, 8 bytes each in version 1. The time scale is thus 12 or 20 bytes
    // into the content.
    return be32(file, body + 4 + (version == 1 ? 16 : 8));
}

class AssetWriterTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = makeTempFolder("writer"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(AssetWriterTest, FramesKeepTheirTimesInTheSixHundredTimeScale) {
    auto path = dir_ / "times.mp4";
    FixtureSpec spec;
    // Uneven gaps, so that a writer assuming a constant frame rate would fail.
    for (int64_t ms : {0, 100, 250, 400, 1000}) spec.frames.push_back({ms, [](PixelBuffer& b) { fill(b, {200, 30, 30}); }});
    ASSERT_EQ(writeFixture(path, spec), AssetWriterStatus::Completed);

    DecodedVideo v = decodeVideo(path, false);
    ASSERT_TRUE(v.opened);
    EXPECT_EQ(v.timeBase.num, 1);
    EXPECT_EQ(v.timeBase.den, 600);
    ASSERT_EQ(v.frames.size(), 5u);
    // Milliseconds times 600 / 1000: 250 becomes 150 and 400 becomes 240.
    const int64_t expected[] = {0, 60, 150, 240, 600};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(v.frames[i].pts, expected[i]) << i;
    // The last frame lasts as long as the one before it.
    EXPECT_EQ(v.streamDuration, 600 + 360);

    std::string bytes = readFile(path);
    EXPECT_EQ(headerTimescale(bytes, "mvhd"), 600u);
    EXPECT_EQ(headerTimescale(bytes, "mdhd"), 600u);
}

TEST_F(AssetWriterTest, TransformIsWrittenAsAnExactDisplayMatrix) {
    // Fixed-point ones of the movie matrix: the first two columns have 16 fraction bits, the last
    // column has 30.
    constexpr int32_t one = 1 << 16, w = 1 << 30;
    struct Case {
        const char* name;
        AffineTransform transform;
        // Empty when the decoder is expected to report no display matrix, as for the identity.
        std::optional<std::vector<int32_t>> matrix;
    } cases[] = {
        {"quarter", AffineTransform::rotation(std::numbers::pi / 2), std::vector<int32_t>{0, one, 0, -one, 0, 0, 0, 0, w}},
        {"half", AffineTransform::rotation(std::numbers::pi), std::vector<int32_t>{-one, 0, 0, 0, -one, 0, 0, 0, w}},
        {"minus-quarter", AffineTransform::rotation(-std::numbers::pi / 2),
         std::vector<int32_t>{0, -one, 0, one, 0, 0, 0, 0, w}},
        {"identity", AffineTransform::identity(), std::nullopt},
    };
    for (const auto& c : cases) {
        // One file per case, since a second write to the same path would be refused.
        auto path = dir_ / (std::string(c.name) + ".mp4");
        FixtureSpec spec;
        spec.transform = c.transform;
        spec.frames = uniformFrames(2, 100, {10, 10, 10});
        ASSERT_EQ(writeFixture(path, spec), AssetWriterStatus::Completed) << c.name;
        DecodedVideo v = decodeVideo(path, false);
        ASSERT_TRUE(v.opened) << c.name;
        // Compared exactly, so rounding left over from the sine and cosine may not appear in the
        // file.
        EXPECT_EQ(v.displayMatrix, c.matrix) << c.name;
    }
}

TEST_F(AssetWriterTest, KnownColoursComeBackAtTheirPlaces) {
    auto path = dir_ / "colours.mp4";
    FixtureSpec spec;
    spec.width = 390;
    spec.height = 844;
    spec.frames.push_back({0, [](PixelBuffer& b) {
                               fill(b, {0, 0, 255});
                               // The arguments after the colour are x, y, width and height. Red
                               // fills the top left quarter and green a 100 x 100 square from
                               // (200, 500), over a blue ground.
                               fill(b, {255, 0, 0}, 0, 0, 195, 422);
                               fill(b, {0, 255, 0}, 200, 500, 100, 100);
                           }});
    ASSERT_EQ(writeFixture(path, spec), AssetWriterStatus::Completed);
    DecodedVideo v = decodeVideo(path);
    ASSERT_EQ(v.frames.size(), 1u);
    const DecodedFrame& f = v.frames[0];
    ASSERT_EQ(f.width, 390);
    ASSERT_EQ(f.height, 844);
    // The probes lie well inside their areas, as lossy coding blurs the edges; (250, 550) is the
    // centre of the green square. A flipped or mirrored picture, or swapped red and blue, would
    // fail at least one of them.
    EXPECT_TRUE(near(f.at(90, 200), {255, 0, 0}));
    EXPECT_TRUE(near(f.at(250, 550), {0, 255, 0}));
    EXPECT_TRUE(near(f.at(300, 100), {0, 0, 255}));
    EXPECT_TRUE(near(f.at(100, 800), {0, 0, 255}));
}

TEST_F(AssetWriterTest, OddSizesRoundDownToEvenAndOtherBufferSizesAreScaled) {
    auto path = dir_ / "sizes.mp4";
    auto writer = AssetWriter::create(path, kFileTypeMPEG4);
    VideoSettings settings;
    // Both sizes are odd on purpose: 391 x 845 has to come out as 390 x 844.
    settings.width = 391;
    settings.height = 845;
    auto input = AssetWriterInput::create(MediaType::Video, settings);
    auto adaptor = AssetWriterInputPixelBufferAdaptor::create(input);
    writer->addInput(input);
    ASSERT_TRUE(writer->startWriting());
    writer->startSessionAtSourceTime(MediaTime::zero());
    // Half the size: left half red, right half blue.
    auto small = PixelBuffer::create(195, 422);
    fill(*small, {0, 0, 255});
    fill(*small, {255, 0, 0}, 0, 0, 97, 422);
    ASSERT_TRUE(adaptor->appendPixelBuffer(small, MediaTime::zero()));
    ASSERT_TRUE(finishAndWait(*writer));
    ASSERT_EQ(writer->status(), AssetWriterStatus::Completed);
    DecodedVideo v = decodeVideo(path);
    EXPECT_EQ(v.width, 390);
    EXPECT_EQ(v.height, 844);
    ASSERT_EQ(v.frames.size(), 1u);
    // Column 60 comes from source column 30, which is red, and column 330 from 165, which is blue.
    // The red part ends at source column 97, about 194 after scaling.
    EXPECT_TRUE(near(v.frames[0].at(60, 400), {255, 0, 0}));
    EXPECT_TRUE(near(v.frames[0].at(330, 400), {0, 0, 255}));
}

TEST_F(AssetWriterTest, AverageBitRateIsHonoured) {
    // A moving pattern of flat blocks that costs bits, at two rates; the encoder must land near each.
    for (int64_t rate : {800'000, 2'000'000}) {
        auto path = dir_ / ("rate" + std::to_string(rate) + ".mp4");
        FixtureSpec spec;
        spec.width = 390;
        spec.height = 844;
        spec.bitRate = rate;
        for (int i = 0; i < 150; ++i) {
            // The index is captured by value because the painter runs later, inside writeFixture.
            // Integer division gives times of 0, 33, 66 and 100 ms, so 150 frames last about five
            // seconds.
            spec.frames.push_back({i * 1000 / 30, [i](PixelBuffer& b) {
                                       // The base address is fetched and used only between lock
                                       // and unlock.
                                       b.lockBaseAddress();
                                       uint8_t* base = b.baseAddress();
                                       uint32_t seed = 12345;
                                       for (size_t y = 0; y < b.height(); ++y)
                                           for (size_t x = 0; x < b.width(); ++x) {
                                               // Blocks of 8 x 8 pixels; the pattern moves 3 pixels
                                               // to the left and 2 up with each frame.
                                               size_t bx = (x + i * 3) / 8, by = (y + i * 2) / 8;
                                               seed = static_cast<uint32_t>(bx * 7919 + by * 104729 + (bx ^ by) * 31);
                                               // Rows are stepped by bytesPerRow and not by width *
                                               // 4, since a pixel buffer may pad its rows.
                                               uint8_t* p = base + y * b.bytesPerRow() + x * 4;
                                               p[0] = uint8_t(seed * 13);
                                               p[1] = uint8_t(seed * 29);
                                               p[2] = uint8_t(seed * 47);
                                               p[3] = 255;
                                           }
                                       b.unlockBaseAddress();
                                   }});
        }
        ASSERT_EQ(writeFixture(path, spec), AssetWriterStatus::Completed);
        DecodedVideo v = decodeVideo(path, false);
        // Checked first, so that a missing rate is reported as such and not as a poor match.
        ASSERT_GT(v.streamBitRate, 0);
        // For 800,000 this allows 480,000 to 1,120,000, and for 2,000,000 it allows 1,200,000 to
        // 2,800,000. The ranges do not overlap, so an encoder that ignores the setting cannot pass
        // both.
        EXPECT_GT(v.streamBitRate, rate * 0.6) << "requested " << rate;
        EXPECT_LT(v.streamBitRate, rate * 1.4) << "requested " << rate;
    }
}

TEST_F(AssetWriterTest, StartIsRefusedWhenTheFileExistsAndTheFileIsLeftAlone) {
    auto path = dir_ / "taken.mp4";
    { std::ofstream(path) << "someone else's"; }
    auto writer = AssetWriter::create(path, kFileTypeMPEG4);
    auto input = AssetWriterInput::create(MediaType::Video, VideoSettings{kVideoCodecH264, 64, 48, {}, {}});
    writer->addInput(input);
    // The existing file is detected at the start, not in create, which still returns a writer
    // here.
    EXPECT_FALSE(writer->startWriting());
    EXPECT_EQ(writer->status(), AssetWriterStatus::Failed);
    ASSERT_TRUE(writer->error());
    EXPECT_EQ(writer->error()->code, MediaError::FileAlreadyExists);
    // Neither the failed start nor the failed writer may truncate or delete a file that the writer
    // did not create.
    EXPECT_EQ(readFile(path), "someone else's");
    EXPECT_FALSE(input->isReadyForMoreMediaData());
}

TEST_F(AssetWriterTest, FinishWithoutFramesCompletesAReadableFileWithoutATrack) {
    auto path = dir_ / "empty.mp4";
    FixtureSpec spec;
    // Having no frames counts as success and not as an error.
    ASSERT_EQ(writeFixture(path, spec), AssetWriterStatus::Completed);
    DecodedVideo v = decodeVideo(path, false);
    EXPECT_TRUE(v.opened);
    // The muxer leaves out a track without samples.
    EXPECT_FALSE(v.hasVideoStream);
    EXPECT_TRUE(v.frames.empty());
}

TEST_F(AssetWriterTest, AppendsOutOfOrderOrOutsideTheSessionAreRefused) {
    auto path = dir_ / "refusals.mp4";
    auto writer = AssetWriter::create(path, kFileTypeMPEG4);
    auto input = AssetWriterInput::create(MediaType::Video, VideoSettings{kVideoCodecH264, 64, 48, {}, {}});
    input->setExpectsMediaDataInRealTime(true);
    auto adaptor = AssetWriterInputPixelBufferAdaptor::create(input);
    writer->addInput(input);
    auto buffer = PixelBuffer::create(64, 48);
    EXPECT_FALSE(input->isReadyForMoreMediaData());
    EXPECT_FALSE(adaptor->appendPixelBuffer(buffer, MediaTime::make(0, 1000))) << "before writing";
    ASSERT_TRUE(writer->startWriting());
    EXPECT_TRUE(input->isReadyForMoreMediaData());
    EXPECT_FALSE(adaptor->appendPixelBuffer(buffer, MediaTime::make(0, 1000))) << "before the session";
    // The session starts at 0.5 s; this time becomes 0 in the file.
    writer->startSessionAtSourceTime(MediaTime::make(500, 1000));
    struct Case {
        const char* what;
        MediaTime time;
        bool accepted;
    } cases[] = {
        {"before the session start", MediaTime::make(400, 1000), false},
        {"at the session start", MediaTime::make(500, 1000), true},
        {"the same time again", MediaTime::make(500, 1000), false},
        {"later", MediaTime::make(1500, 1000), true},
        {"earlier", MediaTime::make(1000, 1000), false},
        {"closer than a unit of 1/600", MediaTime::make(3001, 2000), false},
        {"invalid", MediaTime::invalid(), false},
        {"later still", MediaTime::make(1600, 1000), true},
    };
    // The cases run in order on one input, and each is judged against the last accepted time.
    // 3001/2000 s is 900.3 units of 1/600 and falls on the same unit as the accepted 1.5 s, so it
    // is refused although it is later.
    for (const auto& c : cases) EXPECT_EQ(adaptor->appendPixelBuffer(buffer, c.time), c.accepted) << c.what;
    EXPECT_FALSE(adaptor->appendPixelBuffer(nullptr, MediaTime::make(2000, 1000)));
    input->markAsFinished();
    EXPECT_FALSE(input->isReadyForMoreMediaData());
    EXPECT_FALSE(adaptor->appendPixelBuffer(buffer, MediaTime::make(3000, 1000))) << "after mark-as-finished";
    ASSERT_TRUE(finishAndWait(*writer));
    // A refused append only returns false; it does not make the writer fail, and the file can
    // still be completed.
    EXPECT_EQ(writer->status(), AssetWriterStatus::Completed);
    DecodedVideo v = decodeVideo(path, false);
    // The accepted times are 500, 1500 and 1600 ms. Less the session start they are 0, 1000 and
    // 1100 ms, or 0, 600 and 660 units.
    ASSERT_EQ(v.frames.size(), 3u);
    EXPECT_EQ(v.frames[0].pts, 0);
    EXPECT_EQ(v.frames[1].pts, 600);
    EXPECT_EQ(v.frames[2].pts, 660);
}

TEST_F(AssetWriterTest, CancelRemovesTheFileItCreated) {
    auto path = dir_ / "cancel.mp4";
    auto writer = AssetWriter::create(path, kFileTypeMPEG4);
    auto input = AssetWriterInput::create(MediaType::Video, VideoSettings{kVideoCodecH264, 64, 48, {}, {}});
    auto adaptor = AssetWriterInputPixelBufferAdaptor::create(input);
    writer->addInput(input);
    ASSERT_TRUE(writer->startWriting());
    writer->startSessionAtSourceTime(MediaTime::zero());
    ASSERT_TRUE(adaptor->appendPixelBuffer(PixelBuffer::create(64, 48), MediaTime::zero()));
    // Shows that the file was really on disk, so its absence after the cancel is due to the
    // removal.
    EXPECT_TRUE(std::filesystem::exists(path));
    writer->cancelWriting();
    EXPECT_EQ(writer->status(), AssetWriterStatus::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(AssetWriterTest, BadSetUpsFailWithoutLeavingAFile) {
    // Unsupported file and media types already fail in create with a null pointer, whereas an
    // unusable size shows up only at startWriting.
    EXPECT_EQ(AssetWriter::create(dir_ / "x.mov", "com.apple.quicktime-movie"), nullptr);
    EXPECT_EQ(AssetWriterInput::create(MediaType::Audio, VideoSettings{}), nullptr);
    auto path = dir_ / "tiny.mp4";
    auto writer = AssetWriter::create(path, kFileTypeMPEG4);
    // Sizes are rounded down to even numbers, which leaves nothing of 1 x 1.
    writer->addInput(AssetWriterInput::create(MediaType::Video, VideoSettings{kVideoCodecH264, 1, 1, {}, {}}));
    EXPECT_FALSE(writer->startWriting());
    EXPECT_EQ(writer->status(), AssetWriterStatus::Failed);
    EXPECT_FALSE(std::filesystem::exists(path));
    auto second = AssetWriterInput::create(MediaType::Video, VideoSettings{kVideoCodecH264, 64, 48, {}, {}});
    // These settings work in other tests, so the refusal is due to the writer, which has already
    // failed.
    EXPECT_FALSE(writer->canAddInput(second));
}
