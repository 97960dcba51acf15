#pragma once
// One video segment of a session: its file under Documents/Tovik/<sessionId>/, its start and end
// times (millisecond texts) and its flags. The session's video queue archives it.
//
// File names: "<start>_.mp4" while the segment is recorded, "<start>_<end>.mp4" once it ended (the
// stitched recording has the same shape), "<start>_<end>_tmp.mp4" for a single segment set aside for
// stitching. The rename to the final name happens once: a second rename, or one without an end
// time, changes nothing.
//
// Which paths a delete may act on, and which files are still held, is VideoFiles' business.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/VideoFiles.h"
#include "core/support/AtomicSharedPointer.h"
#include "core/support/CrashSafeMutex.h"
#include "platform/foundation/KeyedArchive.h"

namespace tovik {

class VideoAsset : public platform::Codable, public std::enable_shared_from_this<VideoAsset> {
public:
    // Start time = now, file name "<start>_", and the file placed in the current session's folder.
    VideoAsset();
    // As decoded from an archive: no file-system action.
    VideoAsset(std::string fileName, std::string startTime, std::optional<std::string> endTime,
               std::optional<std::filesystem::path> fileUrl, bool fileSaved, bool uploaded);

    // Stamps the end time unless it is already set.
    void setEndTime();
    // Makes the session folder and the file path "<folder>/<start>_.mp4"; none without a session, or
    // when the session id is not a folder name (32 hexadecimal digits).
    void createFileDirectory();
    // Deletes the segment's file (only a safe path of the library's home folder).
    void deleteFromFileSystem();
    // Moves the file to "<start>_<end>.mp4" and reports its size and length; once only, and only
    // with an end time.
    void updateFileName();
    void updateSessionInternalProperties();
    std::uint64_t fileSize() const;

    std::string fileName() const;
    std::optional<std::filesystem::path> fileUrl() const;
    std::string startTime() const;
    std::optional<std::string> endTime() const;
    bool fileSaved() const;
    bool uploaded() const;
    void setUploaded(bool uploaded);

    // Keyed archive: "fileName", "startTime", "endTime", "fileURL", "fileSaved", "uploaded".
    std::string archiveClassName() const override { return "VideoAsset"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

    CrashSafeMutex& mutexForTesting() const { return mutex_; }

private:
    // What the archive holds of the segment, published after every change: the crash path writes it
    // when another thread holds the lock.
    struct ArchiveFields {
        std::string fileName;
        std::optional<std::filesystem::path> fileUrl;
        std::string startTime;
        std::optional<std::string> endTime;
        bool fileSaved = false;
        bool uploaded = false;
    };
    void publishLocked();
    static void encodeFields(platform::KeyedArchiver& coder, const ArchiveFields& fields);

    // A bounded wait on the crash path, which may meet it held by a stalled or crashed thread.
    mutable CrashSafeMutex mutex_;
    ArchiveFields fields_;  // guarded by mutex_
    AtomicSharedPointer<const ArchiveFields> published_;
};

using VideoAssetPtr = std::shared_ptr<VideoAsset>;

}  // namespace tovik
