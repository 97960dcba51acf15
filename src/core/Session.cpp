#include "core/Session.h"

#include <algorithm>
#include <cstdio>

#include "core/DateUtilities.h"
#include "core/SessionManager.h"
#include "core/SessionUploader.h"
#include "core/StringUtilities.h"
#include "core/VideoFiles.h"
#include "core/config/ConfigurationModel.h"
#include "core/events/EventType.h"
#include "core/events/SessionInternalPropertyEvent.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileManager.h"

namespace tovik {

namespace {
// Yields nothing when the slot is empty, no configuration is loaded or it has no `appid`; the
// caller then uses an empty string.
std::optional<std::string> configuredAppId() {
    auto environment = SessionManager::sharedManager().environment();
    auto configuration = environment->currentConfiguration ? environment->currentConfiguration() : nullptr;
    return configuration ? configuration->appid : std::nullopt;
}
}  // namespace

// `videoQueue_` is non-null from here on, since `decode` replaces it only with a queue it really
// got.
Session::Session() : videoQueue_(std::make_shared<VideoQueue>()) { registerArchiveClasses(); }

std::string Session::createNewSessionIdWithSiteId(const std::string& siteId, const std::string& userId,
                                                  double timeInterval) {
    // 400 bytes hold even the largest double, which "%f" writes with 309 digits before the point;
    // 1500 becomes "1500.000000".
    char time[400];
    std::snprintf(time, sizeof time, "%f", timeInterval);
    return md5(siteId + userId + time);
}

std::shared_ptr<Session> Session::initWithSiteId(const std::string& siteId, const std::string& userId) {
    auto session = std::make_shared<Session>();
    const double now = DateUtilities::getCurrentTimeStamp();
    // Converting a negative double to an unsigned integer is undefined, so a clock at or below
    // zero gives 0. The fraction is cut off here, so the identifier and `startTime_` are built
    // from the same whole number.
    const std::uint64_t ms = now > 0 ? static_cast<std::uint64_t>(now) : 0;
    session->sessionId_ = createNewSessionIdWithSiteId(siteId, userId, static_cast<double>(ms));
    session->userId_ = userId;
    session->startTime_ = std::to_string(ms);
    session->eventMessage_ = std::make_shared<EventMessage>(siteId, userId, session->sessionId_);
    // A plainly constructed session starts at 0, which would give the first page view index 1; the
    // sentinel makes it 0.
    session->currentPageIndex_ = kNoPageIndex;
    {
        std::lock_guard<CrashSafeMutex> lock(session->mutex_);
        session->publishLocked();
    }
    return session;
}

bool Session::paused() const {
    auto environment = SessionManager::sharedManager().environment();
    return environment->facadePaused && environment->facadePaused();
}

void Session::addEvent(const AbstractEventPtr& event, std::uint64_t time) {
    // Tested before the event itself, so an absent event raises nothing while paused.
    if (paused()) return;
    if (CrashSafeMutex::onCrashPath()) {
        addEventOnCrashPath(event, time);
        return;
    }
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    addEventLocked(event, time);
}

// True means the caller has nothing left to do, not that the event was recorded.
// `SessionManager::addToSession` repeats with another session, or buffers the event, for as long
// as it gets false.
bool Session::addEventUnlessRetired(const AbstractEventPtr& event, std::uint64_t time) {
    if (paused()) return true;  // dropped, as addEvent drops it
    if (CrashSafeMutex::onCrashPath()) {
        addEventOnCrashPath(event, time);
        return true;
    }
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    // Read under the lock that `retire` takes before setting the flag, so an add either completes
    // before retirement or is refused.
    if (retired_.load()) return false;
    addEventLocked(event, time);
    return true;
}

void Session::retire() {
    if (mutex_.lockOrGiveUpOnCrashPath()) {
        // The lock is already held here; the guard adopts it only to release it at the end of the
        // scope.
        std::lock_guard<CrashSafeMutex> lock(mutex_, std::adopt_lock);
        retired_.store(true);
    } else {
        retired_.store(true);  // the crash path: the holder of the lock will not add any more
    }
}

void Session::addEventLocked(const AbstractEventPtr& event, std::uint64_t time) {
    if (!event) platform::Exception::raise(platform::kInvalidArgumentException, "attempt to add an absent event");
    // There may be no current batch after `setEventMessage` with null or after decoding an archive
    // without one.
    if (!eventMessage_) setNewEventMessageLocked();
    eventMessage_->addEvent(event, static_cast<std::int64_t>(time));
    setPageIndexLocked(event);
}

// A page view advances the index and carries the new value; other events carry the index of the
// page view before them. Page view, tap, page view gives 0, 0, 1. Events ahead of the first page
// view also get 0, while the stored index stays at the sentinel.
void Session::setPageIndexLocked(const AbstractEventPtr& event) {
    std::uint64_t index = currentPageIndex_;
    if (event->eventType() == EventType::NativePageView) {
        index = index == kNoPageIndex ? 0 : index + 1;
        currentPageIndex_ = index;
    }
    event->setP(index == kNoPageIndex ? 0 : index);
}

void Session::addEventOnCrashPath(const AbstractEventPtr& event, std::uint64_t time) {
    if (!event) platform::Exception::raise(platform::kInvalidArgumentException, "attempt to add an absent event");
    if (mutex_.lockOrGiveUpOnCrashPath()) {
        std::lock_guard<CrashSafeMutex> lock(mutex_, std::adopt_lock);
        if (!eventMessage_) setNewEventMessageLocked();
        // The batch can refuse too, when its own lock is not to be had; the event then takes the
        // same way out as when the session's lock is missing.
        if (eventMessage_->addEventOnCrashPath(event, static_cast<std::int64_t>(time))) {
            setPageIndexLocked(event);
            return;
        }
    }
    // A lock held by a thread that does not let go: the event waits for the archive on its own.
    if (event->t() == 0) event->setT(static_cast<std::int64_t>(time));
    auto events = crashEvents_.load();
    // The published vector is never changed in place: a copy is extended and swapped in, so
    // `crashBatch` can walk the one it loaded without a lock.
    auto next = events ? std::make_shared<std::vector<AbstractEventPtr>>(*events)
                       : std::make_shared<std::vector<AbstractEventPtr>>();
    next->push_back(event);
    crashEvents_.store(std::move(next));
}

// Needs no lock, because it reads the published vector and identifiers that stay fixed once the
// session is set up. Returns null when no event was set aside, so no empty batch gets archived.
EventMessagePtr Session::crashBatch(const EventMessagePtr& current) const {
    auto events = crashEvents_.load();
    if (!events || events->empty()) return nullptr;
    // The events need not be in time order, so the smallest is searched for: times 120, 90 and 150
    // give 90.
    std::int64_t least = (*events)[0]->t();
    for (const auto& e : *events) least = std::min(least, e->t());
    return std::make_shared<EventMessage>(current ? current->siteId() : std::string(), userId_, sessionId_, least,
                                          *events);
}

// The lists are copied but the batches in them are shared, so an event added to an existing batch
// needs no new snapshot. Replacing, closing or removing a batch does.
void Session::publishLocked() {
    view_.store(std::make_shared<const ArchiveView>(
        ArchiveView{startTime_, endTime_, eventMessage_, eventMessages_, videoQueue_->videoAssets()}));
}

void Session::setNewEventMessage() {
    try {
        std::lock_guard<CrashSafeMutex> lock(mutex_);
        setNewEventMessageLocked();
    } catch (...) {
    }
}

// Replaces the current batch without keeping it, so a caller that still needs the old one must
// store it first, as `enqueueEventMessage` does.
void Session::setNewEventMessageLocked() {
    eventMessage_ = std::make_shared<EventMessage>(configuredAppId().value_or(std::string()), userId_, sessionId_);
    publishLocked();
}

void Session::enqueueEventMessage() {
    try {
        // Built before the lock: it reads the network type and the configuration.
        auto information = std::make_shared<SessionInternalPropertyEvent>(
            static_cast<std::uint64_t>(SessionInternalPropertyPayloadType::SessionInformation));
        const bool isPaused = paused();
        std::lock_guard<CrashSafeMutex> lock(mutex_);
        // A batch already marked as closed is left alone, so it cannot enter the closed list twice
        // through here.
        if (!eventMessage_ || !eventMessage_->isCurrentEventMessage()) return;
        eventMessage_->setIsCurrentEventMessage(false);
        if (!eventMessage_->sessionPropertiesAdded()) {
            if (!isPaused) {
                // `mutex_` is already held, so this goes to the locked variant; `addEvent` would
                // try to take it again.
                addEventLocked(information,
                               static_cast<std::uint64_t>(DateUtilities::getCurrentTimeStamp()));
            }
            // Set even when the pause kept the property out, so the batch counts as dealt with
            // either way.
            eventMessage_->setSessionPropertiesAdded(true);
        }
        // Must come before the next step, which overwrites `eventMessage_` and would drop the
        // batch with its events.
        eventMessages_.push_back(eventMessage_);
        setNewEventMessageLocked();
    } catch (...) {
        // Abandons the step.
    }
}

// Matches by pointer, not by content. A batch that is not in the list changes nothing, and the
// current batch is never touched.
void Session::dequeueEventMessage(const EventMessagePtr& eventMessage) {
    try {
        std::lock_guard<CrashSafeMutex> lock(mutex_);
        eventMessages_.erase(std::remove(eventMessages_.begin(), eventMessages_.end(), eventMessage),
                             eventMessages_.end());
        publishLocked();
    } catch (...) {
    }
}

bool Session::isEventsEmpty() const {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    if (eventMessage_ && !eventMessage_->isEmpty()) return false;
    // A null entry counts as empty, and so does a list without batches.
    return std::all_of(eventMessages_.begin(), eventMessages_.end(),
                       [](const EventMessagePtr& batch) { return !batch || batch->isEmpty(); });
}

void Session::endSession() {
    finished_.store(true);  // before the lock: the crash path marks the end even when it can't wait
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    // While this is unset on a finished session, `encodeWithCoder` writes the time of archiving
    // instead.
    endTime_ = DateUtilities::getCurrentTimeStampString();
    publishLocked();
}

void Session::addToVideoQueue(const VideoAssetPtr& asset) {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    videoQueue_->enqueueVideoAsset(asset);
    // The snapshot holds its own list of segments, so without this a crash archive would miss the
    // new one.
    publishLocked();
}

void Session::removeFromVideoQueue(const VideoAssetPtr& asset) {
    if (!asset) return;
    {
        // The segment leaves the queue and the snapshot before its file is deleted, so a later
        // archive does not name a missing file. The disk work then runs without the lock, and
        // threads adding events do not wait for it.
        std::lock_guard<CrashSafeMutex> lock(mutex_);
        videoQueue_->dequeueVideoAsset(asset);
        publishLocked();
    }
    asset->deleteFromFileSystem();
    // Comes after the file's deletion, since the folder can only be empty once its last segment is
    // gone.
    deleteDirectoryIfNeeded(asset);
}

void Session::deleteDirectoryIfNeeded(const VideoAssetPtr& asset) {
    if (!asset) return;
    std::optional<std::filesystem::path> url = asset->fileUrl();
    if (!url) return;
    const std::filesystem::path folder = url->parent_path();
    // Only a session folder of the library's home folder is ever removed.
    if (folder.lexically_normal().parent_path() != VideoFiles::homeDirectory().lexically_normal()) return;
    auto& files = platform::FileManager::defaultManager();
    bool isDirectory = false;
    if (files.fileExists(folder, &isDirectory) && isDirectory && files.contentsOfDirectory(folder).empty()) {
        // The uploader's delete refuses a path with ".." or a link on the way.
        SessionUploader::sharedUploader().deleteDirectoryAtPath(folder);
    }
}

std::vector<VideoAssetPtr> Session::videoAssets() const {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    return videoQueue_->videoAssets();
}

std::string Session::startTime() const {
    // The getters return copies made under the lock; a reference would be read after the lock is
    // released.
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    return startTime_;
}

std::optional<std::string> Session::endTime() const {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    return endTime_;
}

EventMessagePtr Session::eventMessage() const {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    return eventMessage_;
}

void Session::setEventMessage(EventMessagePtr eventMessage) {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    // The former batch is not moved to the closed list. Null is accepted, and the next added event
    // then creates a batch.
    eventMessage_ = std::move(eventMessage);
    publishLocked();
}

std::vector<EventMessagePtr> Session::eventMessages() const {
    std::lock_guard<CrashSafeMutex> lock(mutex_);
    // A copy of the list lets callers iterate while another thread dequeues, though the batches
    // themselves are shared.
    return eventMessages_;
}

void Session::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeString("sessionId", sessionId_);
    coder.encodeString("userId", userId_);
    coder.encodeBool("isFinished", finished());
    coder.encodeBool("isCrashed", crashed());
    // Every archive write waits for the session's lock; only the crash path gives up after a bounded
    // wait, and then writes what the session published last, rather than hang on a lock that the
    // crashed thread holds.
    std::shared_ptr<const ArchiveView> view;
    if (mutex_.lockOrGiveUpOnCrashPath()) {
        std::lock_guard<CrashSafeMutex> lock(mutex_, std::adopt_lock);
        // Built from the live fields, so the slower encoding below can run after the lock is
        // released.
        view = std::make_shared<const ArchiveView>(
            ArchiveView{startTime_, endTime_, eventMessage_, eventMessages_, videoQueue_->videoAssets()});
    } else {
        view = view_.load();
        // Only a session that never published has no snapshot; those from `initWithSiteId` and
        // `decode` always have one.
        if (!view) return;
    }
    coder.encodeString("startTime", view->startTime);
    std::optional<std::string> endTime = view->endTime;
    if (!endTime && finished()) endTime = DateUtilities::getCurrentTimeStampString();  // ended on the crash path
    if (endTime) coder.encodeString("endTime", *endTime);
    // A fresh queue is filled from the snapshot, because the live one may change once the lock is
    // gone.
    auto videos = std::make_shared<VideoQueue>();
    for (const auto& asset : view->videoAssets) videos->enqueueVideoAsset(asset);
    coder.encodeObject("videoQueue", videos);
    std::vector<std::shared_ptr<const platform::Codable>> closed(view->closed.begin(), view->closed.end());
    // Stored among the closed batches, so `decode` restores these events like any others, without
    // a key of their own.
    if (auto extra = crashBatch(view->current)) closed.push_back(extra);
    coder.encodeObjects("eventMessages", closed);
    coder.encodeObject("eventMessage", view->current);
    coder.encodeBool("addedFirstNativePage", didAddFirstNativePage_);
}

