#include "platform/foundation/AppContainer.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <system_error>
#include <pwd.h>
#include <unistd.h>

#include "platform/foundation/Bundle.h"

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

constexpr const char* kDefaultBundleIdentifier = "com.tovik.hostapp";

// The main bundle's identifier as one folder name: nothing that leads elsewhere.
std::string containerFolderName() {
    std::string name = kDefaultBundleIdentifier;
    try {
        if (auto identifier = Bundle::mainBundle()->bundleIdentifier()) name = *identifier;
    } catch (...) {
    }
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    }
    if (name.empty() || name == "." || name == "..") name = kDefaultBundleIdentifier;
    return name;
}

// $XDG_DATA_HOME when it is absolute, else <home>/.local/share; none without a home folder.
std::optional<fs::path> userDataDirectory() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data && fs::path(data).is_absolute()) {
        return fs::path(data);
    }
    const char* home = std::getenv("HOME");
    std::string fromPasswd;
    if (!home || !*home) {
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir) {
            fromPasswd = entry->pw_dir;
            home = fromPasswd.c_str();
        }
    }
    if (!home || !*home) return std::nullopt;
    return fs::path(home) / ".local" / "share";
}

fs::path makeDefaultRoot() {
    if (const char* env = std::getenv("TOVIK_APP_CONTAINER"); env && *env) return fs::path(env);
    if (auto data = userDataDirectory()) {
        fs::path root = *data / containerFolderName();
        std::error_code created;
        fs::create_directories(root, created);
        if (fs::is_directory(root, created)) return root;
    }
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
    // A failure is dropped: the path is returned anyway, and the caller meets the error on use.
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
