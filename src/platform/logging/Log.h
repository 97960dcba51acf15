#pragma once
// The logger of the whole library: spdlog logger "TovikSDK", level warning by default (only errors
// and warnings are written unless a host or test lowers it). Levels: error, warn, info, debug, and
// trace for verbose. Library code writes
//     platform::Log::logger()->warn("upload failed with status {}", status);
//
// Destinations are added and removed at any time from any thread (addSink/removeSink). The OS-log
// stand-in (OSLogSink::shared(), stderr) is there from the start; the library adds the rolling file
// (makeRollingFileSink) at initialization. A sink that logs from inside its own log() does not deadlock:
// no lock is held while sinks run, and a message logged on a thread that is already inside the
// logger's sinks is dropped (a thread_local flag), so a destination cannot recurse into itself.
#include "TovikSDK/TovikExport.h"
#include <filesystem>
#include <memory>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include "platform/logging/OSLogSink.h"

namespace tovik::platform {

class TOVIK_EXPORT Log {
public:
    static std::shared_ptr<spdlog::logger> logger();

    // Adding a sink that is already there does nothing.
    static void addSink(const spdlog::sink_ptr& sink);
    static void removeSink(const spdlog::sink_ptr& sink);
    static std::vector<spdlog::sink_ptr> sinks();

    // One file a day ("TovikSDK_<yyyy-mm-dd>.log"), 7 kept, in the container's Library/Caches/Logs, in
    // spdlog's default line format. Null when the file cannot be opened.
    static spdlog::sink_ptr makeRollingFileSink();
    static std::filesystem::path logsFolder();
};

}  // namespace tovik::platform
