#pragma once
// Keeps the library's home folder (Documents/Tovik, every session folder and loose file in it) within
// the storage allowance of the configuration. Every 10 s, on a repeating timer of the main run loop,
// it measures the folder; at or over the allowance it either deletes the oldest entries (policy 0,
// configured "keep-new" or anything unknown) or stops all capture (policy 1, "keep-old").
//
// - A deletion pass runs on a global queue and deletes at most five entries, oldest modification
//   date first, until the folder is under the allowance; the folder of the session being recorded is
//   never chosen. With nothing it may delete, it stops all capture, as policy 1 does.
// - Stopping all capture goes through the main queue: the watchdog stops itself, raises its own
//   storage stop and asks the session manager to end capture (forceStopAllUBA). The storage stop is
//   the watchdog's flag, not the configuration's "forceStopUBA": `canStartUBA` needs both clear,
//   and checkUBAEnabled, once storage is free again, lifts only the storage stop, never a kill
//   switch the configuration document set.
// - Measuring never follows a symbolic link (a link counts its own size) and never throws: an item
//   that vanishes or cannot be read while the folder is walked adds nothing.
// - At most one deletion pass exists at a time (claimed before it is dispatched); starting the
//   watchdog again replaces (invalidates) the timer it holds.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

class ConfigurationModel;

namespace platform {
class Timer;
}

class StorageWatchDog {
public:
    // What the watchdog reads from the rest of the library. The default wiring reads the facade, the
    // configuration manager and the session manager; tests may replace any member (an empty member
    // keeps its default).
    struct Environment {
        std::function<bool()> facadeInitialized;
        std::function<std::shared_ptr<ConfigurationModel>()> currentConfiguration;
        std::function<std::optional<std::string>()> currentSessionId;
        // Ends all capture (on the main thread).
        std::function<void()> forceStopAllUBA;
    };

    static constexpr double kCheckInterval = 10.0;
    static constexpr float kDefaultAllowanceMegabytes = 100.0f;
    static constexpr int kMaxDeletionsPerPass = 5;
    enum Policy : unsigned { DeleteOldest = 0, StopCapture = 1 };

    // Runs startStorageWatchDog.
    StorageWatchDog();
    explicit StorageWatchDog(Environment environment);
    // Stops the timer and waits for a running deletion pass.
    ~StorageWatchDog();
    StorageWatchDog(const StorageWatchDog&) = delete;
    StorageWatchDog& operator=(const StorageWatchDog&) = delete;

    // When the facade is initialized: updateFromConfig, the 10 s timer on the main run loop (a timer
    // held before is invalidated), and a check at once.
    void startStorageWatchDog();
    void stopStorageWatchDog();
    // Policy and allowance from the configuration (an allowance of 0.1 MB or less gives 100 MB).
    void updateFromConfig();
    // True while no check timer is held.
    bool stopped() const;
    void timerIntervalAction();
    // Lifts the storage stop when the folder is under the allowance again.
    void checkUBAEnabled();
    void checkVideoSize();
    // The measured size is strictly below the allowance.
    bool canUseStorage();
    // Asynchronously on the main queue: stop the watchdog, raise the storage stop, forceStopAllUBA.
    void stopTovik();
    // One deletion pass, synchronously (nothing when a pass is already running).
    void deleteOldestFiles();
    void deleteItemAtUrl(const std::filesystem::path& url);
    // The entry to delete next: the earliest modification date among the readable entries that are
    // not the current session's folder; none with fewer than two entries.
    std::optional<std::filesystem::path> oldestItemUrl();
    // Megabytes in the home folder.
    double directorySize();
    // Bytes in a folder, recursively (a path that cannot be listed, or a link, gives 0).
    double sizeForDirectory(const std::filesystem::path& url);
    static std::filesystem::path homeDirectory();
    // Entry names of the home folder (sorted); none when it cannot be listed.
    std::optional<std::vector<std::string>> fileUrlsInTovikDirectory();

    unsigned storagePolicy() const { return storagePolicy_.load(); }
    void setStoragePolicy(unsigned policy) { storagePolicy_.store(policy); }
    float maxStorageAllowance() const { return maxStorageAllowance_.load(); }
    bool deleteInProcess() const { return deleteInProcess_.load(); }

    // The storage stop of this process (raised by a stop for storage, lifted by checkUBAEnabled).
    static bool captureStoppedForStorage();
    static void setCaptureStoppedForStorage(bool stopped);

    void setEnvironment(Environment environment);

private:
    Environment environment() const;
    // The pass itself; the caller holds the claim (deleteInProcess_).
    void runDeletionPass();
    void endPass();
    // To the main queue; nothing there once the watchdog is gone (both ends run on the main thread).
    static void postStop(StorageWatchDog* self, std::shared_ptr<std::atomic<bool>> alive);
    void stopOnMainThread();

    mutable std::mutex timerMutex_;
    std::shared_ptr<platform::Timer> watchDogTimer_;
    std::atomic<bool> deleteInProcess_{false};
    std::atomic<float> maxStorageAllowance_{kDefaultAllowanceMegabytes};
    std::atomic<unsigned> storagePolicy_{DeleteOldest};

    // Main-queue blocks check it before touching the watchdog (both run on the main thread).
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::mutex passMutex_;
    std::condition_variable passEnded_;

    mutable std::mutex environmentMutex_;
    Environment environment_;
};

}  // namespace tovik
