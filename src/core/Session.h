#pragma once
// One recording session of one anonymous user: identifier, times and flags, the batch being filled,
// the closed batches waiting for upload and the session's video segments.
//
// Every read and change of the batches is serialized by the session's own lock, so the uploader may
// close and remove batches on its queues while the main thread adds events and asks whether the
// session holds any.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/EventMessage.h"
#include "core/events/AbstractEvent.h"
#include "core/support/AtomicSharedPointer.h"
#include "core/support/CrashSafeMutex.h"
#include "platform/foundation/KeyedArchive.h"
#include "recording/VideoAsset.h"
#include "recording/VideoQueue.h"

namespace tovik {

class Session : public platform::Codable, public std::enable_shared_from_this<Session> {
public:
    // A new session started now: identifier from site, user and the start time, a first batch.
    static std::shared_ptr<Session> initWithSiteId(const std::string& siteId, const std::string& userId);
    // MD5 (lower-case hex) of site + user + the milliseconds written with "%f".
    static std::string createNewSessionIdWithSiteId(const std::string& siteId, const std::string& userId,
                                                    double timeInterval);

    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Adds an event to the current batch (dropped while the facade is paused) and sets its page index.
    // An absent event raises the platform's exception.
    void addEvent(const AbstractEventPtr& event, std::uint64_t time);
    // The session manager stops recording into this session (it is no longer its current one).
    // addEventUnlessRetired refuses events from then on, so an event that raced the end is buffered
    // for the next session instead of landing in a session that may be archived or dropped already.
    void retire();
    bool retired() const { return retired_.load(); }
    // addEvent, unless the session was retired: then false and nothing is added.
    bool addEventUnlessRetired(const AbstractEventPtr& event, std::uint64_t time);
    // Closes the current batch (adding the session-information property once) and starts a new one.
    void enqueueEventMessage();
    void setNewEventMessage();
    void dequeueEventMessage(const EventMessagePtr& eventMessage);
    // True when the current batch and every closed batch hold no event.
    bool isEventsEmpty() const;
    // Finished, end time now (a second call moves the end time).
    void endSession();

    void addToVideoQueue(const VideoAssetPtr& asset);
    // Takes the segment out, deletes its file and then its folder when that is left empty.
    void removeFromVideoQueue(const VideoAssetPtr& asset);
    void deleteDirectoryIfNeeded(const VideoAssetPtr& asset);
    std::vector<VideoAssetPtr> videoAssets() const;

    // The session's lock, for tests that hold it while the app crashes.
    CrashSafeMutex& mutexForTesting() const { return mutex_; }

    // The facade's persistent pause.
    bool paused() const;

    const std::string& sessionId() const { return sessionId_; }
    const std::string& userId() const { return userId_; }
    std::string startTime() const;
    std::optional<std::string> endTime() const;
    EventMessagePtr eventMessage() const;
    void setEventMessage(EventMessagePtr eventMessage);
    std::vector<EventMessagePtr> eventMessages() const;
    bool finished() const { return finished_.load(); }
    bool crashed() const { return crashed_.load(); }
    void setCrashed(bool crashed) { crashed_.store(crashed); }
    bool uploaded() const { return uploaded_.load(); }
    void setUploaded(bool uploaded) { uploaded_.store(uploaded); }
    bool didSendLowBatteryModeCustomEventIfNeeded() const { return didSendLowBattery_.load(); }
    void setDidSendLowBatteryModeCustomEventIfNeeded(bool sent) { didSendLowBattery_.store(sent); }

    // Keyed archive: "sessionId", "userId", "startTime", "endTime", "isFinished", "isCrashed",
    // "videoQueue", "eventMessages", "eventMessage", "addedFirstNativePage".
    std::string archiveClassName() const override { return "Session"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);
    static void registerArchiveClasses();

    // No page view recorded yet.
    static constexpr std::uint64_t kNoPageIndex = 9223372036854775807ULL;

private:
    // What the archive needs of the session, published again after every change made under the lock:
    // the crash path archives from it when the lock is held by a thread that does not let go.
    struct ArchiveView {
        std::string startTime;
        std::optional<std::string> endTime;
        EventMessagePtr current;
        std::vector<EventMessagePtr> closed;
        std::vector<VideoAssetPtr> videoAssets;
    };

    void addEventLocked(const AbstractEventPtr& event, std::uint64_t time);
    void setPageIndexLocked(const AbstractEventPtr& event);
    void setNewEventMessageLocked();
    void publishLocked();
    // The crash path's add: into the current batch when its locks can be had, else into crashEvents_.
    void addEventOnCrashPath(const AbstractEventPtr& event, std::uint64_t time);
    // One more batch for the archive, holding the events the crash path could not put anywhere else.
    EventMessagePtr crashBatch(const EventMessagePtr& current) const;

    std::string sessionId_;
    std::string userId_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> crashed_{false};
    std::atomic<bool> uploaded_{false};
    std::atomic<bool> didSendLowBattery_{false};
    std::atomic<bool> retired_{false};  // changed under mutex_, read anywhere

    mutable CrashSafeMutex mutex_;  // guards everything below
    std::string startTime_;
    std::optional<std::string> endTime_;
    std::uint64_t currentPageIndex_ = 0;
    bool didAddFirstNativePage_ = false;
    EventMessagePtr eventMessage_;
    std::vector<EventMessagePtr> eventMessages_;
    std::shared_ptr<VideoQueue> videoQueue_;

    AtomicSharedPointer<const ArchiveView> view_;
    AtomicSharedPointer<const std::vector<AbstractEventPtr>> crashEvents_;
};

using SessionPtr = std::shared_ptr<Session>;

}  // namespace tovik
