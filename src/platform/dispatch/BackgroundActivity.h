#pragma once
#include "TovikSDK/TovikExport.h"
// Work in flight on a thread that is not a dispatch queue (an HTTP transfer on its own thread, a
// socket read). While such a token exists, the main run loop's simulated-time pumps (runFor and
// runUntil under a ManualClock) wait for it, as they wait for queue blocks, before moving the
// clock on: a response is not overtaken by simulated time. Create it when the work starts; destroy
// it only after the work's completion has been queued (e.g. DispatchQueue::async returned).
namespace tovik::platform {

class TOVIK_EXPORT BackgroundActivity {
public:
    BackgroundActivity();
    ~BackgroundActivity();
    BackgroundActivity(BackgroundActivity&& other) noexcept;
    BackgroundActivity& operator=(BackgroundActivity&& other) noexcept;
    BackgroundActivity(const BackgroundActivity&) = delete;
    BackgroundActivity& operator=(const BackgroundActivity&) = delete;

    // Ends the activity early (the destructor then does nothing).
    void end();

private:
    bool active_;
};

}  // namespace tovik::platform
