#include "platform/logging/Log.h"

#include <algorithm>
#include <mutex>

#include <spdlog/sinks/daily_file_sink.h>

#include "platform/foundation/AppContainer.h"

namespace tovik::platform {

namespace {

thread_local bool tInLogSinks = false;

// The logger's single sink: hands each message to the current destinations. The list is replaced as a
// whole (copy on write), so a message is written to a snapshot without any lock held.
class FanOutSink final : public spdlog::sinks::sink {
public:
    void add(const spdlog::sink_ptr& sink) {
        if (!sink) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::find(sinks_->begin(), sinks_->end(), sink) != sinks_->end()) return;
        auto next = std::make_shared<std::vector<spdlog::sink_ptr>>(*sinks_);
        next->push_back(sink);
        sinks_ = std::move(next);
    }
    void remove(const spdlog::sink_ptr& sink) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto next = std::make_shared<std::vector<spdlog::sink_ptr>>(*sinks_);
        next->erase(std::remove(next->begin(), next->end(), sink), next->end());
        sinks_ = std::move(next);
    }
    std::vector<spdlog::sink_ptr> list() {
        std::lock_guard<std::mutex> lock(mutex_);
        return *sinks_;
    }

    void log(const spdlog::details::log_msg& msg) override {
        if (tInLogSinks) return;  // logged by a destination while it was writing: dropped
        tInLogSinks = true;
        struct Reset {
            ~Reset() { tInLogSinks = false; }
        } reset;
        auto current = snapshot();  // held for the whole loop: the list may be replaced meanwhile
        for (const auto& sink : *current) {
            if (!sink->should_log(msg.level)) continue;
            try {
                sink->log(msg);
            } catch (...) {
                // One failing destination must not cost the others their line.
            }
        }
    }
    void flush() override {
        auto current = snapshot();
        for (const auto& sink : *current) {
            try {
                sink->flush();
            } catch (...) {
            }
        }
    }
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    std::shared_ptr<const std::vector<spdlog::sink_ptr>> snapshot() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sinks_;
    }

    std::mutex mutex_;
    std::shared_ptr<const std::vector<spdlog::sink_ptr>> sinks_ = std::make_shared<std::vector<spdlog::sink_ptr>>();
};

struct State {
    std::shared_ptr<FanOutSink> fanOut = std::make_shared<FanOutSink>();
    std::shared_ptr<spdlog::logger> logger;
    State() {
        fanOut->add(OSLogSink::shared());
        logger = std::make_shared<spdlog::logger>("TovikSDK", fanOut);
        logger->set_level(spdlog::level::warn);
        logger->flush_on(spdlog::level::warn);
    }
};

State& state() {
    // Never destroyed: code running at exit may still log.
    static State* s = new State();
    return *s;
}

}  // namespace

std::shared_ptr<spdlog::logger> Log::logger() { return state().logger; }

void Log::addSink(const spdlog::sink_ptr& sink) { state().fanOut->add(sink); }
void Log::removeSink(const spdlog::sink_ptr& sink) { state().fanOut->remove(sink); }
std::vector<spdlog::sink_ptr> Log::sinks() { return state().fanOut->list(); }

std::filesystem::path Log::logsFolder() {
    auto folder = AppContainer::caches() / "Logs";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

spdlog::sink_ptr Log::makeRollingFileSink() {
    try {
        return std::make_shared<spdlog::sinks::daily_file_sink_mt>((logsFolder() / "TovikSDK.log").string(), 0, 0,
                                                                   false, static_cast<std::uint16_t>(7));
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace tovik::platform
