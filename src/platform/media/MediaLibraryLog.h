#pragma once
// FFmpeg prints encoder statistics at info level for every file; the platform keeps only its errors.
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace tovik::platform {

inline void quietMediaLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

}  // namespace tovik::platform
