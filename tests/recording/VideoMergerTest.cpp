/*
 * Writes small movies into a temporary folder, merges them with VideoMerger and decodes the output
 * to check its size, pixels, frame times and frame count. Most tests go through merge(), which
 * starts the work, runs the main loop until the completion has fired, and returns its arguments
 * together with the status maps caught by the testing sink. The sink is installed in SetUp and its
 * list lasts for the whole test, so a second merge also returns what the first one reported. The
 * transform test needs no files and calls layerTransform directly. Pixels are compared with near,
 * because coded video does not return exact colours.
 */
#include "recording/VideoMerger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <numbers>
#include <sstream>

#include "platform/dispatch/RunLoop.h"
#include "platform/media/VideoTestSupport.h"
#include "platform/ui/Screen.h"

using namespace tovik;
using namespace tovik::platform;
using namespace tovik::testing;

namespace {

constexpr Rgb kRed{230, 20, 20}, kGreen{20, 230, 20}, kBlue{20, 20, 230}, kWhite{255, 255, 255}, kGrey{128, 128, 128},
    kYellow{240, 240, 20}, kBlack{0, 0, 0};

struct MergeResult {
    bool called = false;
    std::optional<std::filesystem::path> url;
    std::shared_ptr<MediaError> error;
    // Holds every status map the fixture has collected so far, not just those of this merge.
    std::vector<std::map<std::string, std::string>> properties;
};

class VideoMergerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main();
        dir_ = makeTempFolder("merger");
        // Outputs decode as 390 by 844, so the merger renders at the screen's size in points and
        // the scale of 3 does not enter.
        Screen::setMainScreen(std::make_shared<Screen>(Rect(0, 0, 390, 844), 3));
        // The sink captures the fixture, so TearDown must remove it before the fixture is
        // destroyed. The lock covers calls that come from another thread than the test's.
        VideoMerger::setPropertiesSinkForTesting([this](const std::map<std::string, std::string>& p) {
            std::lock_guard lock(mutex_);
            properties_.push_back(p);
        });
    }
    void TearDown() override {
        VideoMerger::setPropertiesSinkForTesting(nullptr);
        Screen::resetMainScreen();
        std::filesystem::remove_all(dir_);
    }

    // Must be called on the main thread, since it runs the main loop to let the completion in. If
    // the merge does not finish within the limit, the result comes back with called still false.
    MergeResult merge(const std::optional<std::vector<std::filesystem::path>>& inputs,
                      const std::optional<std::filesystem::path>& output) {
        // Shared with the completion, so a callback that comes after the wait has given up still
        // writes to live memory.
        auto result = std::make_shared<MergeResult>();
        VideoMerger::mergeVideosWithFileURLs(inputs, output, [result](auto url, auto error) {
            EXPECT_TRUE(RunLoop::isMainThread());
            result->called = true;
            result->url = url;
            result->error = error;
        });
        RunLoop::main().runUntil([&] { return result->called; }, 120);
        // Let a status sent after the completion arrive.
        RunLoop::main().runFor(0.05);
        std::lock_guard lock(mutex_);
        result->properties = properties_;
        return *result;
    }

    std::filesystem::path segment(const std::string& name, FixtureSpec spec) {
        auto path = dir_ / name;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns a path. A failed write is recorded and the
        // test goes on.
        EXPECT_EQ(writeFixture(path, spec), AssetWriterStatus::Completed) << name;
        return path;
    }

    // A segment of `count` frames `stepMs` apart, `colour` throughout, the first frame `first`.
    std::filesystem::path plainSegment(const std::string& name, int width, int height, int count, int64_t stepMs,
                                       Rgb colour, std::optional<Rgb> first = std::nullopt) {
        FixtureSpec spec;
        spec.width = width;
        spec.height = height;
        spec.frames = uniformFrames(count, stepMs, colour, first);
        return segment(name, spec);
    }

    std::filesystem::path garbage(const std::string& name) {
        auto path = dir_ / name;
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the path is returned.
        std::ofstream(path) << "not a movie";
        return path;
    }

    std::filesystem::path dir_;
    std::mutex mutex_;
    std::vector<std::map<std::string, std::string>> properties_;
};