std::shared_ptr<platform::Codable> Session::decode(platform::KeyedUnarchiver& coder) {
    auto session = std::make_shared<Session>();
    session->sessionId_ = coder.decodeString("sessionId");
    session->userId_ = coder.decodeString("userId");
    session->startTime_ = coder.decodeString("startTime");
    // The key is written only when there is an end time; otherwise the value stays unset.
    if (coder.containsKey("endTime")) session->endTime_ = coder.decodeOptionalString("endTime");
    session->finished_.store(coder.decodeBool("isFinished"));
    session->crashed_.store(coder.decodeBool("isCrashed"));
    if (auto queue = coder.decodeObjectOfClass<VideoQueue>("videoQueue")) session->videoQueue_ = queue;
    for (const auto& object : coder.decodeObjects("eventMessages")) {
        // Objects of another class, and nulls, are skipped rather than failing the whole session.
        if (auto batch = std::dynamic_pointer_cast<EventMessage>(object)) session->eventMessages_.push_back(batch);
    }
    session->eventMessage_ = coder.decodeObjectOfClass<EventMessage>("eventMessage");
    session->didAddFirstNativePage_ = coder.decodeBool("addedFirstNativePage");
    {
        // Published at once, so a restored session can be archived on the crash path before
        // anything changes it.
        std::lock_guard<CrashSafeMutex> lock(session->mutex_);
        session->publishLocked();
    }
    return session;
}

void Session::registerArchiveClasses() {
    static std::once_flag once;
    // Each constructor call comes through here, including those made by `decode`, but the
    // registration runs once per process.
    std::call_once(once, [] {
        EventMessage::registerArchiveClasses();
        VideoQueue::registerArchiveClasses();
        platform::KeyedUnarchiver::registerClass("Session", &Session::decode);
    });
}

}  // namespace tovik
