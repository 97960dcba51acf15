#pragma once
// The asset writer of one segment, made by the recorder's own set-up (TovikRecorder::makeSegmentWriter),
// so that the benchmarks that drive the writer measure the very writer the recorder uses.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "recording/TovikRecorder.h"

struct RecorderStyleWriter {
    std::shared_ptr<tovik::platform::AssetWriter> writer;
    std::shared_ptr<tovik::platform::AssetWriterInput> input;
    std::shared_ptr<tovik::platform::AssetWriterInputPixelBufferAdaptor> adaptor;
    bool started = false;  // the writer is writing, its session started at 0

    // `displayLinkFps`: the recorder's configured rate; it renders every second tick.
    RecorderStyleWriter(const std::filesystem::path& path, const tovik::TovikRecorder::EncoderSettings& encoder,
                        std::int64_t displayLinkFps) {
        auto segment = tovik::TovikRecorder::makeSegmentWriter(path, encoder, displayLinkFps);
        writer = segment.writer;
        input = segment.input;
        adaptor = segment.adaptor;
        started = writer && writer->status() == tovik::platform::AssetWriterStatus::Writing;
    }
};
