#pragma once
#include <cstdint>

namespace tovik {

// The code every event writes into its JSON as "et".
enum class EventType : std::int64_t {
    Unknown = -1,
    PageSize = 3,
    ScrollOffset = 4,
    NativePageView = 18,
    Resize = 25,
    Custom = 30,
    Tap = 32,
    Press = 33,
    Swipe = 34,
    Pinch = 35,
    UserProperty = 51,
    SessionProperty = 52,
    Identity = 53,
    SessionStart = 54,
    SessionEnd = 55,
    ViewStart = 56,
    ViewEnd = 57,
    DeviceInformation = 58,
    DeviceOrientation = 60,
    Shake = 62,
    SessionInternalProperty = 65,
};

}  // namespace tovik
