/*
 * Runs exports end to end on real files: a short clip with known colours is written, placed in a
 * composition and exported, and the file left on disk is then judged. Checks look at decoded
 * pixels and timestamps, at whether a file exists, or at the option text the encoder leaves in the
 * stream. A session gets its output URL and file type before it starts, and its status and error
 * are read as results once the completion handler has run. Tests share nothing but the fixture's
 * helpers; the folder is made anew for each one.
 */
#include "platform/media/ExportSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/media/Asset.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/VideoTestSupport.h"

using namespace tovik::platform;
using namespace tovik::testing;

namespace {

// Red, green and blue differ from one another by 210 levels in two channels, so the shifts of
// lossy encoding cannot turn one into another.
constexpr Rgb kRed{230, 20, 20}, kGreen{20, 230, 20}, kBlue{20, 20, 230}, kBlack{0, 0, 0};

class ExportSessionTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = makeTempFolder("export"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // One second at 10 frames per second, 40 x 30: red for half a second, then green, with a blue
    // right half throughout.
    std::shared_ptr<AssetTrack> makeSource(const std::string& name) {
        auto path = dir_ / name;
        FixtureSpec spec;
        spec.width = 40;
        spec.height = 30;
        for (int i = 0; i < 10; ++i)
            spec.frames.push_back({i * 100, [i](PixelBuffer& b) {
                                       // `i` is captured by value because the painter runs later,
                                       // inside writeFixture, when the loop variable is gone.
                                       fill(b, i < 5 ? kRed : kGreen);
                                       // Painted after the full fill so that it covers it: columns
                                       // 20 to 39, all 30 rows.
                                       fill(b, kBlue, 20, 0, 20, 30);
                                   }});
        // An EXPECT, since gtest's ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_EQ(writeFixture(path, spec), AssetWriterStatus::Completed);
        auto tracks = Asset::assetWithURL(path, true)->tracksWithMediaType(MediaType::Video);
        return tracks.empty() ? nullptr : tracks[0];
    }

    // True means that the completion handler ran within two minutes, not that the export
    // succeeded; callers check the status themselves.
    static bool runAndWait(ExportSession& session) {
        // The handler shares ownership of the promise, so a call that comes after the wait has
        // timed out still finds it alive.
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        session.exportAsynchronously([done] { done->set_value(); });
        return future.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    }

    std::filesystem::path dir_;
};

}  // namespace

TEST_F(ExportSessionTest, RendersEachFrameAtTheFrameRateWithItsInstructionTransform) {
    auto source = makeSource("source.mp4");
    ASSERT_TRUE(source);
    auto composition = MutableComposition::composition();
    auto track = composition->addMutableTrack(MediaType::Video);
    ASSERT_TRUE(track->insertTimeRange(source->timeRange(), source, MediaTime::zero()));
    // Half a second of nothing from 1 s on, which brings the composition to 1.5 s.
    track->insertEmptyTimeRange(MediaTimeRange::make(MediaTime::make(1, 1), MediaTime::make(1, 2)));

    VideoComposition vc;
    vc.frameDuration = MediaTime::make(1, 4);
    vc.renderSize = Size{80, 60};
    VideoCompositionInstruction instruction;
    // The duration is read after both insertions, so the instruction covers the empty half second
    // too.
    instruction.timeRange = MediaTimeRange::make(MediaTime::zero(), composition->duration());
    VideoCompositionLayerInstruction layer(track->trackID());
    layer.setTransform(AffineTransform::translation(40, 30), MediaTime::zero());  // the bottom right quarter
    instruction.layerInstructions.push_back(layer);
    vc.instructions.push_back(instruction);

    auto session = ExportSession::create(composition, kExportPresetHighestQuality);
    auto out = dir_ / "out.mp4";
    session->setOutputURL(out);
    session->setOutputFileType(kFileTypeMPEG4);
    session->setVideoComposition(vc);
    ASSERT_TRUE(runAndWait(*session));
    ASSERT_EQ(session->status(), ExportSessionStatus::Completed) << (session->error() ? session->error()->localizedDescription : "");

    DecodedVideo v = decodeVideo(out);
    ASSERT_EQ(v.width, 80);
    ASSERT_EQ(v.height, 60);
    EXPECT_EQ(v.timeBase.den, 600);
    ASSERT_EQ(v.frames.size(), 6u);  // 1.5 s at 4 frames per second
    // Timestamps are in 1/600 s, so a quarter second is 150. Frame 1 at 250 ms falls in the source
    // frame that starts at 200 ms, still red; frame 2 at 500 ms lands exactly on the first green
    // one. Frames 4 and 5, at 1 s and 1.25 s, lie in the empty range and must be black.
    struct Expect {
        int64_t pts;
        Rgb left, right;
    } expected[] = {{0, kRed, kBlue},      {150, kRed, kBlue},     {300, kGreen, kBlue},
                    {450, kGreen, kBlue},  {600, kBlack, kBlack},  {750, kBlack, kBlack}};
    for (size_t i = 0; i < 6; ++i) {
        const DecodedFrame& f = v.frames[i];
        EXPECT_EQ(f.pts, expected[i].pts) << i;
        EXPECT_TRUE(near(f.at(10, 10), kBlack)) << "outside the picture, frame " << i;
        // Moved by (40, 30), this is source pixel (8, 15), and (72, 45) below is (32, 15): each is
        // 12 columns from the colour border at 20, clear of blur at the edge.
        EXPECT_TRUE(near(f.at(48, 45), expected[i].left)) << "frame " << i;
        EXPECT_TRUE(near(f.at(72, 45), expected[i].right)) << "frame " << i;
    }
}

