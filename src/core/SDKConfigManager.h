#pragma once
// The holder of the credentials passed at initialization (access token, site identifier,
// development flag) and of the current remote configuration, and the client of the configuration
// service.
//
// Stored state: one scrambled user-defaults entry, "tvkprf" (a JSON object as compact JSON, standard
// Base64, rotated by kScrambleCount characters), holding "tovik_token", "tovik_dite_id" and the
// anonymous user identifier "_tovik_user_id". The access token is also the signing key of every
// event upload, so "tovik_token" holds a SHA-256 digest of it (kTokenDigestPrefix + 64 hex digits),
// never the token; a plain value written by an earlier version is still accepted by the cross-check
// and is replaced by the digest at the next store.
//
// Threads: currentConfiguration() and the credentials may be read from any thread. The configuration
// is handed out as a shared snapshot and replaced as a whole; the preference entry is read, changed
// and written back under one lock.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/config/ConfigurationModel.h"
#include "core/support/AtomicSharedPointer.h"

namespace tovik {

class SDKConfigManager {
public:
    static SDKConfigManager& sharedInstance();

    // The library version reported by the event upload; "0.0.1" when none is known.
    static std::string sdkVersion();

    // Keys of the scrambled entry and of the user defaults.
    static constexpr const char* kEncodedPreferencesKey = "tvkprf";
    static constexpr const char* kTokenKey = "tovik_token";
    static constexpr const char* kSiteIdKey = "tovik_dite_id";
    static constexpr const char* kUserIdKey = "_tovik_user_id";
    // The characters moved from the front of the Base64 text to its end.
    static constexpr std::size_t kScrambleCount = 5;
    // Marks a stored token value as a digest.
    static constexpr const char* kTokenDigestPrefix = "sha256:";

    std::optional<std::string> authToken() const;
    void setAuthToken(std::optional<std::string> token);
    std::optional<std::string> siteId() const;
    void setSiteId(std::optional<std::string> siteId);
    bool isDev() const { return !production_.load(); }

    // None until an answer arrived; a snapshot that stays valid while held.
    std::shared_ptr<ConfigurationModel> currentConfiguration() const;
    void setCurrentConfiguration(std::shared_ptr<ConfigurationModel> configuration);

    // Stores the credentials, migrates the plain entries of earlier versions, wipes the stored user
    // data when the credentials changed, and sends the configuration request.
    void initializeWithToken(const std::string& token, const std::string& siteId, bool isDev);
    // The request with the credentials held, when both are set.
    void fetchSDKConfiguration();
    void fetchSDKConfiguration(const std::string& token, const std::string& siteId);
    void invalidateCurrentConfig();

    // The configuration service's base address (with its closing slash), production or development.
    std::string tovikConfigUrl() const;
    // The address of the configuration request: the app version and build type are percent-encoded
    // query values.
    std::string configurationRequestUrl() const;

    // One key of the scrambled entry (read, change, write back). A null value, or a value that
    // cannot be serialized, leaves the entry as it was.
    void saveEncodedPreference(const nlohmann::json& value, const std::string& key);
    std::optional<nlohmann::json> getEncodedPreferenceForKey(const std::string& key);
    // The whole entry (a JSON object), or none when absent or unreadable.
    std::optional<nlohmann::json> getEncodedPreferences();

    // The anonymous user identifier kept in the scrambled entry (written by the session manager).
    std::optional<std::string> savedUserId();
    void saveUserId(const std::string& userId);

    void migrateToEncodedPreferences();
    void crossCheckTovikSiteIdProject(const std::string& token, const std::string& siteId, bool isDev);
    void clearConfigAndUser();
    void deleteConfigurationCache();
    // Documents/tovik_config (no part of the library writes it; it is only ever deleted).
    std::filesystem::path configurationFilePath() const;

    // The stored form of a token: kTokenDigestPrefix + lower-case hex SHA-256.
    static std::string tokenDigest(const std::string& token);
    // Whether a stored "tovik_token" value stands for `token` (a digest, or a plain earlier value).
    static bool storedTokenMatches(const std::string& stored, const std::string& token);
    // The scrambling of the entry, and its lenient inverse (URL-safe alphabet and missing "=" are
    // accepted); none for text that is too short or not Base64.
    static std::string scramble(const std::string& plain);
    static std::optional<std::string> unscramble(const std::string& stored);
    // The answer as the warning shows it: every "token" value left out.
    static nlohmann::json redactedAnswer(const nlohmann::json& answer);

    SDKConfigManager(const SDKConfigManager&) = delete;
    SDKConfigManager& operator=(const SDKConfigManager&) = delete;

private:
    SDKConfigManager() = default;
    ~SDKConfigManager() = default;

    void installAnswer(const nlohmann::json& answer, const std::string& token, const std::string& siteId);
    std::optional<nlohmann::json> readPreferencesLocked();

    mutable std::mutex credentialsMutex_;
    std::optional<std::string> authToken_;
    std::optional<std::string> siteId_;
    std::atomic<bool> production_{false};  // until initialize: development, as the original state
    AtomicSharedPointer<ConfigurationModel> currentConfiguration_;
    std::recursive_mutex preferencesMutex_;
};

}  // namespace tovik
