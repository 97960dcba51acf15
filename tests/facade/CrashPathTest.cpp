// The crash path in process (the handlers themselves are tested in child processes, see
// tests/integration/CrashCaptureTest.cpp).
#include <gtest/gtest.h>

#include <csignal>

#include "TovikSDK/TovikCrashCapture.h"
#include "facade/CrashSignalHandlers.h"
#include "facade/FacadeTestSupport.h"

namespace tovik::facadetest {
namespace {

class CrashPathTest : public FacadeFixture {};

TEST_F(CrashPathTest, RecordsAppCrashWithWhatTheExceptionHasAndArchivesOnlyWhileInitialized) {
    TovikPrivate::CrashDescription bare;
    bare.name = "Bare";
    facade().handleCrash(bare);  // not initialized
    EXPECT_FALSE(std::filesystem::exists(archivePath()));

    initialize();
    SessionPtr session = sessions().currentSession();
    ASSERT_TRUE(session);
    facade().handleCrash(bare);
    EXPECT_TRUE(session->crashed());
    EXPECT_TRUE(session->finished());
    EXPECT_FALSE(sessions().currentSession());
    EXPECT_FALSE(facade().didCallStartSession());
    EXPECT_TRUE(std::filesystem::exists(archivePath()));
    const auto crashes = customEvents(events(session), "App Crash");
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_EQ(crashes[0]->value(), nlohmann::json::object()) << "no reason and no stack: no properties";
}

TEST_F(CrashPathTest, SignalExceptionCarriesTheSignalNumberAsAnIntegerNumber) {
    // Only the description is built; no signal is raised in the test process.
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS}) {
        const auto crash = CrashSignalHandlers::signalCrashDescription(signal);
        EXPECT_EQ(crash.name, UncaughtExceptionHandlerSignalExceptionName);
        EXPECT_EQ(crash.reason, "Signal " + std::to_string(signal) + " was raised.");
        EXPECT_TRUE(crash.callStackSymbols.empty());
        const auto& number = crash.userInfo.at(UncaughtExceptionHandlerSignalKey);
        // Checked apart from the value, because the JSON comparison below would also accept a
        // floating-point number such as 11.0 for 11.
        EXPECT_TRUE(number.is_number_integer()) << number;
        EXPECT_EQ(number, signal);
    }
}

}  // namespace
}  // namespace tovik::facadetest
