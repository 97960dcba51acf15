// The uploader's video road: one recording posted as a multipart form to the replay upload service,
// and the scan that offers the recordings earlier runs or other sessions left in the home folder.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <system_error>

#include "core/BackgroundTasksHelper.h"
#include "core/CertificatePinningHelper.h"
#include "core/FacadeLink.h"
#include "core/Guarded.h"
#include "core/SessionUploader.h"
#include "core/config/BaseConfigurationModel.h"
#include "core/config/ConfigurationModel.h"
#include "core/config/ReplayConfigurationModel.h"
#include "core/config/VideoQualityModel.h"
#include "core/InternalPropertyCodes.h"
#include "core/VideoFiles.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/logging/Log.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/net/HTTPSessionManager.h"
#include "platform/net/MultipartFormData.h"
#include "platform/ui/Screen.h"
#include "recording/VideoAsset.h"
#include "recording/VideoRecorder.h"
#include "TovikSDK/TovikConstants.h"

namespace tovik {

namespace fs = std::filesystem;

namespace {

auto logger() { return platform::Log::logger(); }

// Fallback reason sent with UploadFailed, used for an HTTP status other than 200 and for a network
// error whose description is empty.
constexpr const char* kFailedToUploadVideo = "failed to upload video";

SessionUploader::VideoEnvironment defaultVideoEnvironment() {
    SessionUploader::VideoEnvironment env;
    env.sendSessionInternalProperties = [](const nlohmann::json& properties) {
        const auto facade = FacadeLink::calls();
        if (facade->sendSessionInternalPropertyValues) facade->sendSessionInternalPropertyValues(properties);
    };
    env.lowPowerModeEnabled = [] { return platform::ProcessInfo::processInfo().isLowPowerModeEnabled(); };
    env.canUploadSessionsInCurrentNetwork = [](const ConfigurationModel& configuration) {
        return configuration.replayConfig && configuration.replayConfig->canUploadSessionsInCurrentNetwork();
    };
    return env;
}

// A 64-bit integer from the leading decimal digits (an optional sign first); none gives 0, and a
// value too large for 64 bits is clamped.
std::int64_t leadingInteger(const std::string& text) {
    // Works on the text by hand so that file name parts can be passed in as they are: " 12ab"
    // gives 12, "-5" gives -5 and "tmp" gives 0. Blanks and tabs are skipped before the sign but
    // not after it.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::size_t digitsEnd = i;
    while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9') ++digitsEnd;
    if (digitsEnd == i) return 0;
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + digitsEnd, magnitude);
    // The first test catches digits beyond 64 unsigned bits, the second those between the signed
    // and the unsigned maximum. The magnitude 9223372036854775808 also ends here, and with a minus
    // sign the result is exactly the smallest signed value, which could not be formed by negating
    // a signed number below.
    if (result.ec == std::errc::result_out_of_range ||
        magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return negative ? -value : value;
}

// Empty parts are kept and the result has at least one element, so front() may be taken without a
// test: "" gives one empty part, "a_b" gives two parts and "a_" gives "a" and an empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const auto at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return parts;
}

// Searches from the start again after each erase, so a match that forms when the two sides join is
// removed too: taking "_tmp" out of "a_t_tmpmp" leaves "a". The text to remove must not be empty,
// because find would then succeed forever.
void removeAll(std::string& text, const std::string& what) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what)) text.erase(at, what.size());
}

// Rounds to a whole number without a decimal point, as the height and width parameters want it:
// 812.0 becomes "812".
std::string formatPoints(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.f", value);
    return buffer;
}

// The key of the in-flight set. Normalizing is purely textual, so "a/./b.mp4" and "a/b.mp4" share
// one key, while links are not resolved and the file need not exist. Claim, release and lookup
// must use this same key, or a path would stay claimed.
std::string pathKey(const fs::path& path) { return path.lexically_normal().string(); }

}  // namespace

