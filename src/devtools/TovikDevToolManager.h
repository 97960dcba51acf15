#pragma once
// The developer menu, opened by the two-finger long press on the key window. Until the menu lands it
// presents nothing: it only counts the requests, so that the gesture's road can be checked.
#include <atomic>

namespace tovik {

class TovikDevToolManager {
public:
    static TovikDevToolManager& sharedManager();

    // Opens the developer menu over the top view controller (main thread).
    void showTovikToolAlert();
    // The menu is on screen (the frame recorder paints no masks meanwhile). Never, until the menu lands.
    bool isShowing() const { return false; }
    // How often the menu was asked for in this process.
    unsigned alertRequests() const { return alertRequests_.load(); }

    TovikDevToolManager(const TovikDevToolManager&) = delete;
    TovikDevToolManager& operator=(const TovikDevToolManager&) = delete;

private:
    TovikDevToolManager() = default;
    std::atomic<unsigned> alertRequests_{0};
};

}  // namespace tovik
