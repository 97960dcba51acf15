#pragma once
// The library's rule at an operation's boundary: an exception thrown by a step ends that step, and
// what was done before stays done. Given the operation's name, the end is logged at debug level;
// without one it is silent.
#include <exception>
#include <utility>

#include "platform/foundation/Exception.h"
#include "platform/logging/Log.h"

namespace tovik {

template <class Step>
void guarded(const char* operation, Step&& step) {
    try {
        std::forward<Step>(step)();
    } catch (const platform::Exception& exception) {
        if (operation) {
            platform::Log::logger()->debug("{} ended by {}: {}", operation, exception.name(), exception.reason());
        }
    } catch (const std::exception& exception) {
        if (operation) platform::Log::logger()->debug("{} ended: {}", operation, exception.what());
    } catch (...) {
        if (operation) platform::Log::logger()->debug("{} ended", operation);
    }
}

template <class Step>
void guarded(Step&& step) {
    guarded(nullptr, std::forward<Step>(step));
}

}  // namespace tovik
