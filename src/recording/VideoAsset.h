#pragma once
// One video segment of a session: its file under Documents/Tovik/<sessionId>/, its start and end
// times (millisecond texts) and its flags. The session's video queue archives it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/KeyedArchive.h"

namespace tovik {

class VideoAsset : public platform::Codable, public std::enable_shared_from_this<VideoAsset> {
public:
    // Start time = now, file name "<start>_", and the file placed in the current session's folder.
    explicit VideoAsset(bool sendViewStart = true);
    VideoAsset(std::string fileName, std::string startTime, std::optional<std::string> endTime,
               std::optional<std::filesystem::path> fileUrl, bool fileSaved, bool uploaded);

    // Stamps the end time unless it is already set.
    void setEndTime();
    // Makes the session folder and the file path "<folder>/<start>_.mp4"; none without a session.
    void createFileDirectory();
    // Deletes the segment's file (only inside the library's home folder).
    void deleteFromFileSystem();
    // Moves the file to "<start>_<end>.mp4" and reports its size and length.
    void updateFileName();
    void updateSessionInternalProperties();
    std::uint64_t fileSize() const;

    std::string fileName() const;
    std::optional<std::filesystem::path> fileUrl() const;
    std::string startTime() const;
    std::optional<std::string> endTime() const;
    bool uploaded() const;
    void setUploaded(bool uploaded);

    // The library's home folder for video: Documents/Tovik.
    static std::filesystem::path homeDirectory();

    // Keyed archive: "fileName", "startTime", "endTime", "fileURL", "fileSaved", "uploaded".
    std::string archiveClassName() const override { return "VideoAsset"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

private:
    mutable std::mutex mutex_;
    std::string fileName_;
    std::optional<std::filesystem::path> fileUrl_;
    std::string startTime_;
    std::optional<std::string> endTime_;
    bool fileSaved_ = false;
    bool uploaded_ = false;
};

using VideoAssetPtr = std::shared_ptr<VideoAsset>;

}  // namespace tovik
