#pragma once
// Holds one completion waiting for the current session's metadata.
#include <functional>
#include <map>
#include <string>

namespace tovik {

class CurrentSessionMetadataCallback {
public:
    using Completion = std::function<void(const std::map<std::string, std::string>& metadata)>;
    explicit CurrentSessionMetadataCallback(Completion completion) : completion_(std::move(completion)) {}

    const Completion& currentSessionMetadataCompletionHandler() const { return completion_; }

private:
    Completion completion_;
};

}  // namespace tovik