// ---- environment and bookkeeping ---------------------------------------------------------------------

void SessionUploader::setVideoEnvironment(VideoEnvironment environment) {
    // A caller may replace just the callbacks it cares about; the empty ones are filled in before
    // the lock is taken. Afterwards no member is empty, which videoEnvironment() and the callers
    // that invoke the members without a test rely on.
    const VideoEnvironment fallback = defaultVideoEnvironment();
    if (!environment.sendSessionInternalProperties)
        environment.sendSessionInternalProperties = fallback.sendSessionInternalProperties;
    if (!environment.lowPowerModeEnabled) environment.lowPowerModeEnabled = fallback.lowPowerModeEnabled;
    if (!environment.canUploadSessionsInCurrentNetwork)
        environment.canUploadSessionsInCurrentNetwork = fallback.canUploadSessionsInCurrentNetwork;
    std::lock_guard lock(videoEnvironmentMutex_);
    videoEnvironment_ = std::move(environment);
}

// Returns a copy, so the callbacks run without the mutex held. Testing one member is enough to
// tell whether an environment was set, because setVideoEnvironment stores nothing with an empty
// member; before the first set, the defaults are built for the call.
SessionUploader::VideoEnvironment SessionUploader::videoEnvironment() const {
    {
        std::lock_guard lock(videoEnvironmentMutex_);
        if (videoEnvironment_.sendSessionInternalProperties) return videoEnvironment_;
    }
    return defaultVideoEnvironment();
}

// Sends the status as a session internal property. The reason key is left out when there is no
// reason, rather than sent as null.
void SessionUploader::sendRecordingStatus(const std::string& status, const std::optional<std::string>& reason) {
    nlohmann::json properties = {{InternalPropertyKey::RecordingStatus, status}};
    if (reason) properties[InternalPropertyKey::Reason] = *reason;
    videoEnvironment().sendSessionInternalProperties(properties);
}

// Test and insertion happen under one lock, so of two threads offering the same recording exactly
// one gets true. The winner owes one releaseVideoUpload: through the guard in uploadFileAtPath
// until the request starts, and through the completion after that.
bool SessionUploader::claimVideoUpload(const fs::path& fileUrl) {
    std::lock_guard lock(videoInFlightMutex_);
    return videoInFlight_.insert(pathKey(fileUrl)).second;
}

void SessionUploader::releaseVideoUpload(const fs::path& fileUrl) {
    std::lock_guard lock(videoInFlightMutex_);
    videoInFlight_.erase(pathKey(fileUrl));
}

// A momentary answer that reserves nothing: the state may change right after the lock is dropped.
// The scan uses it to skip files early; claimVideoUpload is what decides.
bool SessionUploader::isVideoUploadInFlight(const fs::path& fileUrl) const {
    std::lock_guard lock(videoInFlightMutex_);
    return videoInFlight_.count(pathKey(fileUrl)) != 0;
}

std::size_t SessionUploader::videoUploadsInFlight() const {
    std::lock_guard lock(videoInFlightMutex_);
    return videoInFlight_.size();
}

// ---- names, address, headers, request ------------------------------------------------------------------

SessionUploader::VideoFileFacts SessionUploader::videoFileFacts(const fs::path& fileUrl) {
    // Reads everything from the path, without touching the file. For "s1/1000_2000.mp4" the
    // session id is "s1", the start "1000" and the end "2000". A name with another number of
    // parts, such as "1000" or "1000_2000_tmp", leaves start and end unset, and uploadFileAtPath
    // then works out the end from the length of the recording.
    VideoFileFacts facts;
    facts.fileName = fileUrl.filename().string();
    removeAll(facts.fileName, ".mp4");
    facts.sessionId = fileUrl.parent_path().filename().string();
    const auto parts = split(facts.fileName, '_');
    if (parts.size() == 2) {
        facts.start = parts[0];
        facts.end = parts[1];
    }
    return facts;
}

