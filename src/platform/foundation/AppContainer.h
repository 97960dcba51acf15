#pragma once
// The host app's container: the folders an app owns on the device (Documents, Library with its
// Preferences and Caches, tmp). The host or a test chooses the root; every folder is created on
// demand when it is asked for.
//
// Default root: $TOVIK_APP_CONTAINER when set, else the app's own folder in the user's data directory,
// kept from launch to launch as a platform keeps an app's container: $XDG_DATA_HOME/<bundle
// identifier> ($XDG_DATA_HOME when it is an absolute path, else ~/.local/share), created on first use.
// The bundle identifier is the main bundle's when the root is first asked for. Only without any home
// folder does the root fall back to a folder made once per process under the system temporary folder.
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <filesystem>
#include <mutex>

namespace tovik::platform {

class TOVIK_EXPORT AppContainer {
public:
    // Moves the container (the folder is created when missing). Takes effect for every later call;
    // UserDefaults::standard() follows to the preferences of the new root.
    static void setRoot(const std::filesystem::path& root);
    static std::filesystem::path root();

    static std::filesystem::path documents();    // <root>/Documents
    static std::filesystem::path library();      // <root>/Library
    static std::filesystem::path preferences();  // <root>/Library/Preferences
    static std::filesystem::path caches();       // <root>/Library/Caches
    static std::filesystem::path tmp();          // <root>/tmp

    // Changes each time the root is set (lets holders of per-container state notice a new root).
    static std::uint64_t generation();

    // The lock of the root (setting it, and making the default once). For tests that hold it.
    TOVIK_INTREE_ONLY static std::mutex& rootMutexForTesting();
};

}  // namespace tovik::platform
