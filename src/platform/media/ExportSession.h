#pragma once
// Renders a composition into a new MPEG-4 file: one frame every frame duration of its video
// composition, each drawn on a black render-size frame from the source frame on show at that time,
// placed by its instruction's transform (cairo), and encoded with H.264.
//
// An export is background work: it decodes, draws and encodes on its own queue's thread with one
// encoder thread, and gives what it freed back to the system when it ends.
//
// The output is created exclusively: an existing file makes the export fail before it is touched.
// A failed or cancelled export removes the partial file it created.
#include "TovikSDK/TovikExport.h"
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/media/MediaError.h"
#include "platform/media/VideoComposition.h"

namespace tovik::platform {

class MutableComposition;

inline constexpr const char* kExportPresetHighestQuality = "AVAssetExportPresetHighestQuality";

enum class ExportSessionStatus { Unknown = 0, Waiting = 1, Exporting = 2, Completed = 3, Failed = 4, Cancelled = 5 };

class TOVIK_EXPORT ExportSession : public std::enable_shared_from_this<ExportSession> {
public:
    // Null for a missing composition or an unknown preset.
    static std::shared_ptr<ExportSession> create(std::shared_ptr<MutableComposition> asset, const std::string& presetName);

    void setOutputURL(const std::filesystem::path& url);
    std::optional<std::filesystem::path> outputURL() const;
    void setOutputFileType(const std::string& fileType);
    std::string outputFileType() const;
    // Without one, frames are 1/30 s apart at the first source track's natural size.
    void setVideoComposition(std::optional<VideoComposition> composition);

    // Runs the export on a queue of its own and calls `handler` there when it has ended. A second
    // call does nothing.
    void exportAsynchronously(std::function<void()> handler);
    // Stops an export that has not ended; its status becomes cancelled.
    void cancelExport();

    ExportSessionStatus status() const { return status_.load(); }
    std::shared_ptr<MediaError> error() const;

private:
    ExportSession(std::shared_ptr<MutableComposition> asset, std::string preset);
    void run();
    void finish(ExportSessionStatus status, std::shared_ptr<MediaError> error);

    std::shared_ptr<MutableComposition> asset_;
    std::string preset_;
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> outputURL_;
    std::string fileType_;
    std::optional<VideoComposition> videoComposition_;
    std::shared_ptr<MediaError> error_;
    std::atomic<ExportSessionStatus> status_{ExportSessionStatus::Unknown};
    std::atomic<bool> cancelled_{false};
    bool started_ = false;
};

}  // namespace tovik::platform