TEST_F(ExportSessionTest, AnExistingOutputFailsTheExportAndIsLeftUntouched) {
    auto source = makeSource("source.mp4");
    auto composition = MutableComposition::composition();
    composition->addMutableTrack(MediaType::Video)->insertTimeRange(source->timeRange(), source, MediaTime::zero());
    auto out = dir_ / "taken.mp4";
    { std::ofstream(out) << "precious"; }
    auto session = ExportSession::create(composition, kExportPresetHighestQuality);
    session->setOutputURL(out);
    session->setOutputFileType(kFileTypeMPEG4);
    // A refused export must still call its handler, or this wait runs out.
    ASSERT_TRUE(runAndWait(*session));
    EXPECT_EQ(session->status(), ExportSessionStatus::Failed);
    ASSERT_TRUE(session->error());
    EXPECT_EQ(session->error()->code, MediaError::FileAlreadyExists);
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    // An export that truncated, replaced or deleted the file would give other text or none here.
    EXPECT_EQ(ss.str(), "precious");
}

TEST_F(ExportSessionTest, ACancelledExportRemovesItsPartialOutput) {
    auto source = makeSource("source.mp4");
    auto composition = MutableComposition::composition();
    auto track = composition->addMutableTrack(MediaType::Video);
    // Each copy goes in at the current end, giving 30 s; at 60 frames per second that is 1800
    // frames, enough work for the cancel to arrive while the export is running.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(track->insertTimeRange(source->timeRange(), source, composition->duration()));
    VideoComposition vc;
    vc.frameDuration = MediaTime::make(1, 60);
    vc.renderSize = Size{390, 844};
    auto session = ExportSession::create(composition, kExportPresetHighestQuality);
    auto out = dir_ / "cancelled.mp4";
    session->setOutputURL(out);
    session->setOutputFileType(kFileTypeMPEG4);
    session->setVideoComposition(vc);
    // runAndWait would block until the end, and this test has to act in the middle, so it keeps
    // the future itself.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    session->exportAsynchronously([done] { done->set_value(); });
    // The zero wait only polls the future. Without that second condition, an export that ended
    // before Exporting was seen would keep this loop spinning forever.
    while (session->status() != ExportSessionStatus::Exporting && future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        std::this_thread::yield();
    // Shows that there is a partial file to remove; otherwise its absence at the end would prove
    // nothing.
    EXPECT_TRUE(std::filesystem::exists(out));
    session->cancelExport();
    // The status and the file are checked only after the handler has run, because the cancel
    // request may return before the export has stopped and cleaned up.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_EQ(session->status(), ExportSessionStatus::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(ExportSessionTest, ExportsThatCannotRunFailWithoutAFile) {
    auto source = makeSource("source.mp4");
    auto filled = MutableComposition::composition();
    filled->addMutableTrack(MediaType::Video)->insertTimeRange(source->timeRange(), source, MediaTime::zero());
    auto empty = MutableComposition::composition();
    // A track with no segments: the composition has a track but no duration.
    empty->addMutableTrack(MediaType::Video);
    // Each of these two sets one field and leaves the other at its default, so a failure points to
    // the missing one.
    VideoComposition noSize;
    noSize.frameDuration = MediaTime::make(1, 30);
    VideoComposition noRate;
    noRate.renderSize = Size{40, 30};
    struct Case {
        const char* what;
        std::shared_ptr<MutableComposition> composition;
        std::string fileType;
        std::optional<VideoComposition> vc;
    } cases[] = {
        {"nothing to export", empty, kFileTypeMPEG4, std::nullopt},
        {"another file type", filled, "com.apple.quicktime-movie", std::nullopt},
        {"zero render size", filled, kFileTypeMPEG4, noSize},
        {"no frame duration", filled, kFileTypeMPEG4, noRate},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh name for each case, so no case can meet a file from the one before and fail for
        // that reason.
        auto out = dir_ / ("fail" + std::to_string(n++) + ".mp4");
        auto session = ExportSession::create(c.composition, kExportPresetHighestQuality);
        session->setOutputURL(out);
        session->setOutputFileType(c.fileType);
        session->setVideoComposition(c.vc);
        ASSERT_TRUE(runAndWait(*session)) << c.what;
        EXPECT_EQ(session->status(), ExportSessionStatus::Failed) << c.what;
        EXPECT_TRUE(session->error()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
    }
    // An unknown preset and a null composition are refused at creation, so there is no session
    // whose status could be read.
    EXPECT_EQ(ExportSession::create(filled, "AVAssetExportPresetPassthrough"), nullptr);
    EXPECT_EQ(ExportSession::create(nullptr, kExportPresetHighestQuality), nullptr);
}

namespace {

// Counts the entries of /proc/self/task, one for each live thread. The error_code overloads end
// the loop instead of throwing when the directory cannot be read, and the count so far is
// returned, 0 if it never opened.
int threadsOfThisProcess() {
    std::error_code ec;
    int n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

// The value of `key` in the option list x264 writes into the stream ("... threads=1 ... bframes=3 ..."),
// or -1 when the file holds no such list.
int x264Option(const std::filesystem::path& file, const std::string& key) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const auto options = bytes.find("options: ");
    if (options == std::string::npos) return -1;
    // The leading space and the "=" make the whole name match: "threads" does not hit
    // "lookahead_threads=1". A key missing from the list also gives -1.
    const auto at = bytes.find(" " + key + "=", options);
    // The 2 skips that space and the "=": for " threads=1" the digit is 9 characters in, 7 + 2.
    // atoi stops at the space after the number.
    return at == std::string::npos ? -1 : std::atoi(bytes.c_str() + at + key.size() + 2);
}

}  // namespace

// An export is background work: it decodes, draws and encodes on its own thread with one encoder
// thread and no decoder threads, keeps the quality settings that cost no thread (B-frames), and
// its output still holds every frame in its colours.
TEST_F(ExportSessionTest, AnExportRunsOnOneCodecThreadAndItsOutputStillDecodes) {
    auto source = makeSource("source.mp4");
    ASSERT_TRUE(source);
    auto composition = MutableComposition::composition();
    auto track = composition->addMutableTrack(MediaType::Video);
    // Two segments: a reader (and its decoder) is opened for each.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(track->insertTimeRange(source->timeRange(), source, composition->duration()));
    VideoComposition vc;
    vc.frameDuration = MediaTime::make(1, 10);
    // A screen's size, with the source in its top left corner: left to choose, x264 takes fewer
    // threads for a picture only a few rows high.
    vc.renderSize = Size{390, 844};
    VideoCompositionInstruction instruction;
    instruction.timeRange = MediaTimeRange::make(MediaTime::zero(), composition->duration());
    instruction.layerInstructions.emplace_back(track->trackID());
    vc.instructions.push_back(instruction);
    auto session = ExportSession::create(composition, kExportPresetHighestQuality);
    auto out = dir_ / "background.mp4";
    session->setOutputURL(out);
    session->setOutputFileType(kFileTypeMPEG4);
    session->setVideoComposition(vc);

    std::atomic<bool> sampling{true};
    std::atomic<int> most{0};
    std::thread sampler([&] {
        while (sampling.load()) {
            // Load and store are separate steps, which is enough because only this thread writes
            // `most`.
            most.store(std::max(most.load(), threadsOfThisProcess()));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    // Counted once the sampler is running, so the sampler is in both numbers and drops out of the
    // difference.
    const int before = threadsOfThisProcess();
    const bool ended = runAndWait(*session);
    // The sampler is stopped and joined before the first ASSERT below: a failed ASSERT returns
    // from the test, and destroying a thread that is still joinable terminates the process.
    sampling.store(false);
    sampler.join();
    ASSERT_TRUE(ended);
    ASSERT_EQ(session->status(), ExportSessionStatus::Completed);
    // The export's queue and the writer's finishing queue may each start a thread; codecs that
    // choose for themselves start a few per core.
    EXPECT_LE(most.load() - before, 2) << "threads before " << before << ", most during the export " << most.load();
    EXPECT_EQ(x264Option(out, "threads"), 1);
    EXPECT_GT(x264Option(out, "bframes"), 0) << "an export is not encoded as a real-time input";

    DecodedVideo v = decodeVideo(out);
    ASSERT_EQ(v.frames.size(), 20u);
    for (size_t i = 0; i < v.frames.size(); ++i) {
        // The one-second source plays twice at 10 frames each, so the colours repeat: frame 13
        // counts as 3 and is red, frame 17 as 7 and is green.
        EXPECT_TRUE(near(v.frames[i].at(8, 15), i % 10 < 5 ? kRed : kGreen)) << "frame " << i;
        EXPECT_TRUE(near(v.frames[i].at(32, 15), kBlue)) << "frame " << i;
    }
}
