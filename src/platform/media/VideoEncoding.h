#pragma once
// How frames become H.264 and come back, in one place: the encoder's settings (rate control told
// the expected frame rate; a real-time input encoded as each frame arrives, on one thread, with no
// delay; background work held to the threads it asks for), the colour tags the stream carries (BT.709, limited range), and the RGB <-> YUV
// conversion with that same matrix. The writer and the export's frame reader share it, so the matrix
// a stream is converted with is always the one it is tagged with. (The benchmarks' bare encoder
// repeats these settings by hand and checks its bitstream against the writer's.)
#include <cstdint>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace tovik::platform::videoencoding {

struct EncoderRequest {
    int width = 0;  // even
    int height = 0;
    int32_t timescale = 600;
    std::optional<int64_t> averageBitRate;
    std::optional<int> constantQuality;
    std::optional<double> expectedFrameRate;
    bool realTime = false;
    // Threads the encoder may use, for work that is not real time; 0 lets it choose (about one and
    // a half per core, plus look-ahead threads). A real-time encoder always runs on one thread.
    int threadCount = 0;
};

// Frames per second given to the encoder: the expected rate, 30 when absent or not a positive
// finite number.
AVRational encoderFrameRate(const std::optional<double>& expected);

// A libx264 encoder opened for `request`; null with `error` set when it cannot be opened.
AVCodecContext* openH264Encoder(const EncoderRequest& request, int extraFlags, std::string* error);

// Converts between 32-bit BGRA pictures and yuv420p frames with the BT.709 matrix; frames going
// to the encoder are limited range, frames coming from a decoder are read with the matrix and
// range they are tagged with (untagged ones as BT.601 limited, what players assume for them).
class ColourConverter {
public:
    ColourConverter() = default;
    ~ColourConverter();
    ColourConverter(const ColourConverter&) = delete;
    ColourConverter& operator=(const ColourConverter&) = delete;

    // Fills `frame` (yuv420p, allocated, writable) from a BGRA picture. A picture one pixel larger
    // than the frame in a side (an odd size rounded down to even) is cropped by that pixel, so
    // one-pixel lines stay sharp; any other size is scaled to the frame's.
    bool toEncoderFrame(const uint8_t* bgra, int bytesPerRow, int width, int height, AVFrame* frame);
    // Writes `frame` as BGRA rows of `bytesPerRow` bytes (padded: swscale writes whole blocks).
    bool toBgra(const AVFrame* frame, uint8_t* bgra, int bytesPerRow);

private:
    SwsContext* context(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH, AVPixelFormat dstFormat,
                        int matrix, bool srcFull, bool dstFull);

    SwsContext* sws_ = nullptr;
    struct Key {
        int srcW = 0, srcH = 0, srcFormat = -1, dstW = 0, dstH = 0, dstFormat = -1, matrix = 0;
        bool srcFull = false, dstFull = false;
        bool operator==(const Key&) const = default;
    } key_;
};

}  // namespace tovik::platform::videoencoding
