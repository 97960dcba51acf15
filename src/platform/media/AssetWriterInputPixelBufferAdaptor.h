#pragma once
// Appends BGRA pixel buffers to a video input at given presentation times. The buffer is converted to
// the encoder's 4:2:0 format (and scaled to the encoder's size when it has another) before
// append returns, so the caller may release it at once.
#include "TovikSDK/TovikExport.h"
#include <memory>

#include "platform/media/MediaTime.h"

namespace tovik::platform {

class AssetWriterInput;
class PixelBuffer;

class TOVIK_EXPORT AssetWriterInputPixelBufferAdaptor {
public:
    static std::shared_ptr<AssetWriterInputPixelBufferAdaptor> create(std::shared_ptr<AssetWriterInput> input);

    std::shared_ptr<AssetWriterInput> assetWriterInput() const { return input_; }
    // False when the input is not ready (writer not writing, input finished), the time is invalid,
    // before the session start, or not after the previous frame's time, or encoding fails (the
    // writer then fails).
    bool appendPixelBuffer(const std::shared_ptr<PixelBuffer>& buffer, MediaTime presentationTime);

private:
    explicit AssetWriterInputPixelBufferAdaptor(std::shared_ptr<AssetWriterInput> input) : input_(std::move(input)) {}
    std::shared_ptr<AssetWriterInput> input_;
};

}  // namespace tovik::platform
