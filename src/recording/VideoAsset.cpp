#include "recording/VideoAsset.h"

#include "core/DateUtilities.h"
#include "core/EventManager.h"
#include "core/Session.h"
#include "core/SessionManager.h"
#include "core/support/LibraryLogger.h"
#include "core/events/SessionInternalPropertyEvent.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/FileManager.h"
#include "TovikSDK/TovikConstants.h"

namespace tovik {

namespace {
// A text that does not start with a number, or whose number is too large for stoull, gives 0
// instead of an exception.
std::int64_t parseMilliseconds(const std::string& text) {
    try {
        return static_cast<std::int64_t>(std::stoull(text));
    } catch (...) {
        return 0;
    }
}

}  // namespace

VideoAsset::VideoAsset() {
    fields_.startTime = DateUtilities::getCurrentTimeStampString();
    fields_.fileName = fields_.startTime + "_";
    {
        std::lock_guard<CrashSafeMutex> lock(mutex_);
        publishLocked();
    }
    createFileDirectory();
}

VideoAsset::VideoAsset(std::string fileName, std::string startTime, std::optional<std::string> endTime,
                       std::optional<std::filesystem::path> fileUrl, bool fileSaved, bool uploaded)
    : fields_{std::move(fileName), std::move(fileUrl), std::move(startTime), std::move(endTime), fileSaved, uploaded} {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    publishLocked();
}

void VideoAsset::publishLocked() {
    published_.store(std::make_shared<const ArchiveFields>(fields_));
}

void VideoAsset::createFileDirectory() {
    const std::filesystem::path documents = platform::AppContainer::documents();
    if (documents.empty()) {
        libraryLogger()->error("could not find the Documents folder");
        return;
    }
    std::shared_ptr<Session> session = SessionManager::sharedManager().currentSession();
    if (!session) return;
    const std::string sessionId = session->sessionId();
    // The id becomes a folder name: anything but 32 hex digits could climb out of the home folder.
    if (!VideoFiles::isSessionFolderName(sessionId)) {
        libraryLogger()->error("session id {} is not a folder name; the segment gets no file", sessionId);
        return;
    }
    const std::filesystem::path folder = documents / kTovikDirectoryName / sessionId;
    if (!platform::FileManager::defaultManager().createDirectory(folder, true)) {
        libraryLogger()->error("could not create the folder {}", folder.string());
    }
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    fields_.fileUrl = folder / (fields_.fileName + ".mp4");
    publishLocked();
}

void VideoAsset::setEndTime() {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    if (!fields_.endTime || fields_.endTime->empty()) fields_.endTime = DateUtilities::getCurrentTimeStampString();
    publishLocked();
}

void VideoAsset::updateFileName() {
    {
        std::lock_guard<CrashSafeMutex> lock(mutex_);
        if (!fields_.fileUrl) return;
        // Without an end the name would stay "<start>_.mp4"; once renamed, a second rename would
        // append the end again. Both change nothing.
        if (!fields_.endTime || fields_.endTime->empty()) return;
        if (fields_.fileName != fields_.startTime + "_") return;
        const std::string end = *fields_.endTime;
        fields_.fileName = fields_.fileName + end + ".mp4";
        std::filesystem::path moved = *fields_.fileUrl;
        moved.replace_extension();
        moved = std::filesystem::path(moved.string() + end + ".mp4");
        if (platform::FileManager::defaultManager().moveItem(*fields_.fileUrl, moved)) {
            fields_.fileUrl = moved;
        } else {
            libraryLogger()->error("could not rename the video file {} to {}", fields_.fileUrl->string(),
                                   moved.string());
        }
        publishLocked();
    }
    updateSessionInternalProperties();
}

void VideoAsset::updateSessionInternalProperties() {
    std::optional<std::string> end;
    std::string start;
    {
        std::lock_guard<CrashSafeMutex> lock(mutex_);
        if (!fields_.endTime || fields_.startTime.empty() || !fields_.fileUrl) return;
        end = fields_.endTime;
        start = fields_.startTime;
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
    if (!VideoFiles::isSafeLibraryPath(*url)) {
        libraryLogger()->error("refused to delete video file outside the library folder {}", url->string());
        return;
    }
    auto& files = platform::FileManager::defaultManager();
    if (files.fileExists(*url) && !files.removeItem(*url)) {
        libraryLogger()->error("failed to delete video file {}", url->string());
        libraryLogger()->error("Could not delete recording: {}", "the file could not be removed");
    }
}

std::string VideoAsset::fileName() const {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    return fields_.fileName;
}
std::optional<std::filesystem::path> VideoAsset::fileUrl() const {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    return fields_.fileUrl;
}
std::string VideoAsset::startTime() const {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    return fields_.startTime;
}
std::optional<std::string> VideoAsset::endTime() const {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    return fields_.endTime;
}
bool VideoAsset::fileSaved() const {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    return fields_.fileSaved;
}
bool VideoAsset::uploaded() const {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    return fields_.uploaded;
}
void VideoAsset::setUploaded(bool uploaded) {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    fields_.uploaded = uploaded;
    publishLocked();
}

void VideoAsset::encodeWithCoder(platform::KeyedArchiver& coder) const {
    // Every archive write waits for the lock; only the crash path gives up after a bounded wait and
    // writes what the segment published last.
    if (mutex_.lockOrGiveUpOnCrashPath()) {
        std::lock_guard<CrashSafeMutex> lock(mutex_, std::adopt_lock);
        encodeFields(coder, fields_);
        return;
    }
    if (auto fields = published_.load()) encodeFields(coder, *fields);
}

void VideoAsset::encodeFields(platform::KeyedArchiver& coder, const ArchiveFields& fields) {
    coder.encodeString("fileName", fields.fileName);
    coder.encodeString("startTime", fields.startTime);
    if (fields.endTime) coder.encodeString("endTime", *fields.endTime);
    if (fields.fileUrl) coder.encodeString("fileURL", fields.fileUrl->string());
    coder.encodeBool("fileSaved", fields.fileSaved);
    coder.encodeBool("uploaded", fields.uploaded);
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
