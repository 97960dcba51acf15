/*
 * Registers a sink with the library's logger for the lifetime of one object and stores each
 * message that reaches it, so a test creates the capture first, runs the code and then asks what
 * was logged. The queries build on one another and work on a copy of the stored lines, taken under
 * the mutex that the sink also holds while it appends.
 */
#pragma once
// Collects what the library logs while it lives (a sink added to the library's logger).
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "platform/logging/Log.h"

namespace tovik::testsupport {

class LogCapture {
public:
    struct Line {
        spdlog::level::level_enum level;
        std::string text;
    };

    LogCapture() : sink_(std::make_shared<Sink>()) {
        platform::Log::addSink(sink_);
    }
    ~LogCapture() { platform::Log::removeSink(sink_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const {
        std::lock_guard<std::mutex> lock(sink_->linesMutex);
        return sink_->lines;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& l : lines()) out.push_back(l.text);
        return out;
    }
    // Lines that contain `part`.
    std::vector<Line> linesContaining(const std::string& part) const {
        std::vector<Line> out;
        for (const auto& l : lines()) {
            if (l.text.find(part) != std::string::npos) out.push_back(l);
        }
        return out;
    }
    std::size_t count(const std::string& part) const { return linesContaining(part).size(); }
    bool anyContains(const std::string& part) const { return count(part) > 0; }
    void clear() {
        std::lock_guard<std::mutex> lock(sink_->linesMutex);
        sink_->lines.clear();
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        // The base class holds its own mutex around sink_it_, but lines() and clear() don't take
        // that one, so the vector needs a lock both sides share.
        std::mutex linesMutex;
        std::vector<Line> lines;
        void sink_it_(const spdlog::details::log_msg& msg) override {
            std::lock_guard<std::mutex> lock(linesMutex);
            // The payload is only a view into the logger's buffer, so the text is copied; it is
            // the bare message, without the pattern's time or level.
            lines.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
        }
        void flush_() override {}
    };
    std::shared_ptr<Sink> sink_;
};

}  // namespace tovik::testsupport
