// The OS-log destination writes the library's lines as "[TovikSDK] : <message>" once the facade
// exists; the rolling file destination is added at the same time.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "TovikSDK/Tovik.h"
#include "facade/LogFormatter.h"
#include "platform/logging/Log.h"

namespace tovik {
namespace {

TEST(LogFormatter, FormatsTheOsLogLines) {
    EXPECT_EQ(LogFormatter(nullptr).formatLogMessage("Invalid Token"), "[TovikSDK] : Invalid Token");

    Tovik::mainInstance();
    std::mutex mutex;
    std::vector<std::string> lines;
    platform::OSLogSink::shared()->setWriter([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    });
    platform::Log::logger()->warn("Tovik is enabled for {} percent of your users", 20);
    platform::OSLogSink::shared()->setWriter(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[TovikSDK] : Tovik is enabled for 20 percent of your users", 0), 0u) << lines[0];
    EXPECT_EQ(platform::Log::sinks().size(), 2u) << "the OS-log destination and the rolling file";
}

}  // namespace
}  // namespace tovik
