#include "core/VideoFiles.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/foundation/AppContainer.h"
#include "TovikSDK/TovikConstants.h"

namespace tovik {

namespace {

std::filesystem::path withoutTrailingSeparator(std::filesystem::path path) {
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path;
}

std::string heldKey(const std::filesystem::path& path) { return withoutTrailingSeparator(path).string(); }

std::mutex& heldMutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}
std::map<std::string, int>& heldFiles() {
    static auto* files = new std::map<std::string, int>();
    return *files;
}

}  // namespace

std::filesystem::path VideoFiles::homeDirectory() { return platform::AppContainer::documents() / kTovikDirectoryName; }

bool VideoFiles::isSafeLibraryPath(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    if (path.empty() || !path.is_absolute()) return false;
    for (const auto& part : path) {
        if (part == "..") return false;
    }
    const fs::path home = withoutTrailingSeparator(homeDirectory());
    const fs::path relative = withoutTrailingSeparator(path).lexically_relative(home);
    if (relative.empty() || relative == "." || *relative.begin() == "..") return false;
    // No link from the home folder down: removing through one would reach outside it.
    fs::path walk = home;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(walk, ec))) return false;
    for (const auto& part : relative) {
        walk /= part;
        if (fs::is_symlink(fs::symlink_status(walk, ec))) return false;
    }
    return true;
}

bool VideoFiles::isSessionFolderName(const std::string& name) {
    return name.size() == 32 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

void VideoFiles::holdFile(const std::filesystem::path& path) {
    if (path.empty()) return;
    std::lock_guard lock(heldMutex());
    ++heldFiles()[heldKey(path)];
}

void VideoFiles::releaseFile(const std::filesystem::path& path) {
    if (path.empty()) return;
    std::lock_guard lock(heldMutex());
    auto found = heldFiles().find(heldKey(path));
    if (found == heldFiles().end()) return;
    if (--found->second <= 0) heldFiles().erase(found);
}

bool VideoFiles::isFileHeld(const std::filesystem::path& path) {
    std::lock_guard lock(heldMutex());
    return heldFiles().count(heldKey(path)) != 0;
}

bool VideoFiles::holdsFileUnder(const std::filesystem::path& path) {
    const std::string key = heldKey(path);
    const std::string prefix = key + "/";
    std::lock_guard lock(heldMutex());
    if (heldFiles().count(key) != 0) return true;
    const auto it = heldFiles().lower_bound(prefix);
    return it != heldFiles().end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace tovik
