#include "platform/media/VideoEncoding.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace tovik::platform::videoencoding {

namespace {

std::string avErrorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Accurate rounding: the default fast path rounds the matrix products down and drifts flat areas
// by a level; bilinear only matters when a picture has to be scaled.
constexpr int kConversionFlags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP;

int matrixOf(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            return SWS_CS_ITU601;
    }
}

}  // namespace

AVRational encoderFrameRate(const std::optional<double>& expected) {
    constexpr double kDefaultFrameRate = 30;
    double fps = expected && std::isfinite(*expected) && *expected > 0 ? *expected : kDefaultFrameRate;
    fps = std::clamp(fps, 1.0 / 1000, 1000.0);
    return av_d2q(fps, 100000);
}

// The encoders allocate frame buffers of several MB and free them at the end of every segment and every
// stitch. glibc serves a block that large with its own mapping, but the first time one is freed it raises
// its mapping threshold to that size, and from then on such blocks come from the heap, where the small
// allocations made meanwhile pin their pages: the process's resident size then grows by megabytes per
// session even though what is in use does not. Fixing the threshold at glibc's starting value keeps the
// large blocks in mappings that go back to the system when freed.
void keepLargeBlocksInTheirOwnMappings() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
#endif
}

AVCodecContext* openH264Encoder(const EncoderRequest& request, int extraFlags, std::string* error) {
    keepLargeBlocksInTheirOwnMappings();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        if (error) *error = "no H.264 encoder";
        return nullptr;
    }
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    if (!enc) {
        if (error) *error = "out of memory";
        return nullptr;
    }
    enc->width = request.width;
    enc->height = request.height;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = AVRational{1, request.timescale > 0 ? request.timescale : 600};
    // Without a frame rate the encoder takes the time base (1/600) for one, splits the bit budget
    // over 600 frames a second and starts at its worst quantiser.
    enc->framerate = encoderFrameRate(request.expectedFrameRate);
    enc->flags |= extraFlags;
    // The tags players convert back with; ColourConverter converts with the same matrix.
    enc->color_primaries = AVCOL_PRI_BT709;
    enc->color_trc = AVCOL_TRC_BT709;
    enc->colorspace = AVCOL_SPC_BT709;
    enc->color_range = AVCOL_RANGE_MPEG;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "veryfast", 0);
    if (request.constantQuality) {
        av_dict_set_int(&options, "crf", std::clamp(*request.constantQuality, 0, 51), 0);
    } else if (request.averageBitRate && *request.averageBitRate > 0) {
        enc->bit_rate = *request.averageBitRate;
    }
    if (request.realTime) {
        // Each frame is encoded on the caller's thread as it arrives and its packet comes out at
        // once: frame threads would hold a frame per thread (and cost more CPU for a screen-sized
        // picture), B-frames and look-ahead would hold frames back.
        enc->thread_count = 1;
        enc->max_b_frames = 0;
        av_dict_set(&options, "x264-params", "bframes=0:rc-lookahead=0:sync-lookahead=0:threads=1:force-cfr=1", 0);
    } else if (request.threadCount > 0) {
        // B-frames and look-ahead stay (they cost no threads): x264 runs its look-ahead on the
        // encoding thread when it has no frame threads.
        enc->thread_count = request.threadCount;
        const std::string params = "threads=" + std::to_string(request.threadCount) +
                                   (request.threadCount == 1 ? ":sync-lookahead=0" : "");
        av_dict_set(&options, "x264-params", params.c_str(), 0);
    }
    int r = avcodec_open2(enc, codec, &options);
    av_dict_free(&options);
    if (r < 0) {
        if (error) *error = avErrorText(r);
        avcodec_free_context(&enc);
        return nullptr;
    }
    return enc;
}

ColourConverter::~ColourConverter() {
    if (sws_) sws_freeContext(sws_);
}

SwsContext* ColourConverter::context(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                                     AVPixelFormat dstFormat, int matrix, bool srcFull, bool dstFull) {
    Key key{srcW, srcH, srcFormat, dstW, dstH, dstFormat, matrix, srcFull, dstFull};
    if (sws_ && key == key_) return sws_;
    if (sws_) sws_freeContext(sws_);
    sws_ = sws_getContext(srcW, srcH, srcFormat, dstW, dstH, dstFormat, kConversionFlags, nullptr, nullptr, nullptr);
    if (!sws_) return nullptr;
    const int* coefficients = sws_getCoefficients(matrix);
    // RGB is always full range; for the YUV side the range and matrix are set explicitly rather
    // than left to swscale's BT.601 default.
    if (sws_setColorspaceDetails(sws_, coefficients, srcFull ? 1 : 0, coefficients, dstFull ? 1 : 0, 0, 1 << 16,
                                 1 << 16) < 0) {
        sws_freeContext(sws_);
        sws_ = nullptr;
        return nullptr;
    }
    key_ = key;
    return sws_;
}

bool ColourConverter::toEncoderFrame(const uint8_t* bgra, int bytesPerRow, int width, int height, AVFrame* frame) {
    if (!bgra || !frame || width <= 0 || height <= 0) return false;
    int srcW = width, srcH = height;
    // An odd side one pixel over the frame's even side: drop that last column or row.
    if (srcW == frame->width + 1 && (srcW & 1)) srcW = frame->width;
    if (srcH == frame->height + 1 && (srcH & 1)) srcH = frame->height;
    SwsContext* sws = context(srcW, srcH, AV_PIX_FMT_BGRA, frame->width, frame->height,
                              static_cast<AVPixelFormat>(frame->format), SWS_CS_ITU709, true, false);
    if (!sws) return false;
    const uint8_t* src[4] = {bgra, nullptr, nullptr, nullptr};
    const int srcStride[4] = {bytesPerRow, 0, 0, 0};
    return sws_scale(sws, src, srcStride, 0, srcH, frame->data, frame->linesize) > 0;
}

bool ColourConverter::toBgra(const AVFrame* frame, uint8_t* bgra, int bytesPerRow) {
    if (!frame || !bgra) return false;
    const bool full = frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P ||
                      frame->format == AV_PIX_FMT_YUVJ422P || frame->format == AV_PIX_FMT_YUVJ444P;
    SwsContext* sws = context(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                              frame->height, AV_PIX_FMT_BGRA, matrixOf(frame->colorspace), full, true);
    if (!sws) return false;
    uint8_t* dst[4] = {bgra, nullptr, nullptr, nullptr};
    int dstStride[4] = {bytesPerRow, 0, 0, 0};
    return sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) > 0;
}

}  // namespace tovik::platform::videoencoding