// The name the form reports, which can differ from the one on disk: "1000_2000_tmp" becomes
// "1000_2000.mp4". The extension is added back because videoFileFacts strips it.
std::string SessionUploader::multipartFileName(const std::string& parsedFileName) {
    std::string name = parsedFileName;
    if (name.find(".mp4") == std::string::npos) name += ".mp4";
    removeAll(name, "_tmp");
    return name;
}

std::string SessionUploader::videoUploadAddress(const std::string& replayUploadUri,
                                                const std::vector<std::pair<std::string, std::string>>& parameters) {
    std::string address = replayUploadUri;
    // A configured address that already ends in "?" does not get a second one. With the parameters
    // a=1 and b=2 the result is the address followed by "?a=1&b=2&"; the last "&" stays.
    if (address.empty() || address.back() != '?') address += '?';
    // Each key and value on its own: a value holding "&" or "=" cannot add or change a parameter.
    for (const auto& [key, value] : parameters) {
        address += platform::HTTPSessionManager::percentEncode(key) + "=" +
                   platform::HTTPSessionManager::percentEncode(value) + "&";
    }
    return address;
}

std::vector<std::pair<std::string, std::string>> SessionUploader::requestParametersForSessionId(
    const std::string& sessionId, const std::string& videoStartTime, const std::string& endTime,
    std::optional<std::pair<double, double>> videoSize) {
    const auto configuration = environment().currentConfiguration();
    if (!configuration || sessionId.empty() || !configuration->appid || configuration->appid->empty()) return {};
    std::int64_t fps = 0;
    if (configuration->replayConfig) {
        if (const auto quality = configuration->replayConfig->defaultVideoQualityForCurrentDevice()) fps = quality->fps;
    }
    if (!videoSize) {
        const auto screen = platform::Screen::mainScreen();
        const platform::Rect bounds = screen ? screen->bounds() : platform::Rect();
        videoSize = std::make_pair(bounds.size.width, bounds.size.height);
    }
    return {{"session_id", sessionId},
            {"site_id", *configuration->appid},
            {"start_ts", std::to_string(leadingInteger(videoStartTime))},
            {"end_ts", std::to_string(leadingInteger(endTime))},
            {"height", formatPoints(videoSize->second)},
            {"width", formatPoints(videoSize->first)},
            {"fps", std::to_string(fps)}};
}

// Identity and token are independent here: each header is left out when its value is absent, and
// without a configuration there are none.
std::vector<std::pair<std::string, std::string>> SessionUploader::requestHeaders() {
    std::vector<std::pair<std::string, std::string>> headers;
    const auto configuration = environment().currentConfiguration();
    if (!configuration) return headers;
    if (configuration->appid) headers.emplace_back("x-authorized-identity", *configuration->appid);
    if (configuration->token) headers.emplace_back("x-authorized-token", *configuration->token);
    return headers;
}

platform::HttpRequest SessionUploader::urlRequestForURL(const std::string& address, const fs::path& fileUrl,
                                                        const std::string& fileName) {
    auto form = std::make_shared<platform::MultipartFormData>();
    if (!form->appendPartWithFileURL(fileUrl, "data", fileName, "video/mp4")) {
        logger()->error("Failed to add video data to form");
    }
    platform::HttpRequest request = platform::HTTPSessionManager().multipartFormRequest("POST", address, {}, form);
    // The headers go on after the form request has been built, since the request is what the form
    // call returns. Note the argument order of setValue: value first, then field name.
    for (const auto& [field, value] : requestHeaders()) request.setValue(value, field);
    return request;
}

// ---- one upload -------------------------------------------------------------------------------------------

