#pragma once
// The library's logger for the session and event code.
#if __has_include("platform/logging/Log.h")
#include "platform/logging/Log.h"
namespace tovik {
inline std::shared_ptr<spdlog::logger> libraryLogger() { return platform::Log::logger(); }
}  // namespace tovik
#else
#include <spdlog/spdlog.h>
namespace tovik {
inline std::shared_ptr<spdlog::logger> libraryLogger() { return spdlog::default_logger(); }
}  // namespace tovik
#endif
