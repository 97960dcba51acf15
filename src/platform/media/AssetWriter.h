#pragma once
// Writes one MPEG-4 file with an H.264 video track (libx264 through libavcodec, muxed by
// libavformat). The file is created exclusively when writing starts: a writer never overwrites or
// truncates a file that is already there.
//
// Use: create, add one input (with a pixel-buffer adaptor), startWriting, startSessionAtSourceTime,
// append frames, mark the input finished, finishWriting. Thread-safe: appends, status reads and the
// finish may come from different queues.
#include "TovikSDK/TovikExport.h"
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/media/MediaError.h"
#include "platform/media/MediaTime.h"

namespace tovik::platform {

class AssetWriterInput;
class PixelBuffer;

enum class AssetWriterStatus { Unknown = 0, Writing = 1, Completed = 2, Failed = 3, Cancelled = 4 };

class TOVIK_EXPORT AssetWriter : public std::enable_shared_from_this<AssetWriter> {
public:
    // Null (and *error set) for an empty path or a file type other than MPEG-4.
    static std::shared_ptr<AssetWriter> create(const std::filesystem::path& outputURL, const std::string& fileType,
                                               std::shared_ptr<MediaError>* error = nullptr);
    ~AssetWriter();
    AssetWriter(const AssetWriter&) = delete;
    AssetWriter& operator=(const AssetWriter&) = delete;

    const std::filesystem::path& outputURL() const;
    const std::string& outputFileType() const;

    // Time scale of the movie header; 0 (the default) means 600.
    void setMovieTimeScale(int32_t timescale);
    int32_t movieTimeScale() const;

    // One video input per file, added before writing starts.
    bool canAddInput(const std::shared_ptr<AssetWriterInput>& input) const;
    void addInput(const std::shared_ptr<AssetWriterInput>& input);

    // Creates the file and writes its header. False (status failed, error set) when the file already
    // exists, cannot be created, or the encoder cannot be set up; the file is then left as it was.
    bool startWriting();
    // Frames are placed relative to this time; frames before it are refused.
    void startSessionAtSourceTime(MediaTime startTime);
    // Drains the encoder, completes the file and calls `handler` on a platform queue. Every input is
    // marked finished first.
    void finishWriting(std::function<void()> handler);
    // Stops writing and removes the file this writer created.
    void cancelWriting();

    AssetWriterStatus status() const;
    std::shared_ptr<MediaError> error() const;

private:
    friend class AssetWriterInputPixelBufferAdaptor;
    AssetWriter(std::filesystem::path outputURL, std::string fileType);
    bool appendPixelBuffer(AssetWriterInput& input, const std::shared_ptr<PixelBuffer>& buffer, MediaTime time);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovik::platform
