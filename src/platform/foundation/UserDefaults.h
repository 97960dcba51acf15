#pragma once
// The app's user defaults: a JSON object of values stored in one file in the container's
// Library/Preferences ("standard.json"). Thread-safe.
//
// Changes are kept in memory and written (write-temporary, fsync, rename) by synchronize(), by a
// simulated relaunch and when the process ends; so a test can "relaunch" the app on the same store.
// standard() follows the container: after AppContainer::setRoot the next call flushes pending changes
// to the old store and loads the new one. Loading the store removes the temporary files that a write
// cut short by a kill left beside it.
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tovik::platform {

class TOVIK_EXPORT UserDefaults {
public:
    // The one instance; the reference stays valid for the whole process (a relaunch reloads it in place).
    static UserDefaults& standard();
    // Simulated relaunch: writes pending changes, drops the in-memory copy and reloads it from the file.
    static void resetStandardForRelaunch();
    // The file of the standard store in the current container.
    static std::filesystem::path standardFilePath();

    std::optional<nlohmann::json> objectForKey(const std::string& key);
    // A string value; a number is given as its text; anything else: none.
    std::optional<std::string> stringForKey(const std::string& key);
    // true for true, for a non-zero number and for the strings "YES"/"true"/"y"/"t" (any case) or a
    // non-zero integer text; false otherwise and when absent.
    bool boolForKey(const std::string& key);
    // A null value removes the key.
    void setObject(const std::string& key, nlohmann::json value);
    void setString(const std::string& key, const std::string& value);
    void setBool(const std::string& key, bool value);
    void removeObjectForKey(const std::string& key);
    // Writes pending changes; false when the file could not be written.
    bool synchronize();
    // A copy of every value.
    nlohmann::json dictionaryRepresentation();

    ~UserDefaults();

    // The lock of the store (held across a write). For tests that hold it.
    TOVIK_INTREE_ONLY std::mutex& mutexForTesting() { return mutex_; }

private:
    UserDefaults() = default;
    void ensureCurrentLocked();
    void loadLocked();
    bool flushLocked();

    std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
    std::filesystem::path path_;
    std::uint64_t generation_ = 0;
    bool loaded_ = false;
    bool dirty_ = false;
};

}  // namespace tovik::platform
