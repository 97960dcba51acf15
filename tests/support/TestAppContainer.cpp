// Every test process that chooses no app container gets one of its own, made under the temporary
// folder (the suite points TMPDIR into the build tree): test processes run side by side, and none
// may share another's container or touch the user's own data directory, where the library keeps an
// app's container by default. A process started with TOVIK_TEST_DEFAULT_APP_CONTAINER keeps the
// library's default (tests of that default, which point XDG_DATA_HOME somewhere of their own).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "platform/foundation/AppContainer.h"

namespace {

struct TestAppContainer {
    TestAppContainer() {
        if (const char* chosen = std::getenv("TOVIK_APP_CONTAINER"); chosen && *chosen) return;
        if (const char* keep = std::getenv("TOVIK_TEST_DEFAULT_APP_CONTAINER"); keep && *keep) return;
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / "tovik-app-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) pattern = (base / ("tovik-app-" + std::to_string(::getpid()))).string();
        tovik::platform::AppContainer::setRoot(pattern);
    }
};

// Before every other initializer of the test program: the child roles that some test files start
// from their own initializers (this binary started again) must find the container chosen already.
[[maybe_unused]] __attribute__((init_priority(101))) TestAppContainer kTestAppContainer;

}  // namespace
