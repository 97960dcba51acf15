#pragma once
// The notification centre: named notifications posted synchronously to every observer, on the posting
// thread, in registration order (an observer given a queue gets the block there, asynchronously).
#include "TovikSDK/TovikExport.h"
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tovik::platform {

class DispatchQueue;

struct TOVIK_EXPORT Notification {
    std::string name;
    const void* object = nullptr;               // identity of the sender, compared by address
    std::map<std::string, std::any> userInfo;
};

class TOVIK_EXPORT NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    // `object` non-null: only notifications from that sender. `queue` non-null: delivered by async there.
    Token addObserver(const std::string& name, Observer observer, const void* object = nullptr,
                      std::shared_ptr<DispatchQueue> queue = nullptr);
    void removeObserver(Token token);
    void post(const Notification& notification);
    void post(const std::string& name, const void* object = nullptr,
              std::map<std::string, std::any> userInfo = {});

private:
    struct Entry {
        Token token;
        std::string name;
        const void* object;
        std::shared_ptr<DispatchQueue> queue;
        std::shared_ptr<Observer> observer;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    Token next_ = 1;
};

// Notification names posted by the application driver.
inline constexpr const char* UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* UIApplicationDidChangeStatusBarOrientationNotification = "UIApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char* NSProcessInfoPowerStateDidChangeNotification = "NSProcessInfoPowerStateDidChangeNotification";

}  // namespace tovik::platform
