#pragma once
// Keys the library exports.

namespace tovik {

// The user-defaults entry of the persistent pause (a bool).
inline constexpr const char* kTovikPausedKey = "is_tovik_paused";
// The user-defaults entry of the last identity passed to identify.
inline constexpr const char* kIdentityKey = "tovik_identity";

}  // namespace tovik