void SessionUploader::uploadFileAtPath(const std::optional<fs::path>& fileUrl) {
    guarded("uploadFileAtPath", [&] {
        const Environment env = environment();
        if (!env.facadeInitialized()) return;
        sendRecordingStatus(RecordingStatusCode::UploadAttempt);
        if (!fileUrl || fileUrl->empty()) return;
        const VideoEnvironment video = videoEnvironment();
        if (video.lowPowerModeEnabled()) {
            sendRecordingStatus(RecordingStatusCode::NotUploadedLowBattery);
            return;
        }
        if (!canUploadData()) return;
        const auto configuration = env.currentConfiguration();
        if (!configuration) return;
        if (!video.canUploadSessionsInCurrentNetwork(*configuration)) {
            logger()->warn("skipping upload session replay. not on wifi");
            sendRecordingStatus(RecordingStatusCode::NotUploadedNetwork);
            return;
        }
        const fs::path url = *fileUrl;
        if (!claimVideoUpload(url)) {
            logger()->info("video {} is already being uploaded", url.string());
            return;
        }
        // Until the request starts, every way out of here gives the path back.
        bool started = false;
        struct ReleaseUnlessStarted {
            SessionUploader* self;
            const fs::path& url;
            const bool& started;
            ~ReleaseUnlessStarted() {
                if (!started) self->releaseVideoUpload(url);
            }
        } releaseGuard{this, url, started};

        const VideoFileFacts facts = videoFileFacts(url);
        const auto asset = platform::Asset::assetWithURL(url, true);
        if (!asset || (!asset->isPlayable() && !asset->isReadable() && !asset->isExportable())) {
            deleteDirectoryAtPath(url);
            sendRecordingStatus(RecordingStatusCode::NotUploadedNotPlayable);
            return;
        }
        std::string start = facts.start.value_or("");
        std::string end = facts.end.value_or("");
        if (end.empty()) {
            // The end was never stamped (or the name has another shape): it follows from the length.
            const double durationMs = asset->duration().seconds() * 1000.0;
            if (!(durationMs > 1.0)) {
                deleteDirectoryAtPath(url);
                return;
            }
            start = split(facts.fileName, '_').front();
            const double endMs = durationMs + static_cast<double>(leadingInteger(start));
            end = std::to_string(static_cast<long long>(std::trunc(endMs)));
        }
        const auto& base = configuration->baseConfig;
        if (!base || !base->replayUploadUri) return;
        const std::string uploadUri = *base->replayUploadUri;

        // The size the file was recorded at: the screen may have turned since.
        std::optional<std::pair<double, double>> videoSize;
        const auto tracks = asset->tracksWithMediaType(platform::MediaType::Video);
        if (!tracks.empty() && tracks.front()) {
            const auto size = tracks.front()->naturalSize();
            if (size.width > 0 && size.height > 0) videoSize = std::make_pair(size.width, size.height);
        }
        const std::string address =
            videoUploadAddress(uploadUri, requestParametersForSessionId(facts.sessionId, start, end, videoSize));
        platform::HttpRequest request = urlRequestForURL(address, url, multipartFileName(facts.fileName));

        auto manager = platform::HTTPSessionManager::manager();
        // Pinned by the host the address names, whatever its path.
        CertificatePinningHelper::addSecurityPolicy(manager, CertificatePinningHelper::baseAddressOfHost(uploadUri));
        const std::string backgroundTask = BackgroundTasksHelper::sharedInstance().startBackgroundTask();
        sendRecordingStatus(RecordingStatusCode::Uploading);

        started = true;
        videoUploadsStarted_.fetch_add(1);
        manager->uploadTaskWithStreamedRequest(
            std::move(request),
            [this, url, sessionId = facts.sessionId, backgroundTask](
                const platform::HttpResponse& response, const nlohmann::json&,
                const std::optional<platform::NetError>& error) {
                bool scan = false;
                guarded("video upload completion", [&] {
                    if (error) {
                        logger()->warn("Failed to upload video {}", url.string());
                        logger()->error("Error: {}", error->localizedDescription());
                        const std::string reason = error->localizedDescription();
                        sendRecordingStatus(RecordingStatusCode::UploadFailed,
                                            reason.empty() ? std::string(kFailedToUploadVideo) : reason);
                    } else if (response.statusCode == 200) {
                        const SessionPtr current = environment().currentSession();
                        if (current && current->sessionId() == sessionId) {
                            sendRecordingStatus(RecordingStatusCode::UploadSucceeded);
                        }
                        logger()->warn("session replay uploaded {}", sessionId);
                        deleteDirectoryAtPath(url);
                        scan = true;
                    } else if (response.statusCode != 0) {
                        sendRecordingStatus(RecordingStatusCode::UploadFailed, std::string(kFailedToUploadVideo));
                        logger()->warn("Failed to upload video {}", url.string());
                    }
                });
                releaseVideoUpload(url);
                if (scan) checkDirectoryForMissingUploads();
                if (!backgroundTask.empty()) BackgroundTasksHelper::sharedInstance().endBackgroundTask(backgroundTask);
            });
    });
}

