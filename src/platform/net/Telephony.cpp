/*
 * Holds one process-wide optional string and copies it in and out under one mutex. Both are
 * function-local statics, built on first use, so static initialisation order does not matter.
 */
#include "platform/net/Telephony.h"

#include <mutex>

namespace tovik::platform {

namespace {
std::mutex& radioMutex() {
    static std::mutex m;
    return m;
}
std::optional<std::string>& radio() {
    static std::optional<std::string> value;
    return value;
}
}  // namespace

std::optional<std::string> Telephony::currentRadioAccessTechnology() const {
    std::lock_guard lock(radioMutex());
    return radio();
}

void Telephony::setCurrentRadioAccessTechnology(std::optional<std::string> technology) {
    std::lock_guard lock(radioMutex());
    radio() = std::move(technology);
}

}  // namespace tovik::platform
