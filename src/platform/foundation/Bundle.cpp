/*
 * Finds resource folders and wraps them in Bundle objects that pair a folder with a JSON info
 * dictionary. The main bundle is built once and kept, while the library bundle is cached until
 * another resource path is set. The global mutex guards the library path and its cached bundle; a
 * separate mutex in each bundle guards its dictionary once the bundle is shared. Resource lookups
 * go through FileManager and stay lexically inside the bundle's resource folder.
 */
#include "platform/foundation/Bundle.h"

#include <dlfcn.h>

#include <cstdlib>
#include <optional>
#include <system_error>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/JSONSerialization.h"

// Defined only in the executables built in the source tree (tests, the in-tree demo, benchmarks):
// the tree's resources folder. The shipped libraries never define it, so an installed library never
// names the tree it was built in.
extern "C" __attribute__((weak, visibility("hidden"))) const char* tovikSourceTreeResourcePath();

namespace tovik::platform {

namespace fs = std::filesystem;

namespace {

std::mutex gLibraryMutex;
fs::path gLibraryPath;                 // set by setLibraryResourcePath
std::shared_ptr<Bundle> gLibraryBundle;  // follows the path in force

// An installed library keeps its resources at a fixed place relative to its own file.
std::optional<fs::path> installedResourcePath() {
#ifdef TOVIK_RESOURCES_FROM_LIBDIR
    Dl_info info{};
    // The function's own address tells dladdr which loaded binary contains this code.
    if (::dladdr(reinterpret_cast<void*>(&installedResourcePath), &info) == 0 || !info.dli_fname) return std::nullopt;
    std::error_code ec;
    // Resolves symbolic links first, so the relative step starts from the folder of the real file
    // rather than that of a link.
    fs::path library = fs::canonical(fs::path(info.dli_fname), ec);
    if (ec) return std::nullopt;
    fs::path resources = (library.parent_path() / TOVIK_RESOURCES_FROM_LIBDIR).lexically_normal();
    if (fs::is_directory(resources, ec)) return resources;
#endif
    return std::nullopt;
}

fs::path executableFolder();

fs::path defaultResourcePath() {
    // An empty variable counts as unset. A non-empty one is taken as it is, without checking that
    // the folder exists.
    if (const char* env = std::getenv("TOVIK_RESOURCES"); env && *env) return fs::path(env);
    if (auto installed = installedResourcePath()) return *installed;
    // An undefined weak function has a null address, so this test must come before the call.
    if (tovikSourceTreeResourcePath) return fs::path(tovikSourceTreeResourcePath());
    // Installed, but the resources folder is gone: the library runs without its resources.
    return executableFolder() / "resources";
}

fs::path executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

}  // namespace

fs::path Bundle::defaultLibraryResourcePath() { return defaultResourcePath(); }

// The resource path falls back to the member bundlePath_, not the parameter, which has already
// been moved from. This relies on bundlePath_ being declared, and so initialised, first.
Bundle::Bundle(fs::path bundlePath, fs::path resourcePath)
    : bundlePath_(std::move(bundlePath)), resourcePath_(resourcePath.empty() ? bundlePath_ : std::move(resourcePath)) {}

std::shared_ptr<Bundle> Bundle::mainBundle() {
    // The static initialiser runs once even when threads race here, and the values are set before
    // another thread can see the bundle, so no lock is taken.
    static std::shared_ptr<Bundle> bundle = [] {
        auto b = std::make_shared<Bundle>(executableFolder());
        b->info_["CFBundleIdentifier"] = "com.tovik.hostapp";
        b->info_["CFBundleShortVersionString"] = "1.0";
        b->info_["CFBundleVersion"] = "1";
        return b;
    }();
    return bundle;
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const fs::path& path) {
    bool isDirectory = false;
    if (!FileManager::defaultManager().fileExists(path, &isDirectory) || !isDirectory) return nullptr;
    auto bundle = std::make_shared<Bundle>(path);
    if (auto bytes = FileManager::defaultManager().contentsAtPath(path / "Info.json")) {
        auto info = JSONSerialization::JSONObjectWithData(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        // A missing, malformed or non-object Info.json leaves the dictionary empty, and the bundle
        // is still returned. Accepting objects only keeps info_ an object, which the key lookups
        // and edits below depend on.
        if (info && info->is_object()) bundle->info_ = std::move(*info);
    }
    return bundle;
}

void Bundle::setLibraryResourcePath(const fs::path& path) {
    std::lock_guard<std::mutex> lock(gLibraryMutex);
    gLibraryPath = path;
    // Drops the cached bundle so that the next libraryBundle() call builds one for the new path.
    // Callers that already hold the old bundle keep it alive with its old folder. An empty path
    // brings back the default choice.
    gLibraryBundle.reset();
}

std::shared_ptr<Bundle> Bundle::libraryBundle() {
    std::lock_guard<std::mutex> lock(gLibraryMutex);
    if (!gLibraryBundle) {
        fs::path path = gLibraryPath.empty() ? defaultLibraryResourcePath() : gLibraryPath;
        gLibraryBundle = std::make_shared<Bundle>(path);
        gLibraryBundle->info_["CFBundleIdentifier"] = "com.tovik.TovikSDK";
    }
    return gLibraryBundle;
}

std::optional<fs::path> Bundle::pathForResource(const std::string& name, const std::string& type) const {
    if (name.empty()) return std::nullopt;
    // The type is joined on before the checks, so a ".." inside it is caught as well.
    fs::path relative(type.empty() ? name : name + "." + type);
    if (relative.is_absolute()) return std::nullopt;
    // Normalising folds inner steps first: "a/../b" becomes "b" and passes, while "a/../../b"
    // becomes "../b" and is refused.
    for (const auto& part : relative.lexically_normal()) {
        if (part == "..") return std::nullopt;
    }
    fs::path full = resourcePath_ / relative;
    if (!FileManager::defaultManager().fileExists(full)) return std::nullopt;
    return full;
}

void Bundle::setInfoValue(const std::string& key, nlohmann::json value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (value.is_null()) {
        info_.erase(key);
    } else {
        info_[key] = std::move(value);
    }
}

std::optional<nlohmann::json> Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    // Returns a copy made under the lock, so later edits to the dictionary do not reach the
    // caller.
    return *it;
}

nlohmann::json Bundle::infoDictionary() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return info_;
}

std::optional<std::string> Bundle::bundleIdentifier() const {
    // This call takes mutex_ itself, and the mutex is not recursive, so it must not be held here.
    auto value = objectForInfoDictionaryKey("CFBundleIdentifier");
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

}  // namespace tovik::platform