// ---- files ------------------------------------------------------------------------------------------------

void SessionUploader::deleteDirectoryAtPath(const fs::path& path) {
    guarded("deleteDirectoryAtPath", [&] {
        if (!VideoFiles::isSafeLibraryPath(path)) {
            logger()->error("refused to delete {}: not a plain path inside the library folder", path.string());
            return;
        }
        platform::FileManager::defaultManager().removeItem(path);
    });
}

fs::path SessionUploader::tovikHomeDirectory() {
    fs::path home;
    guarded("tovikHomeDirectory", [&] { home = platform::AppContainer::documents() / kTovikDirectoryName; });
    return home;
}

// ---- the left-over scan -------------------------------------------------------------------------------

void SessionUploader::checkDirectoryForMissingUploads() {
    guarded("checkDirectoryForMissingUploads", [&] {
        const fs::path home = tovikHomeDirectory();
        std::error_code ec;
        const auto status = fs::symlink_status(home, ec);
        if (home.empty() || !fs::exists(status)) return;
        if (fs::is_symlink(status)) {
            logger()->error("the library folder {} is a link; it is not scanned", home.string());
            return;
        }
        const auto entries = platform::FileManager::defaultManager().contentsOfDirectory(home);
        if (entries.empty()) {
            logger()->warn("Finished uploading pending videos.");
            VideoRecorder::sharedInstance().endBackgroundTask();
            return;
        }
        uploadMissingFiles(entries);
    });
}

void SessionUploader::uploadMissingFiles(const std::vector<std::string>& entries) {
    guarded("uploadMissingFiles", [&] {
        const SessionPtr current = environment().currentSession();
        const std::optional<std::string> currentId =
            current ? std::optional<std::string>(current->sessionId()) : std::nullopt;
        const fs::path home = tovikHomeDirectory();
        auto& files = platform::FileManager::defaultManager();
        for (const auto& name : entries) {
            if (currentId && name == *currentId) continue;  // the folder being recorded into
            const fs::path entry = home / name;
            const auto attributes = files.attributesOfItem(entry);
            if (!attributes) continue;  // gone meanwhile
            if (attributes->isSymlink) {
                logger()->warn("left-over scan: {} is a link; not followed", entry.string());
                continue;
            }
            const std::vector<std::string> items =
                attributes->isDirectory ? files.contentsOfDirectory(entry) : std::vector<std::string>{};
            if (items.empty()) {
                // A held file may not exist yet (the stitcher's output): its folder stays.
                if (!VideoFiles::holdsFileUnder(entry)) deleteDirectoryAtPath(entry);
                continue;
            }
            for (const auto& item : items) {
                const fs::path file = entry / item;
                if (VideoFiles::isFileHeld(file) || isVideoUploadInFlight(file)) continue;
                const auto itemAttributes = files.attributesOfItem(file);
                if (!itemAttributes || itemAttributes->isSymlink) continue;
                uploadFileAtPath(file);
            }
        }
    });
}

}  // namespace tovik
