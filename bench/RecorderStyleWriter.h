#pragma once
// The asset writer set up as the frame recorder sets up a segment's: one real-time video input told
// the expected frame rate, the movie and the input on one time scale, the session starting at 0.
// The benchmarks that drive the writer share it, so each measures the writer the recorder uses.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/MediaType.h"

struct RecorderStyleWriter {
    std::shared_ptr<tovik::platform::AssetWriter> writer;
    std::shared_ptr<tovik::platform::AssetWriterInput> input;
    std::shared_ptr<tovik::platform::AssetWriterInputPixelBufferAdaptor> adaptor;
    bool started = false;  // startWriting succeeded

    RecorderStyleWriter(const std::filesystem::path& path, int width, int height, std::int64_t averageBitRate,
                        double expectedFrameRate, int timescale) {
        using namespace tovik::platform;
        writer = AssetWriter::create(path, kFileTypeMPEG4);
        VideoSettings settings;
        settings.width = width;
        settings.height = height;
        settings.averageBitRate = averageBitRate;
        settings.expectedFrameRate = expectedFrameRate;
        input = AssetWriterInput::create(MediaType::Video, settings);
        input->setExpectsMediaDataInRealTime(true);
        input->setMediaTimeScale(timescale);
        adaptor = AssetWriterInputPixelBufferAdaptor::create(input);
        writer->addInput(input);
        writer->setMovieTimeScale(timescale);
        started = writer->startWriting();
        if (started) writer->startSessionAtSourceTime(MediaTime::make(0, 1000));
    }
};
