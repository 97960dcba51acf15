#pragma once
// The stand-in of the system log: an spdlog sink that writes one line per message to stderr.
//
// The line is made by a formatter hook from the message text alone (the library's LogFormatter sets
// one that gives "[TovikSDK] : <message>" and forwards the line to the debug delegate); without a
// hook the message is written as it is.
//
// Re-entrancy: a hook (or a writer) that itself logs must not deadlock or recurse. No lock is held
// while the hook runs, and a message logged on the same thread while this sink is handling one is
// dropped by this sink (a thread_local flag), so a hook that logs cannot feed itself forever.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/sinks/sink.h>

namespace tovik::platform {

class TOVIK_EXPORT OSLogSink final : public spdlog::sinks::sink {
public:
    using Formatter = std::function<std::string(const std::string& message)>;
    using Writer = std::function<void(const std::string& line)>;

    static std::shared_ptr<OSLogSink> shared();

    // Null: the message as it is.
    void setFormatter(Formatter formatter);
    // Where finished lines go (tests capture them); null: stderr, one line each.
    void setWriter(Writer writer);

    void log(const spdlog::details::log_msg& msg) override;
    void flush() override;
    // The formatter hook is this sink's only format: patterns and spdlog formatters are ignored.
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    std::mutex mutex_;       // guards the hooks (never held while one runs)
    std::mutex writeMutex_;  // keeps stderr lines whole
    std::shared_ptr<const Formatter> formatter_;
    std::shared_ptr<const Writer> writer_;
};

}  // namespace tovik::platform
