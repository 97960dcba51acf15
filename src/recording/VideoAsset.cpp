#include "recording/VideoAsset.h"

#include "core/DateUtilities.h"
#include "core/EventManager.h"
#include "core/Session.h"
#include "core/SessionManager.h"
#include "core/events/LibraryLogger.h"
#include "core/events/SessionInternalPropertyEvent.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/FileManager.h"

namespace tovik {

namespace {
constexpr const char* kHomeDirectoryName = "Tovik";

// True when `path` lies inside `folder` (after resolving "." and ".." lexically).
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::filesystem::path p = path.lexically_normal();
    const std::filesystem::path f = folder.lexically_normal();
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // trailing separator
        if (pi == p.end() || *pi != *fi) return false;
    }
    return pi != p.end();
}

std::int64_t parseMilliseconds(const std::string& text) {
    try {
        return static_cast<std::int64_t>(std::stoull(text));
    } catch (...) {
        return 0;
    }
}
}  // namespace

std::filesystem::path VideoAsset::homeDirectory() { return platform::AppContainer::documents() / kHomeDirectoryName; }

VideoAsset::VideoAsset(bool /*sendViewStart*/) {
    startTime_ = DateUtilities::getCurrentTimeStampString();
    fileName_ = startTime_ + "_";
    createFileDirectory();
}

VideoAsset::VideoAsset(std::string fileName, std::string startTime, std::optional<std::string> endTime,
                       std::optional<std::filesystem::path> fileUrl, bool fileSaved, bool uploaded)
    : fileName_(std::move(fileName)),
      fileUrl_(std::move(fileUrl)),
      startTime_(std::move(startTime)),
      endTime_(std::move(endTime)),
      fileSaved_(fileSaved),
      uploaded_(uploaded) {}

void VideoAsset::createFileDirectory() {
    std::shared_ptr<Session> session = SessionManager::sharedManager().currentSession();
    if (!session) return;
    const std::filesystem::path folder = homeDirectory() / session->sessionId();
    if (!platform::FileManager::defaultManager().createDirectory(folder, true)) {
        libraryLogger()->error("could not create the folder {}", folder.string());
    }
    std::lock_guard<std::mutex> lock(mutex_);
    fileUrl_ = folder / (fileName_ + ".mp4");
}

void VideoAsset::setEndTime() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!endTime_ || endTime_->empty()) endTime_ = DateUtilities::getCurrentTimeStampString();
}

void VideoAsset::updateFileName() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!fileUrl_) return;
        const std::string end = endTime_.value_or("");
        fileName_ = fileName_ + end + ".mp4";
        std::filesystem::path moved = *fileUrl_;
        moved.replace_extension();
        moved = std::filesystem::path(moved.string() + end + ".mp4");
        if (platform::FileManager::defaultManager().moveItem(*fileUrl_, moved)) fileUrl_ = moved;
    }
    updateSessionInternalProperties();
}

void VideoAsset::updateSessionInternalProperties() {
    std::optional<std::string> end;
    std::string start;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!endTime_ || startTime_.empty() || !fileUrl_) return;
        end = endTime_;
        start = startTime_;
    }
    const std::uint64_t size = fileSize();
    const std::int64_t length = (parseMilliseconds(*end) - parseMilliseconds(start)) / 1000;
    EventManager::sharedManager().addEvent(SessionInternalPropertyEvent::withMp4Size(size, length),
                                           static_cast<std::uint64_t>(DateUtilities::getCurrentTimeStamp()));
}

std::uint64_t VideoAsset::fileSize() const {
    std::optional<std::filesystem::path> url = fileUrl();
    if (!url) return 0;
    auto attributes = platform::FileManager::defaultManager().attributesOfItem(*url);
    return attributes ? attributes->size : 0;
}

void VideoAsset::deleteFromFileSystem() {
    std::optional<std::filesystem::path> url = fileUrl();
    if (!url) return;
    // A path read back from an archive may point anywhere: only files of the home folder are deleted.
    if (!isInside(*url, homeDirectory())) {
        libraryLogger()->error("refused to delete video file outside the library folder {}", url->string());
        return;
    }
    auto& files = platform::FileManager::defaultManager();
    if (files.fileExists(*url) && !files.removeItem(*url)) {
        libraryLogger()->error("failed to delete video file {}", url->string());
    }
}

std::string VideoAsset::fileName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fileName_;
}
std::optional<std::filesystem::path> VideoAsset::fileUrl() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fileUrl_;
}
std::string VideoAsset::startTime() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return startTime_;
}
std::optional<std::string> VideoAsset::endTime() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return endTime_;
}
bool VideoAsset::uploaded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploaded_;
}
void VideoAsset::setUploaded(bool uploaded) {
    std::lock_guard<std::mutex> lock(mutex_);
    uploaded_ = uploaded;
}

void VideoAsset::encodeWithCoder(platform::KeyedArchiver& coder) const {
    std::lock_guard<std::mutex> lock(mutex_);
    coder.encodeString("fileName", fileName_);
    coder.encodeString("startTime", startTime_);
    if (endTime_) coder.encodeString("endTime", *endTime_);
    if (fileUrl_) coder.encodeString("fileURL", fileUrl_->string());
    coder.encodeBool("fileSaved", fileSaved_);
    coder.encodeBool("uploaded", uploaded_);
}

std::shared_ptr<platform::Codable> VideoAsset::decode(platform::KeyedUnarchiver& coder) {
    std::optional<std::string> end;
    if (coder.containsKey("endTime")) end = coder.decodeOptionalString("endTime");
    std::optional<std::filesystem::path> url;
    if (coder.containsKey("fileURL")) {
        if (auto text = coder.decodeOptionalString("fileURL")) url = std::filesystem::path(*text);
    }
    return std::make_shared<VideoAsset>(coder.decodeString("fileName"), coder.decodeString("startTime"), end, url,
                                        coder.decodeBool("fileSaved"), coder.decodeBool("uploaded"));
}

}  // namespace tovik
