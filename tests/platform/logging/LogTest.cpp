/*
 * Checks the shared logger and its sinks: level filtering, the formatter hook of the OS-log sink,
 * adding and removing sinks, and the rolling file. A message goes through the logger's level check
 * and then to each sink; the OS-log sink passes it through the hook to the writer that the fixture
 * installs, which stores the line. Logger and OS-log sink are shared by all the tests, so TearDown
 * has to undo what a test changed.
 */
#include "platform/logging/Log.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include <spdlog/sinks/base_sink.h>

#include "platform/foundation/AppContainer.h"
#include "platform/foundation/FileManager.h"

namespace tovik::platform {
namespace {

// Collects the message texts it receives.
class CollectingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> messages() {
        // This is the mutex that base_sink holds while it calls sink_it_, so the list can be
        // copied while other threads are logging.
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // The payload is only a view that is valid during the call, so its text is copied. It is
        // the bare message, without level, time or logger name.
        messages_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> messages_;
};

// Installs a collecting writer on the OS-log sink and restores it afterwards.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures the fixture, so it must be taken out again before the fixture is
        // destroyed; TearDown does that.
        OSLogSink::shared()->setWriter([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        });
    }
    void TearDown() override {
        OSLogSink::shared()->setWriter(nullptr);
        OSLogSink::shared()->setFormatter(nullptr);
        Log::logger()->set_level(spdlog::level::warn);
    }
    std::vector<std::string> written() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

TEST_F(LogTest, WarningLevelByDefaultThroughTheFormatterHook) {
    auto logger = Log::logger();
    EXPECT_EQ(logger->name(), "TovikSDK");
    EXPECT_EQ(logger->level(), spdlog::level::warn);
    OSLogSink::shared()->setFormatter([](const std::string& m) { return "[TovikSDK] : " + m; });
    logger->error("e {}", 1);
    logger->warn("w");
    logger->info("i");
    logger->debug("d");
    logger->trace("v");
    // At level warn only the first two calls pass. The info, debug and trace messages are dropped
    // before they reach the hook.
    EXPECT_EQ(written(), (std::vector<std::string>{"[TovikSDK] : e 1", "[TovikSDK] : w"}));
    logger->set_level(spdlog::level::trace);
    logger->trace("verbose");
    EXPECT_EQ(written().back(), "[TovikSDK] : verbose");
}

TEST_F(LogTest, AHookThatLogsNeitherDeadlocksNorRecurses) {
    std::atomic<int> hookCalls{0};
    OSLogSink::shared()->setFormatter([&](const std::string& m) {
        ++hookCalls;
        // Expected to vanish: it reaches neither the writer nor the extra sink, and the hook is
        // not entered a second time.
        Log::logger()->error("from inside the hook");  // as a debug delegate that logs would
        OSLogSink::shared()->setFormatter(nullptr);     // and one that changes the hook
        return "formatted " + m;
    });
    auto extra = std::make_shared<CollectingSink>();
    Log::addSink(extra);
    Log::logger()->error("outer");
    Log::removeSink(extra);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(written(), std::vector<std::string>{"formatted outer"});
    // The hook's text is seen by the OS-log sink alone; other sinks receive the original message.
    EXPECT_EQ(extra->messages(), std::vector<std::string>{"outer"});
    Log::logger()->error("after");
    // The hook cleared itself during the first message, so this one arrives unformatted.
    EXPECT_EQ(written().back(), "after");
}

TEST_F(LogTest, SinksComeAndGoWhileOtherThreadsLog) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([&] {
            while (!stop) Log::logger()->error("busy");
        });
    }
    auto kept = std::make_shared<CollectingSink>();
    Log::addSink(kept);
    Log::addSink(kept);  // once only
    for (int i = 0; i < 200; ++i) {
        // Each of the 200 rounds changes the sink list while four threads are logging through it.
        auto passing = std::make_shared<CollectingSink>();
        Log::addSink(passing);
        Log::removeSink(passing);
    }
    while (kept->messages().size() < 1000) std::this_thread::yield();  // the writers really ran meanwhile
    stop = true;
    for (auto& t : writers) t.join();
    // One removal has to be enough although the sink was added twice; a second entry would show up
    // in the counts below.
    Log::removeSink(kept);
    auto before = kept->messages().size();
    Log::logger()->error("not seen");
    EXPECT_EQ(kept->messages().size(), before);
    auto sinks = Log::sinks();
    EXPECT_EQ(std::count(sinks.begin(), sinks.end(), kept), 0);
    EXPECT_EQ(sinks.size(), 1u);  // only the OS-log sink is left
}

TEST_F(LogTest, RollingFileLivesInTheCachesLogsFolder) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovik-log-test-XXXXXX").string();
    std::filesystem::path root = ::mkdtemp(pattern.data());
    AppContainer::setRoot(root);
    auto file = Log::makeRollingFileSink();
    ASSERT_TRUE(file);
    Log::addSink(file);
    Log::logger()->error("to the file");
    Log::logger()->flush();
    // The sink is detached and the last local reference dropped before the folder is read and
    // deleted.
    Log::removeSink(file);
    file.reset();

    auto folder = root / "Library" / "Caches" / "Logs";
    auto names = FileManager::defaultManager().contentsOfDirectory(folder);
    ASSERT_EQ(names.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(names[0].rfind("TovikSDK_", 0), 0u);
    auto bytes = FileManager::defaultManager().contentsAtPath(folder / names[0]);
    ASSERT_TRUE(bytes);
    std::string text(bytes->begin(), bytes->end());
    EXPECT_NE(text.find("to the file"), std::string::npos);
    EXPECT_NE(text.find("[TovikSDK]"), std::string::npos);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

}  // namespace
}  // namespace tovik::platform
