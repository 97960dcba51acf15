// The crash path in process (the handlers themselves are tested in child processes, see
// tests/integration/CrashCaptureTest.cpp).
#include <gtest/gtest.h>

#include "facade/FacadeTestSupport.h"

namespace tovik::facadetest {
namespace {

class CrashPathTest : public FacadeFixture {};

TEST_F(CrashPathTest, RecordsAppCrashWithWhatTheExceptionHasAndArchivesOnlyWhileInitialized) {
    Tovik::CrashDescription bare;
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

}  // namespace
}  // namespace tovik::facadetest
