#pragma once
// Bundles: a folder of resources with an info dictionary.
//
// - mainBundle(): the host app's bundle. Its info dictionary is set by the host or a test
//   (setInfoValue); it starts with "CFBundleIdentifier" = "com.tovik.hostapp",
//   "CFBundleShortVersionString" = "1.0" and "CFBundleVersion" = "1". Its folder is the executable's.
// - bundleWithPath(p): any folder (null when `p` is not a folder); its info dictionary is read from
//   "Info.json" in it when present.
// - libraryBundle(): the library's own resources (TovikSDKSSLCertificate.bundle/ and the like).
//   Folder: setLibraryResourcePath(), else $TOVIK_RESOURCES, else the installed share/TovikSDK/resources
//   beside the installed library, else (only in programs built in the source tree) <source tree>/resources.
#include "TovikSDK/TovikExport.h"
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tovik::platform {

class TOVIK_EXPORT Bundle {
public:
    static std::shared_ptr<Bundle> mainBundle();
    static std::shared_ptr<Bundle> bundleWithPath(const std::filesystem::path& path);
    static void setLibraryResourcePath(const std::filesystem::path& path);
    static std::shared_ptr<Bundle> libraryBundle();
    // Where the library's resources are when no folder was set: the last three choices above.
    static std::filesystem::path defaultLibraryResourcePath();

    explicit Bundle(std::filesystem::path bundlePath, std::filesystem::path resourcePath = {});

    const std::filesystem::path& bundlePath() const { return bundlePath_; }
    const std::filesystem::path& resourcePath() const { return resourcePath_; }
    // <resourcePath>/<name>.<type> (just <name> when `type` is empty) when it exists. A name that would
    // lead outside the resource folder ("..", an absolute path) gives none.
    std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& type) const;

    // A null value removes the key.
    void setInfoValue(const std::string& key, nlohmann::json value);
    std::optional<nlohmann::json> objectForInfoDictionaryKey(const std::string& key) const;
    nlohmann::json infoDictionary() const;
    // "CFBundleIdentifier" when it is a string.
    std::optional<std::string> bundleIdentifier() const;

private:
    std::filesystem::path bundlePath_;
    std::filesystem::path resourcePath_;
    mutable std::mutex mutex_;
    nlohmann::json info_ = nlohmann::json::object();
};

}  // namespace tovik::platform
