#pragma once
// Keys and codes the library exports.

namespace tovik {

// The user-defaults entry of the persistent pause (a bool).
inline constexpr const char* kTovikPausedKey = "is_tovik_paused";
// The user-defaults entry of the last identity passed to identify.
inline constexpr const char* kIdentityKey = "tovik_identity";
// The library's home folder under the app's Documents folder: one folder per session holding its
// video files.
inline constexpr const char* kTovikDirectoryName = "Tovik";

// Request headers of the configuration, user-filter and video-upload requests: the access token and
// the site identifier.
inline constexpr const char* HEADER_X_AUTHORIZED_TOKEN = "x-authorized-token";
inline constexpr const char* HEADER_X_AUTHORIZED_IDENTITY = "x-authorized-identity";

// Services that Tovik::pauseService can pause. Other numbers are stored and answered; nothing acts
// on them.
struct PauseService {
    enum : unsigned {
        AllDataAndVideo = 0,
        SessionReplayVideo = 1,
        None = 999,
    };
};

// How widely a service pause applies. Only AllSessions is acted on; None is the answer for a service
// that is not paused.
struct PauseScope {
    enum : unsigned {
        AllSessions = 0,
        None = 999,
    };
};

}  // namespace tovik
