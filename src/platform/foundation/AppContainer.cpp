#include "platform/foundation/AppContainer.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <memory>
#include <string>
#include <vector>
#include <system_error>
#include <unistd.h>

namespace tovik::platform {

namespace fs = std::filesystem;

namespace {

std::mutex& rootMutex() {
    static std::mutex m;
    return m;
}
fs::path& rootStorage() {
    static fs::path p;
    return p;
}
std::atomic<std::uint64_t> gGeneration{1};
// The root as last set, read without the lock (the crash path builds the archive's path from it, and
// may meet the lock held by the crashed thread). Each root set stays allocated: a reader may still be
// copying an earlier one, and an app sets it once (a test run a few hundred times).
std::atomic<const fs::path*> gPublishedRoot{nullptr};

void publishRootLocked() {
    static auto* kept = new std::vector<std::unique_ptr<const fs::path>>();
    kept->push_back(std::make_unique<const fs::path>(rootStorage()));
    gPublishedRoot.store(kept->back().get());
}

fs::path makeDefaultRoot() {
    if (const char* env = std::getenv("TOVIK_APP_CONTAINER"); env && *env) return fs::path(env);
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "tovik-app-XXXXXX").string();
    if (::mkdtemp(pattern.data())) return fs::path(pattern);
    // No unique folder could be made: fall back to a per-process name.
    return base / ("tovik-app-" + std::to_string(::getpid()));
}

fs::path ensured(fs::path p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    return p;
}

}  // namespace

void AppContainer::setRoot(const fs::path& root) {
    {
        std::lock_guard<std::mutex> lock(rootMutex());
        rootStorage() = root;
        publishRootLocked();
    }
    ensured(root);
    gGeneration.fetch_add(1);
}

fs::path AppContainer::root() {
    if (const fs::path* published = gPublishedRoot.load()) return ensured(*published);
    fs::path p;
    {
        std::lock_guard<std::mutex> lock(rootMutex());
        if (rootStorage().empty()) rootStorage() = makeDefaultRoot();
        if (!gPublishedRoot.load()) publishRootLocked();
        p = rootStorage();
    }
    return ensured(std::move(p));
}

std::mutex& AppContainer::rootMutexForTesting() { return rootMutex(); }

fs::path AppContainer::documents() { return ensured(root() / "Documents"); }
fs::path AppContainer::library() { return ensured(root() / "Library"); }
fs::path AppContainer::preferences() { return ensured(root() / "Library" / "Preferences"); }
fs::path AppContainer::caches() { return ensured(root() / "Library" / "Caches"); }
fs::path AppContainer::tmp() { return ensured(root() / "tmp"); }

std::uint64_t AppContainer::generation() { return gGeneration.load(); }

}  // namespace tovik::platform
