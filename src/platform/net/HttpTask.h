#pragma once
// A running request. Keeping the handle is optional: the request runs to its end without it.
#include "TovikSDK/TovikExport.h"
#include <atomic>
#include <cstdint>

namespace tovik::platform {

class TOVIK_EXPORT HttpTask {
public:
    explicit HttpTask(std::uint64_t identifier) : identifier_(identifier) {}
    std::uint64_t taskIdentifier() const { return identifier_; }
    // Ends the request as soon as the network thread sees it; its completion is still called once,
    // with URLErrorCancelled (unless it had already finished).
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    bool isFinished() const { return finished_.load(); }

    // Used by the HTTP client.
    void markFinished() { finished_.store(true); }

private:
    std::uint64_t identifier_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace tovik::platform
