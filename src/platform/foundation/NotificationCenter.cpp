#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

#include "platform/dispatch/DispatchQueue.h"

namespace tovik::platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter();  // outlives every static that posts at exit
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, Observer observer,
                                                          const void* object, std::shared_ptr<DispatchQueue> queue) {
    if (!observer) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    Token token = next_++;
    entries_.push_back(Entry{token, name, object, std::move(queue), std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; }),
                   entries_.end());
}

void NotificationCenter::post(const std::string& name, const void* object, std::map<std::string, std::any> userInfo) {
    Notification notification;
    notification.name = name;
    notification.object = object;
    notification.userInfo = std::move(userInfo);
    post(notification);
}

void NotificationCenter::post(const Notification& notification) {
    // Observers run without the lock held, so they may add or remove observers and post themselves.
    std::vector<Entry> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& e : entries_) {
            if (!e.name.empty() && e.name != notification.name) continue;
            if (e.object != nullptr && e.object != notification.object) continue;
            targets.push_back(e);
        }
    }
    for (const auto& target : targets) {
        if (target.queue) {
            // Delivered later: an observer removed meanwhile is not called.
            std::weak_ptr<Observer> weak = target.observer;
            target.queue->async([weak, notification] {
                if (auto observer = weak.lock()) (*observer)(notification);
            });
            continue;
        }
        // An observer removed by one that ran before it in this post is skipped.
        bool stillRegistered = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stillRegistered = std::any_of(entries_.begin(), entries_.end(),
                                          [&](const Entry& e) { return e.token == target.token; });
        }
        if (stillRegistered) (*target.observer)(notification);
    }
}

}  // namespace tovik::platform
