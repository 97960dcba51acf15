#pragma once
// Holds one completion waiting for the current session's replay address.
#include <functional>
#include <string>

namespace tovik {

class CurrentSessionReplayUrlCallback {
public:
    using Completion = std::function<void(const std::string& url)>;
    explicit CurrentSessionReplayUrlCallback(Completion completion) : completion_(std::move(completion)) {}

    const Completion& currentSessionReplayCompletionHandler() const { return completion_; }

private:
    Completion completion_;
};

}  // namespace tovik
