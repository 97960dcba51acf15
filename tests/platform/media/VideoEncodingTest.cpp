// What a viewer of a recorded screen gets: quality and bit rate on rendered screens, colours that
// come back with the matrix the stream is tagged with, real-time frames that leave the encoder at
// once, odd sizes cropped instead of scaled, and a lone frame as long as one expected frame.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/ExportSession.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/RenderedScreen.h"
#include "platform/media/VideoEncoding.h"
#include "platform/media/VideoTestSupport.h"

using namespace tovik::platform;
using namespace tovik::testing;

namespace {

class VideoEncodingTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = makeTempFolder("encoding"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

constexpr int kScreenW = 390, kScreenH = 844;

}  // namespace

TEST_F(VideoEncodingTest, RenderedScreensKeepTheirQualityAtTheRequestedBitRate) {
    // 658,320 bit/s is the recorder's request for this screen at factor 2; the screen needs less
    // than that even near losslessly (about 50 dB here, where the 4:2:0 round trip alone caps the
    // luma at about 52 dB), so there the achieved rate may stay below the request. 150,000 bit/s
    // is a request the screen can fill. Planned for the wrong frame rate the first key frame
    // comes out at the worst quantiser (about 21 dB) and the stream far below either request.
    struct Case {
        int64_t requested;
        double fps;
        int seconds;
        double minRatio, minWorst, minMean;
    } cases[] = {
        {658'320, 10, 5, 0.15, 38, 46},
        {658'320, 30, 3, 0.15, 27, 42},
        {150'000, 10, 5, 0.5, 28, 38},
    };
    for (const auto& c : cases) {
        const int count = static_cast<int>(c.fps * c.seconds);
        std::vector<std::shared_ptr<PixelBuffer>> sources;
        FixtureSpec spec;
        spec.width = kScreenW;
        spec.height = kScreenH;
        spec.bitRate = c.requested;
        spec.frameRate = c.fps;
        for (int i = 0; i < count; ++i) {
            auto b = PixelBuffer::create(kScreenW, kScreenH);
            drawScreen(*b, i);
            sources.push_back(b);
            spec.frames.push_back({std::llround(i * 1000 / c.fps), [b](PixelBuffer& out) {
                                       b->lockBaseAddress();
                                       out.lockBaseAddress();
                                       std::memcpy(out.baseAddress(), b->baseAddress(), b->bytesPerRow() * b->height());
                                       out.unlockBaseAddress();
                                       b->unlockBaseAddress();
                                   }});
        }
        const std::string what = std::to_string(c.requested) + " bit/s at " + std::to_string(int(c.fps)) + " fps";
        auto path = dir_ / ("screen" + std::to_string(c.requested) + "-" + std::to_string(int(c.fps)) + ".mp4");
        ASSERT_EQ(writeFixture(path, spec), AssetWriterStatus::Completed) << what;
        DecodedVideo v = decodeVideo(path);
        ASSERT_EQ(v.frames.size(), size_t(count)) << what;
        double sum = 0, worst = 99;
        for (int i = 0; i < count; ++i) {
            const double p = psnr(*sources[size_t(i)], v.frames[size_t(i)]);
            sum += p;
            worst = std::min(worst, p);
        }
        const double mean = sum / count;
        std::printf("rendered screen, %s: luma PSNR mean %.2f dB, worst %.2f dB, first frame %.2f dB; %lld bit/s "
                    "(%.2f of the request)\n",
                    what.c_str(), mean, worst, psnr(*sources[0], v.frames[0]), static_cast<long long>(v.streamBitRate),
                    double(v.streamBitRate) / double(c.requested));
        EXPECT_GT(worst, c.minWorst) << what;
        EXPECT_GT(mean, c.minMean) << what;
        EXPECT_GT(v.streamBitRate, c.requested * c.minRatio) << what;
        EXPECT_LT(v.streamBitRate, c.requested * 1.3) << what;
    }
}

TEST_F(VideoEncodingTest, StreamsAreTaggedBt709LimitedAndDecodeToTheirColoursWithThatMatrix) {
    // Saturated colours are where BT.601 and BT.709 differ most (up to 40 levels).
    const Rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {128, 128, 128},
                           {255, 200, 0}};
    constexpr int kPatch = 48;
    auto paint = [&](PixelBuffer& b) {
        for (size_t i = 0; i < std::size(colours); ++i) fill(b, colours[i], int(i % 4) * 96, int(i / 4) * 96, 96, 96);
    };
    auto written = dir_ / "colours.mp4";
    FixtureSpec spec;
    spec.width = 384;
    spec.height = 192;
    spec.frames.push_back({0, paint});
    spec.frames.push_back({100, paint});
    ASSERT_EQ(writeFixture(written, spec), AssetWriterStatus::Completed);

    // The export re-encodes: it must read the source with its tag and tag its own output the same.
    auto exported = dir_ / "exported.mp4";
    {
        auto asset = Asset::assetWithURL(written, true);
        auto composition = MutableComposition::composition();
        auto track = composition->addMutableTrack(MediaType::Video);
        auto source = asset->tracksWithMediaType(MediaType::Video).front();
        ASSERT_TRUE(track->insertTimeRange(source->timeRange(), source, MediaTime::zero(), nullptr));
        auto session = ExportSession::create(composition, kExportPresetHighestQuality);
        session->setOutputURL(exported);
        session->setOutputFileType(kFileTypeMPEG4);
        std::promise<void> done;
        session->exportAsynchronously([&done] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        ASSERT_EQ(session->status(), ExportSessionStatus::Completed);
    }

    for (const auto& path : {written, exported}) {
        DecodedVideo v = decodeVideo(path);
        EXPECT_EQ(v.primaries, AVCOL_PRI_BT709) << path.filename();
        EXPECT_EQ(v.transfer, AVCOL_TRC_BT709) << path.filename();
        EXPECT_EQ(v.matrix, AVCOL_SPC_BT709) << path.filename();
        EXPECT_EQ(v.range, AVCOL_RANGE_MPEG) << path.filename();
        ASSERT_FALSE(v.frames.empty());
        for (size_t i = 0; i < std::size(colours); ++i) {
            const int cx = int(i % 4) * 96 + kPatch, cy = int(i / 4) * 96 + kPatch;
            // Two conversions and encodings for the export.
            const int tolerance = path == written ? 4 : 6;
            EXPECT_TRUE(near(v.frames[0].at(cx, cy), colours[i], tolerance)) << path.filename() << " patch " << i;
        }
    }
}

TEST_F(VideoEncodingTest, ARealTimeEncoderHandsOutEachFramesPacketAtOnceOnOneThread) {
    struct Case {
        const char* what;
        videoencoding::EncoderRequest request;
    } cases[] = {
        {"bit rate", {kScreenW, kScreenH, 600, 658'320, std::nullopt, 10.0, true}},
        {"no frame rate known", {kScreenW, kScreenH, 600, 658'320, std::nullopt, std::nullopt, true}},
    };
    for (const auto& c : cases) {
        std::string error;
        AVCodecContext* enc = videoencoding::openH264Encoder(c.request, 0, &error);
        ASSERT_NE(enc, nullptr) << c.what << ": " << error;
        EXPECT_EQ(enc->thread_count, 1) << c.what;
        EXPECT_EQ(enc->max_b_frames, 0) << c.what;
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = kScreenW;
        frame->height = kScreenH;
        ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
        AVPacket* packet = av_packet_alloc();
        videoencoding::ColourConverter converter;
        auto picture = PixelBuffer::create(kScreenW, kScreenH);
        for (int i = 0; i < 12; ++i) {
            drawScreen(*picture, i);
            picture->lockBaseAddress();
            ASSERT_GE(av_frame_make_writable(frame), 0);
            ASSERT_TRUE(converter.toEncoderFrame(picture->baseAddress(), int(picture->bytesPerRow()), kScreenW,
                                                 kScreenH, frame));
            picture->unlockBaseAddress();
            frame->pts = i * 60;
            ASSERT_EQ(avcodec_send_frame(enc, frame), 0);
            // The packet of this very frame, and nothing held back.
            ASSERT_EQ(avcodec_receive_packet(enc, packet), 0) << c.what << ", frame " << i;
            EXPECT_EQ(packet->pts, i * 60) << c.what;
            av_packet_unref(packet);
            EXPECT_EQ(avcodec_receive_packet(enc, packet), AVERROR(EAGAIN)) << c.what;
        }
        const AVRational expectedRate = c.request.expectedFrameRate ? AVRational{10, 1} : AVRational{30, 1};
        EXPECT_EQ(av_cmp_q(enc->framerate, expectedRate), 0) << c.what;
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&enc);
    }
    // Rates nobody can plan for fall back to 30.
    for (double bad : {0.0, -5.0, std::nan(""), double(INFINITY)})
        EXPECT_EQ(av_cmp_q(videoencoding::encoderFrameRate(bad), AVRational{30, 1}), 0) << bad;
    EXPECT_EQ(av_cmp_q(videoencoding::encoderFrameRate(29.97), AVRational{2997, 100}), 0);
}

TEST_F(VideoEncodingTest, AnOddSizeIsCroppedByOnePixelSoOnePixelLinesStaySharp) {
    // 391 x 845: the encoder runs at 390 x 844 and the last column and row are dropped.
    FixtureSpec spec;
    spec.width = 391;
    spec.height = 845;
    spec.frames.push_back({0, [](PixelBuffer& b) {
                               fill(b, {0, 0, 0});
                               for (int x = 20; x < 380; x += 40) fill(b, {255, 255, 255}, x, 0, 1, 845);
                               fill(b, {255, 255, 255}, 0, 400, 391, 1);
                               fill(b, {255, 0, 0}, 390, 0, 1, 845);  // the column that goes
                               fill(b, {255, 0, 0}, 0, 844, 391, 1);  // the row that goes
                           }});
    auto path = dir_ / "odd.mp4";
    ASSERT_EQ(writeFixture(path, spec), AssetWriterStatus::Completed);
    DecodedVideo v = decodeVideo(path);
    ASSERT_EQ(v.width, 390);
    ASSERT_EQ(v.height, 844);
    ASSERT_EQ(v.frames.size(), 1u);
    const DecodedFrame& f = v.frames[0];
    auto luma = [&](int x, int y) {
        Rgb c = f.at(x, y);
        return (c.r + c.g + c.b) / 3;
    };
    for (int x = 20; x < 380; x += 40) {
        for (int y : {100, 700}) {
            // Scaling by 390/391 would spread each line over two columns at half strength.
            EXPECT_GT(luma(x, y), 200) << "line at x " << x << ", y " << y;
            EXPECT_LT(luma(x - 1, y), 50) << "left of the line at x " << x;
            EXPECT_LT(luma(x + 1, y), 50) << "right of the line at x " << x;
        }
    }
    EXPECT_GT(luma(200, 400), 200);
    EXPECT_LT(luma(200, 399), 50);
    EXPECT_LT(luma(200, 401), 50);
    EXPECT_TRUE(near(f.at(389, 200), {0, 0, 0}, 30)) << "no red from the dropped column";
    EXPECT_TRUE(near(f.at(200, 843), {0, 0, 0}, 30)) << "no red from the dropped row";
}

TEST_F(VideoEncodingTest, ALoneFrameLastsOneFrameAtTheExpectedRate) {
    struct Case {
        std::optional<double> fps;
        int64_t duration;  // in 1/600 s
    } cases[] = {{std::nullopt, 20}, {10.0, 60}, {25.0, 24}};
    for (const auto& c : cases) {
        auto path = dir_ / ("lone" + std::to_string(c.duration) + ".mp4");
        FixtureSpec spec;
        spec.frameRate = c.fps;
        spec.frames = uniformFrames(1, 100, {90, 90, 90});
        ASSERT_EQ(writeFixture(path, spec), AssetWriterStatus::Completed);
        DecodedVideo v = decodeVideo(path, false);
        ASSERT_EQ(v.frames.size(), 1u);
        EXPECT_EQ(v.streamDuration, c.duration) << (c.fps ? *c.fps : 0);
        auto track = Asset::assetWithURL(path, true)->tracksWithMediaType(MediaType::Video).front();
        EXPECT_FLOAT_EQ(track->nominalFrameRate(), float(c.fps.value_or(30))) << (c.fps ? *c.fps : 0);
    }
}