// Compared as a whole map, so an extra entry such as the "re" text of a failure would break the
// match.
const std::map<std::string, std::string> kCompleted{{"rs", "gvc"}};

}  // namespace

TEST(VideoMergerTransformTest, SegmentsAreTurnedUprightAndFittedIntoThePortraitFrame) {
    const Size screen{390, 844};
    // The smaller of the two ratios sets the scale, and the offset is cut to whole points. For the
    // landscape case, 390 rows times k is 180.2, which leaves 663.8, and half of that, 331.9,
    // becomes 331. For the narrow case, 100 times 2.11 is 211 wide, and half of the remaining 179
    // becomes 89.
    const float k = 390.0f / 844.0f;  // 0.46208531 in single precision
    const float k2 = 844.0f / 400.0f;
    struct Case {
        const char* what;
        Size natural;
        // Carries no offset, so a turned picture starts outside the frame. The quarter turn sends
        // (x, y) to (-y, x), which puts an 844 by 390 picture at x -390..0, and the expected tx of
        // 390 brings it back in.
        AffineTransform preferred;
        AffineTransform expected;
    } cases[] = {
        {"landscape, identity: scaled to the width, centred", {844, 390}, {}, {k, 0, 0, k, 0, 331}},
        {"quarter turn: right, portrait, no scaling", {844, 390}, {0, 1, -1, 0, 0, 0}, {0, 1, -1, 0, 390, 0}},
        {"opposite quarter turn: left", {844, 390}, {0, -1, 1, 0, 0, 0}, {0, -1, 1, 0, 0, 844}},
        {"identity at the render size", {390, 844}, {}, {}},
        {"half turn at the render size", {390, 844}, {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 390, 844}},
        // Fitted to the height with a horizontal offset of 89: the turned picture must span
        // x 89..300, so the move is tx + W·k = 300 (tx + Rw would put it at 268..479).
        {"half turn, narrow", {100, 400}, {-1, 0, 0, -1, 0, 0}, {-k2, 0, 0, -k2, 89 + 100 * double(k2), 400 * double(k2)}},
        {"no track", {0, 0}, {0, 0, 0, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        AffineTransform t = VideoMerger::layerTransform(c.natural, c.preferred, screen);
        EXPECT_NEAR(t.a, c.expected.a, 1e-6) << c.what;
        EXPECT_NEAR(t.b, c.expected.b, 1e-6) << c.what;
        EXPECT_NEAR(t.c, c.expected.c, 1e-6) << c.what;
        EXPECT_NEAR(t.d, c.expected.d, 1e-6) << c.what;
        // Offsets are products such as 400 times k2, where rounding in the scale grows, hence the
        // wider tolerance than for the factors.
        EXPECT_NEAR(t.tx, c.expected.tx, 1e-4) << c.what;
        EXPECT_NEAR(t.ty, c.expected.ty, 1e-4) << c.what;
    }
    // The narrow half-turned picture stays centred.
    AffineTransform narrow = VideoMerger::layerTransform({100, 400}, {-1, 0, 0, -1, 0, 0}, screen);
    // The half turn swaps the edges: source x 0 lands at 300 and source x 100 at 300 - 211 = 89.
    Rect placed = narrow.apply(Rect(0, 0, 100, 400));
    EXPECT_NEAR(placed.minX(), 89, 1e-3);
    EXPECT_NEAR(placed.maxX(), 300, 1e-3);
    // Degenerate render sizes never divide by zero or convert out of range.
    for (Size render : {Size{0, 0}, Size{1e300, 1e300}}) {
        AffineTransform t = VideoMerger::layerTransform({844, 390}, {}, render);
        EXPECT_TRUE(std::isfinite(t.a) && std::isfinite(t.tx) && std::isfinite(t.ty));
    }
}

TEST_F(VideoMergerTest, ALandscapeSegmentIsScaledToTheWidthAndCentredVertically) {
    // The yellow first frame must be dropped by the merge. If it came through, the checks for red
    // on the output's first frame would fail.
    auto input = plainSegment("landscape.mp4", 844, 390, 5, 100, kRed, kYellow);
    auto out = dir_ / "out.mp4";
    MergeResult r = merge(std::vector{input}, out);
    ASSERT_TRUE(r.called);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.url, out);
    EXPECT_EQ(r.properties, std::vector{kCompleted});

    DecodedVideo v = decodeVideo(out);
    ASSERT_EQ(v.width, 390);
    ASSERT_EQ(v.height, 844);
    ASSERT_FALSE(v.frames.empty());
    const DecodedFrame& f = v.frames.front();
    // The picture covers rows 331 .. 511 (180.2 rows tall), black above and below.
    for (int y : {340, 420, 500}) EXPECT_TRUE(near(f.at(195, y), kRed)) << "row " << y;
    // The rows near the edges stay 9 to 11 rows away from 331 and 511, so blur from coding at the
    // border does not decide the result.
    for (int y : {20, 320, 522, 830}) EXPECT_TRUE(near(f.at(195, y), kBlack)) << "row " << y;
    // Columns 3 and 386 show that the picture reaches both sides of the 390 wide frame.
    EXPECT_TRUE(near(f.at(3, 420), kRed));
    EXPECT_TRUE(near(f.at(386, 420), kRed));
}

TEST_F(VideoMergerTest, MarkersLandWhereTheTransformSays) {
    auto markedFrames = [](int count) {
        std::vector<FixtureFrame> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back({i * 100, [](PixelBuffer& b) {
                                  // The blue fill has to come first, as it covers the whole buffer
                                  // and would wipe out the marker.
                                  fill(b, kBlue);
                                  fill(b, kWhite, 0, 0, 60, 60);  // the source's top left
                              }});
        return frames;
    };
    struct Case {
        const char* what;
        int width, height;
        AffineTransform transform;
        // The marker is the centre of the white square after the transform. For the quarter turn x
        // becomes 390 - y and y becomes x, so (30, 30) lands at (360, 30). The other three corners
        // must be blue, which catches a mirrored or wrongly turned picture.
        Point marker, elsewhere[3];
    } cases[] = {
        {"quarter turn: the top left lands at the top right", 844, 390, AffineTransform::rotation(std::numbers::pi / 2),
         {360, 30}, {{30, 30}, {360, 814}, {30, 814}}},
        {"identity at render size: nothing moves", 390, 844, AffineTransform::identity(), {30, 30},
         {{360, 30}, {360, 814}, {30, 814}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        FixtureSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.transform = c.transform;
        spec.frames = markedFrames(4);
        auto input = segment("marked" + std::to_string(n) + ".mp4", spec);
        // The number goes up only here, so input and output share it. Each output needs a new name
        // because the merger refuses one that exists.
        auto out = dir_ / ("out" + std::to_string(n++) + ".mp4");
        MergeResult r = merge(std::vector{input}, out);
        ASSERT_FALSE(r.error) << c.what;
        DecodedVideo v = decodeVideo(out);
        ASSERT_EQ(v.width, 390) << c.what;
        ASSERT_EQ(v.height, 844) << c.what;
        ASSERT_FALSE(v.frames.empty()) << c.what;
        const DecodedFrame& f = v.frames.front();
        EXPECT_TRUE(near(f.at(int(c.marker.x), int(c.marker.y)), kWhite)) << c.what;
        for (Point p : c.elsewhere) EXPECT_TRUE(near(f.at(int(p.x), int(p.y)), kBlue)) << c.what << " at " << p.x << ", " << p.y;
    }
}

TEST_F(VideoMergerTest, TheFastestSegmentSetsTheFrameDuration) {
    // 5 frames per second, and 6 frames 217 ms apart (about 4.6 per second): 1/5 s frames.
    auto five = plainSegment("five.mp4", 390, 844, 6, 200, kGrey);
    auto fourSix = plainSegment("foursix.mp4", 390, 844, 6, 217, kGrey);
    MergeResult r = merge(std::vector{five, fourSix}, dir_ / "rates.mp4");
    ASSERT_FALSE(r.error);
    DecodedVideo v = decodeVideo(dir_ / "rates.mp4", false);
    ASSERT_GT(v.frames.size(), 2u);
    // Times are in units of 1/600 s, so 120 is 1/5 s. Following the slower segment would give
    // steps of 130.
    for (size_t i = 1; i < v.frames.size(); ++i) EXPECT_EQ(v.frames[i].pts - v.frames[i - 1].pts, 120) << i;
    // (720 - 120) + (781 - 130) units of 1/600 s: 1251, so 11 frames of 1/5 s.
    EXPECT_EQ(v.frames.size(), 11u);

    // Without any readable frame rate the frames are 1/30 s apart.
    MergeResult none = merge(std::vector{garbage("a.mp4"), dir_ / "missing.mp4"}, dir_ / "none.mp4");
    // One input is plain text and the other does not exist, yet neither makes the merge fail.
    ASSERT_FALSE(none.error);
    DecodedVideo n = decodeVideo(dir_ / "none.mp4", false);
    // 0.4 s at 30 frames per second gives 12 frames, each 20 units of 1/600 s long.
    ASSERT_EQ(n.frames.size(), 12u);  // two stretches of 0.2 s
    for (size_t i = 1; i < n.frames.size(); ++i) EXPECT_EQ(n.frames[i].pts - n.frames[i - 1].pts, 20) << i;
}

TEST_F(VideoMergerTest, AnOutputNameAlreadyTakenFailsAndLeavesTheFileAlone) {
    auto input = plainSegment("in.mp4", 390, 844, 4, 100, kGrey);
    auto out = dir_ / "taken.mp4";
    { std::ofstream(out) << "precious"; }
    MergeResult r = merge(std::vector{input}, out);
    ASSERT_TRUE(r.called);
    ASSERT_TRUE(r.error);
    // This failure hands back the output path along with the error, unlike a missing argument,
    // which gives no path.
    EXPECT_EQ(r.url, out);
    ASSERT_EQ(r.properties.size(), 1u);
    EXPECT_EQ(r.properties[0].at("rs"), "gve");
    EXPECT_EQ(r.properties[0].at("re"), r.error->localizedDescription);
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "precious");
}

TEST_F(VideoMergerTest, TheFirstFrameOfEverySegmentIsDropped) {
    std::vector<std::filesystem::path> inputs;
    int n = 0;
    for (Rgb first : {kRed, kGreen, kBlue})
        inputs.push_back(plainSegment("seg" + std::to_string(n++) + ".mp4", 390, 844, 5, 100, kGrey, first));
    MergeResult r = merge(inputs, dir_ / "joined.mp4");
    ASSERT_FALSE(r.error);
    DecodedVideo v = decodeVideo(dir_ / "joined.mp4");
    // Each segment keeps 4 of its 5 frames of 0.1 s.
    ASSERT_EQ(v.frames.size(), 12u);
    // Samples 7 rows by 5 columns in each frame, so a coloured first frame is noticed even if it
    // shows in only part of the picture.
    for (size_t i = 0; i < v.frames.size(); ++i)
        for (int y = 10; y < 844; y += 120)
            for (int x = 10; x < 390; x += 90)
                ASSERT_TRUE(near(v.frames[i].at(x, y), kGrey)) << "frame " << i << " at " << x << ", " << y;
}

TEST_F(VideoMergerTest, AnUnreadableSegmentBecomesAFifthOfASecondAndTheMergeCompletes) {
    FixtureSpec trackless;  // finished without frames: no video track
    // Covers two ways to have no picture: a file that is not a movie, and a finished movie without
    // a video track.
    auto inputs = std::vector{plainSegment("a.mp4", 390, 844, 5, 100, kGrey), garbage("broken.mp4"),
                              segment("trackless.mp4", trackless), plainSegment("b.mp4", 390, 844, 5, 100, kGreen)};
    MergeResult r = merge(inputs, dir_ / "joined.mp4");
    ASSERT_FALSE(r.error);
    // The skipped segments leave no trace in the status, which is the same as for a merge of good
    // files.
    EXPECT_EQ(r.properties, std::vector{kCompleted});
    DecodedVideo v = decodeVideo(dir_ / "joined.mp4");
    // 0.4 s of the first segment, 2 × 0.2 s black, 0.4 s of the last, at 10 frames per second.
    ASSERT_EQ(v.frames.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        // At 10 frames per second the black stretch runs from 0.4 s to 0.8 s, which is frames 4 to
        // 7.
        Rgb expected = i < 4 ? kGrey : i < 8 ? kBlack : kGreen;
        EXPECT_TRUE(near(v.frames[i].at(195, 422), expected)) << "frame " << i;
    }
}

TEST_F(VideoMergerTest, MissingArgumentsCallBackWithAnEmptyErrorAndNothingElse) {
    auto input = plainSegment("in.mp4", 64, 48, 3, 100, kGrey);
    struct Case {
        const char* what;
        // Optional, so that an absent list can be told from an empty one.
        std::optional<std::vector<std::filesystem::path>> inputs;
        std::optional<std::filesystem::path> output;
    } cases[] = {
        {"no list", std::nullopt, dir_ / "out.mp4"},
        {"no output", std::vector{input}, std::nullopt},
        {"empty output path", std::vector{input}, std::filesystem::path()},
    };
    for (const auto& c : cases) {
        MergeResult r = merge(c.inputs, c.output);
        ASSERT_TRUE(r.called) << c.what;
        EXPECT_FALSE(r.url) << c.what;
        ASSERT_TRUE(r.error) << c.what;
        EXPECT_TRUE(r.error->localizedDescription.empty()) << c.what;
        // The list is kept across the loop, so finding it empty also shows that the earlier cases
        // reported nothing.
        EXPECT_TRUE(r.properties.empty()) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.mp4"));
}

TEST_F(VideoMergerTest, WithoutAMainScreenTheMergeFailsCleanly) {
    auto input = plainSegment("in.mp4", 390, 844, 3, 100, kGrey);
    // The screen supplies the render size, so without one there is no frame to fit the segments
    // into. TearDown puts the main screen back.
    Screen::setMainScreen(nullptr);
    MergeResult r = merge(std::vector{input}, dir_ / "out.mp4");
    ASSERT_TRUE(r.called);
    EXPECT_TRUE(r.error);
    ASSERT_EQ(r.properties.size(), 1u);
    // Unlike a missing argument, this failure is reported to the sink.
    EXPECT_EQ(r.properties[0].at("rs"), "gve");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.mp4"));
}

TEST_F(VideoMergerTest, AOneFrameSegmentContributesNothingAndKeepsTheFrameRate) {
    // At 10 frames a second: 9 + 0 + 9 frames of 0.1 s. A lone frame lasts one frame at the
    // writer's rate, so it neither adds a 0.2 s stretch nor pulls the export up to 30 fps.
    std::vector<std::filesystem::path> inputs;
    int n = 0;
    for (auto [count, colour] : {std::pair{10, kGrey}, {1, kRed}, {10, kGreen}}) {
        FixtureSpec spec;
        spec.width = 390;
        spec.height = 844;
        // Matches the 100 ms step. The lone frame has no next frame to give its length, so it
        // depends on this rate.
        spec.frameRate = 10;
        spec.frames = uniformFrames(count, 100, colour);
        inputs.push_back(segment("seg" + std::to_string(n++) + ".mp4", spec));
    }
    MergeResult r = merge(inputs, dir_ / "joined.mp4");
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.properties, std::vector{kCompleted});
    DecodedVideo v = decodeVideo(dir_ / "joined.mp4");
    ASSERT_EQ(v.frames.size(), 18u);
    // Converts the stream's length to tenths of a second: with a time base of 1/600, 1080 units
    // times 10 / 600 is 18.
    EXPECT_EQ(v.streamDuration * v.timeBase.num * 10 / v.timeBase.den, 18) << "1.8 s";
    // 60 units are 0.1 s. An export at 30 frames per second would show steps of 20.
    for (size_t i = 1; i < v.frames.size(); ++i) EXPECT_EQ(v.frames[i].pts - v.frames[i - 1].pts, 60) << i;
    // Green follows grey directly at frame 9, so the red segment's only frame is gone and has left
    // no black gap.
    for (size_t i = 0; i < v.frames.size(); ++i)
        EXPECT_TRUE(near(v.frames[i].at(195, 422), i < 9 ? kGrey : kGreen)) << "frame " << i;
}
