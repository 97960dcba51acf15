/*
 * Keeps the recordings directory within a storage allowance by measuring it at start and on a
 * repeating timer. When the allowance is used up, the policy decides: either a pass on a
 * background queue deletes the oldest items until there is room, or capture is stopped on the main
 * queue. A pass that finds nothing it may delete falls back to stopping capture. deleteInProcess_
 * admits one pass at a time, and the destructor waits on it, while blocks that may outlive the
 * object carry the shared alive_ flag instead.
 */
#include "recording/StorageWatchDog.h"

#include <exception>
#include <system_error>
#include <utility>

#include "core/Guarded.h"
#include "core/SDKConfigManager.h"
#include "core/Session.h"
#include "core/SessionManager.h"
#include "core/config/BaseConfigurationModel.h"
#include "core/config/ConfigurationModel.h"
#include "core/support/LibraryLogger.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/FileManager.h"
#include "TovikSDK/Tovik.h"
#include "TovikSDK/TovikConstants.h"

namespace tovik {

namespace {

// Shared by the whole process rather than kept per watchdog, so a stop stays in force after the
// watchdog that caused it is gone.
std::atomic<bool> gStoppedForStorage{false};

// Each hook looks up its shared object when called, so a session or configuration that changes
// later is seen without setting the environment again.
StorageWatchDog::Environment defaultEnvironment() {
    StorageWatchDog::Environment env;
    env.facadeInitialized = [] { return Tovik::mainInstance().initialized(); };
    env.currentConfiguration = [] { return SDKConfigManager::sharedInstance().currentConfiguration(); };
    env.currentSessionId = []() -> std::optional<std::string> {
        if (auto session = SessionManager::sharedManager().currentSession()) return session->sessionId();
        return std::nullopt;
    };
    env.forceStopAllUBA = [] { SessionManager::sharedManager().forceStopAllUBA(); };
    return env;
}

// An empty std::function tests false, so a caller can supply just some of the hooks and get the
// defaults for the others.
template <class F>
void fillIfEmpty(F& member, const F& fallback) {
    if (!member) member = fallback;
}

}  // namespace

bool StorageWatchDog::captureStoppedForStorage() { return gStoppedForStorage.load(); }
void StorageWatchDog::setCaptureStoppedForStorage(bool stopped) { gStoppedForStorage.store(stopped); }

StorageWatchDog::StorageWatchDog() : StorageWatchDog(Environment{}) {}

StorageWatchDog::StorageWatchDog(Environment environment) {
    // Must come first: starting the timer already calls the environment's hooks.
    setEnvironment(std::move(environment));
    startStorageWatchDog();
}

StorageWatchDog::~StorageWatchDog() {
    // Clearing the flag first turns stop blocks still queued on the main queue into no-ops. The
    // timer goes next, so that it starts no more passes, and then a claimed pass is waited for,
    // even one still queued, because it uses this object through a bare pointer. Destroying the
    // watchdog from inside a pass would therefore wait forever.
    alive_->store(false);
    stopStorageWatchDog();
    std::unique_lock lock(passMutex_);
    passEnded_.wait(lock, [this] { return !deleteInProcess_.load(); });
}

void StorageWatchDog::setEnvironment(Environment environment) {
    const Environment fallback = defaultEnvironment();
    fillIfEmpty(environment.facadeInitialized, fallback.facadeInitialized);
    fillIfEmpty(environment.currentConfiguration, fallback.currentConfiguration);
    fillIfEmpty(environment.currentSessionId, fallback.currentSessionId);
    fillIfEmpty(environment.forceStopAllUBA, fallback.forceStopAllUBA);
    std::lock_guard lock(environmentMutex_);
    environment_ = std::move(environment);
}

// Returns a copy, so the hooks run with no lock held and may themselves replace the environment.
StorageWatchDog::Environment StorageWatchDog::environment() const {
    std::lock_guard lock(environmentMutex_);
    return environment_;
}

// ---- the timer ---------------------------------------------------------------------------------------

void StorageWatchDog::startStorageWatchDog() {
    guarded("startStorageWatchDog", [&] {
        // Before the facade is initialized no timer is made, and stopped() keeps answering true.
        if (!environment().facadeInitialized()) return;
        updateFromConfig();
        // The timer's callback holds a bare pointer to this object, so the timer has to be
        // invalidated before the object goes away; the destructor does that.
        auto timer = platform::Timer::scheduledTimer(kCheckInterval, true,
                                                     [this](platform::Timer&) { timerIntervalAction(); });
        std::shared_ptr<platform::Timer> previous;
        {
            std::lock_guard lock(timerMutex_);
            previous = std::exchange(watchDogTimer_, std::move(timer));
        }
        // A second start must not leave the first timer firing on its own.
        if (previous) previous->invalidate();
        // Checks at once, so a directory that is already too large does not wait a full interval.
        checkVideoSize();
    });
}

void StorageWatchDog::stopStorageWatchDog() {
    // The timer is taken out under the lock but invalidated outside it. A second call finds null
    // and does nothing, and a later start can set a new timer.
    std::shared_ptr<platform::Timer> timer;
    {
        std::lock_guard lock(timerMutex_);
        timer = std::move(watchDogTimer_);
        watchDogTimer_.reset();
    }
    if (timer) timer->invalidate();
}

bool StorageWatchDog::stopped() const {
    std::lock_guard lock(timerMutex_);
    return watchDogTimer_ == nullptr;
}

void StorageWatchDog::timerIntervalAction() { checkVideoSize(); }

// ---- configuration -----------------------------------------------------------------------------------

void StorageWatchDog::updateFromConfig() {
    guarded("updateFromConfig", [&] {
        const auto configuration = environment().currentConfiguration();
        const auto& base = configuration ? configuration->baseConfig : nullptr;
        // Only the exact text "keep-old" selects stopping; a missing configuration, a missing
        // policy or any other text means deleting the oldest.
        unsigned policy = DeleteOldest;
        if (base && base->storagePolicy == std::optional<std::string>("keep-old")) policy = StopCapture;
        float allowance = base ? base->maxStorageAllowance : 0.0f;
        // Written as a negated comparison so that NaN also gets the default. An allowance of 0 or
        // 0.05 is replaced, while 0.5 is kept.
        if (!(static_cast<double>(allowance) > 0.1)) allowance = kDefaultAllowanceMegabytes;
        storagePolicy_.store(policy);
        maxStorageAllowance_.store(allowance);
    });
}

// ---- the check ---------------------------------------------------------------------------------------

void StorageWatchDog::checkVideoSize() {
    guarded("checkVideoSize", [&] {
        // Spares the walk through the directory while a pass is running. It is only a shortcut:
        // two threads can both get past it, and the exchange below lets just one of them claim the
        // pass.
        if (deleteInProcess_.load()) return;
        if (canUseStorage()) return;
        const unsigned policy = storagePolicy_.load();
        if (policy == DeleteOldest) {
            // Claimed before it is dispatched: a tick that comes while it waits for the queue starts
            // no second pass.
            bool expected = false;
            if (!deleteInProcess_.compare_exchange_strong(expected, true)) return;
            platform::DispatchQueue::global(platform::QualityOfService::Default)->async([this] { runDeletionPass(); });
        } else if (policy == StopCapture) {
            // Unlike a deletion pass, this block is not waited for by the destructor, so it
            // carries the alive flag and hands the pointer on without using it.
            platform::DispatchQueue::global(platform::QualityOfService::Default)->async(
                [this, alive = alive_] { postStop(this, alive); });
        }
    });
}

// The comparison is strict: with an allowance of 100, a directory of 99.9 MB may grow and one of
// exactly 100 MB counts as full. Each call walks the whole directory.
bool StorageWatchDog::canUseStorage() {
    return static_cast<double>(maxStorageAllowance_.load()) > directorySize();
}

// Only lifts an earlier stop once there is room again; it neither sets the flag when storage is
// full nor restarts the timer.
void StorageWatchDog::checkUBAEnabled() {
    guarded("checkUBAEnabled", [&] {
        if (canUseStorage()) setCaptureStoppedForStorage(false);
    });
}

void StorageWatchDog::stopTovik() { postStop(this, alive_); }

// Static, so that it can be called with a pointer whose object may be gone: the pointer is used
// only after the flag, read on the main queue, says the object is still there.
void StorageWatchDog::postStop(StorageWatchDog* self, std::shared_ptr<std::atomic<bool>> alive) {
    platform::DispatchQueue::main()->async([self, alive = std::move(alive)] {
        if (alive->load()) self->stopOnMainThread();
    });
}

void StorageWatchDog::stopOnMainThread() {
    guarded("stopTovik", [&] {
        // The timer ends even when capture was already stopped, hence its place before the early
        // return.
        stopStorageWatchDog();
        // A stop already in force (a pass and a tick both over the allowance) ends capture once.
        if (gStoppedForStorage.exchange(true)) return;
        libraryLogger()->warn("Storage allowance of {} MB reached; capture stopped", maxStorageAllowance_.load());
        environment().forceStopAllUBA();
    });
}

// ---- deleting ----------------------------------------------------------------------------------------

void StorageWatchDog::deleteOldestFiles() {
    // Runs the pass on the calling thread, or returns at once if another is under way. The size is
    // not checked first, so a direct call removes an item even when there is room.
    bool expected = false;
    if (!deleteInProcess_.compare_exchange_strong(expected, true)) return;
    runDeletionPass();
}

void StorageWatchDog::runDeletionPass() {
    guarded("deleteOldestFiles", [&] {
        int deleted = 0;
        // Deletes first and measures afterwards. With an allowance of 100 MB and 110 MB stored,
        // removing an oldest folder of 30 MB leaves 80 MB and ends the pass after one item.
        while (true) {
            std::optional<std::filesystem::path> oldest = oldestItemUrl();
            // Nothing may be deleted, for example because only the session being recorded is left,
            // so capture stops even under the deleting policy.
            if (!oldest) {
                stopTovik();
                break;
            }
            deleteItemAtUrl(*oldest);
            // Counts attempts, not successes. An item that cannot be removed would be picked as
            // the oldest again and again, and this limit is what ends the loop then.
            if (++deleted >= kMaxDeletionsPerPass) break;
            if (canUseStorage()) break;
        }
    });
    // Has to run however the loop ended: with the claim left set, no later pass could start and
    // the destructor would never return.
    endPass();
}

void StorageWatchDog::endPass() {
    {
        // The flag changes under the mutex the destructor waits with, so the change cannot slip in
        // between its test of the flag and its going to sleep.
        std::lock_guard lock(passMutex_);
        deleteInProcess_.store(false);
    }
    passEnded_.notify_all();
}

void StorageWatchDog::deleteItemAtUrl(const std::filesystem::path& url) {
    auto& files = platform::FileManager::defaultManager();
    // Described, not followed: a link is removed itself, never what it points to.
    if (!files.attributesOfItem(url)) return;
    if (!files.removeItem(url)) {
        libraryLogger()->error("failed to delete video file {}", url.string());
        libraryLogger()->error("Could not delete recording: {}", "the item could not be removed");
    }
}

std::optional<std::filesystem::path> StorageWatchDog::oldestItemUrl() {
    std::optional<std::filesystem::path> oldest;
    guarded("oldestItemUrl", [&] {
        const auto names = fileUrlsInTovikDirectory();
        // A lone item is never offered for deletion, whether or not it belongs to the current
        // session.
        if (!names || names->size() < 2) return;
        const auto current = environment().currentSessionId();
        const std::filesystem::path home = homeDirectory();
        auto& files = platform::FileManager::defaultManager();
        double oldestDate = 0;
        for (const auto& name : *names) {
            // The folder being recorded into is kept: deleting it would cut the running segment.
            if (current && name == *current) continue;
            const auto url = home / name;
            const auto attributes = files.attributesOfItem(url);
            if (!attributes) continue;
            // The first candidate is taken whatever its date, so the initial 0 is never compared.
            // On equal dates the one listed first stays: of 300, 100 and 100, the second is
            // chosen.
            if (!oldest || attributes->modificationDateMs < oldestDate) {
                oldest = url;
                oldestDate = attributes->modificationDateMs;
            }
        }
    });
    return oldest;
}

// ---- measuring ---------------------------------------------------------------------------------------

std::filesystem::path StorageWatchDog::homeDirectory() {
    return platform::AppContainer::documents() / kTovikDirectoryName;
}

std::optional<std::vector<std::string>> StorageWatchDog::fileUrlsInTovikDirectory() {
    const std::filesystem::path home = homeDirectory();
    std::error_code ec;
    // symlink_status does not follow links, so a link in place of the directory counts as no
    // directory. Callers can tell that case, nullopt, from an empty list.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(home, ec))) return std::nullopt;
    return platform::FileManager::defaultManager().contentsOfDirectory(home);
}

// Gives megabytes of 1024 x 1024 bytes, so 52428800 bytes come out as 50. A missing directory
// measures 0.
double StorageWatchDog::directorySize() {
    double bytes = 0;
    guarded("directorySize", [&] {
        const auto names = fileUrlsInTovikDirectory();
        if (!names) return;
        const std::filesystem::path home = homeDirectory();
        auto& files = platform::FileManager::defaultManager();
        for (const auto& name : *names) {
            const auto url = home / name;
            // Yields 0 for a plain file, whose size is then added by the next line; for a folder
            // the two lines add its contents and its own entry.
            bytes += sizeForDirectory(url);
            if (const auto attributes = files.attributesOfItem(url)) bytes += static_cast<double>(attributes->size);
        }
    });
    return bytes / 1024.0 / 1024.0;
}

// Leaves out the folder's own entry, which the caller adds. A folder holding a 1000-byte file and
// a subfolder of entry size 96 with a 500-byte file gives 1000 + 500 + 96 = 1596.
double StorageWatchDog::sizeForDirectory(const std::filesystem::path& url) {
    double bytes = 0;
    guarded("sizeForDirectory", [&] {
        auto& files = platform::FileManager::defaultManager();
        const auto self = files.attributesOfItem(url);
        // Only a real folder is walked: a link to one is never followed.
        if (!self || !self->isDirectory || self->isSymlink) return;
        for (const auto& name : files.contentsOfDirectory(url)) {
            const auto item = url / name;
            const auto attributes = files.attributesOfItem(item);
            if (!attributes) continue;  // vanished while the folder was walked
            if (attributes->isDirectory) bytes += sizeForDirectory(item);
            bytes += static_cast<double>(attributes->size);
        }
    });
    return bytes;
}

}  // namespace tovik
