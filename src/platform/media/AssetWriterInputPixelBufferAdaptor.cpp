/*
 * Finds the writer through the input's weak link and passes it the frame; the writer does the
 * checks, conversion and encoding.
 */
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"

#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"

namespace tovik::platform {

std::shared_ptr<AssetWriterInputPixelBufferAdaptor> AssetWriterInputPixelBufferAdaptor::create(
    std::shared_ptr<AssetWriterInput> input) {
    if (!input) return nullptr;
    return std::shared_ptr<AssetWriterInputPixelBufferAdaptor>(new AssetWriterInputPixelBufferAdaptor(std::move(input)));
}

bool AssetWriterInputPixelBufferAdaptor::appendPixelBuffer(const std::shared_ptr<PixelBuffer>& buffer,
                                                           MediaTime presentationTime) {
    std::shared_ptr<AssetWriter> writer;
    {
        // Held only to read the link. Keeping it during the append would reverse the
        // writer-then-input lock order and could deadlock with addInput.
        std::lock_guard lock(input_->mutex_);
        writer = input_->writer_.lock();
    }
    if (!writer) return false;
    return writer->appendPixelBuffer(*input_, buffer, presentationTime);
}

}  // namespace tovik::platform
