#pragma once
// The host app's container: the folders an app owns on the device (Documents, Library with its
// Preferences and Caches, tmp). The host or a test chooses the root; every folder is created on
// demand when it is asked for.
//
// Default root: $TOVIK_APP_CONTAINER when set, else a folder made once per process under the system
// temporary folder.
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
