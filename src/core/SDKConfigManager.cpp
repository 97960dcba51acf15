/*
 * Keeps the library's credentials and its current remote configuration, and fetches that
 * configuration over HTTP. Initialization sets the credentials in memory, moves plain user
 * defaults into one scrambled entry, wipes stored data that belongs to other credentials, and then
 * sends the request. The answer arrives in a callback, which drops it if the credentials have
 * changed meanwhile; otherwise it publishes the configuration, records the credentials for the
 * next cross-check and tells the session manager. One mutex guards the credentials and a recursive
 * one the stored entry, while the configuration is swapped as a shared pointer. Exceptions in the
 * storage and request steps are caught here and do not reach the caller.
 */
#include "core/SDKConfigManager.h"

#include <openssl/evp.h>

#include <array>

#include "TovikSDK/Tovik.h"
#include "core/CertificatePinningHelper.h"
#include "core/SessionManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JSONSerialization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/logging/Log.h"
#include "platform/net/HTTPSessionManager.h"
#include "platform/net/HttpClient.h"
#include "platform/foundation/Base64.h"

#ifndef TOVIK_CONFIG_BASE_PROD
// A build may define either base address itself; these defaults apply only when it does not.
#define TOVIK_CONFIG_BASE_PROD "https://config.tovik.com/"
#endif
#ifndef TOVIK_CONFIG_BASE_DEV
#define TOVIK_CONFIG_BASE_DEV "https://config-dev.tovik.com/"
#endif

namespace tovik {

namespace {

using platform::UserDefaults;

// The base address without its closing slash, so that a path can follow it.
std::string joined(const std::string& base, const std::string& pathAndQuery) {
    // The path must bring its own leading slash, since every closing slash of the base is dropped.
    std::string b = base;
    while (!b.empty() && b.back() == '/') b.pop_back();
    return b + pathAndQuery;
}

// Description "Timeout", domain "net", code 7 and status 503 give "Timeout (net 7) status 503". A
// status of 0 is left out.
std::string describe(const platform::NetError& error) {
    std::string text = error.description + " (" + error.domain + " " + std::to_string(error.code) + ")";
    if (error.statusCode != 0) text += " status " + std::to_string(error.statusCode);
    return text;
}

}  // namespace

SDKConfigManager& SDKConfigManager::sharedInstance() {
    // Never destroyed: background queues may still read the configuration while the process exits.
    static SDKConfigManager* instance = new SDKConfigManager();
    return *instance;
}

std::string SDKConfigManager::sdkVersion() {
    std::string version = Tovik::tovikSDKVersionString();
    return version.empty() ? "0.0.1" : version;
}

// Returns a copy made under the lock, so a caller's value does not change when another thread sets
// a new token.
std::optional<std::string> SDKConfigManager::authToken() const {
    std::lock_guard<std::mutex> lock(credentialsMutex_);
    return authToken_;
}

void SDKConfigManager::setAuthToken(std::optional<std::string> token) {
    std::lock_guard<std::mutex> lock(credentialsMutex_);
    authToken_ = std::move(token);
}

std::optional<std::string> SDKConfigManager::siteId() const {
    std::lock_guard<std::mutex> lock(credentialsMutex_);
    return siteId_;
}

void SDKConfigManager::setSiteId(std::optional<std::string> siteId) {
    std::lock_guard<std::mutex> lock(credentialsMutex_);
    siteId_ = std::move(siteId);
}

std::shared_ptr<ConfigurationModel> SDKConfigManager::currentConfiguration() const {
    return currentConfiguration_.load();
}

void SDKConfigManager::setCurrentConfiguration(std::shared_ptr<ConfigurationModel> configuration) {
    currentConfiguration_.store(std::move(configuration));
}

// Readers then get a null pointer until another configuration is set. Snapshots already handed out
// stay alive with their holders.
void SDKConfigManager::invalidateCurrentConfig() { setCurrentConfiguration(nullptr); }

// The flag starts as development, so the production address is given only after
// initializeWithToken was called with isDev false.
std::string SDKConfigManager::tovikConfigUrl() const {
    return isDev() ? TOVIK_CONFIG_BASE_DEV : TOVIK_CONFIG_BASE_PROD;
}

// If looking up the version or the build type throws, the request still has a usable address: the
// one without the "apv" and "bt" values.
std::string SDKConfigManager::configurationRequestUrl() const {
    const std::string address = joined(tovikConfigUrl(), "/appconfig?lib=ios");
    try {
        auto& facade = Tovik::mainInstance();
        std::string appVersion = "Unknown";
        // The override set on the facade wins over the bundle's version. "Unknown" remains when
        // neither gives a string.
        if (auto override = facade.overrideAppVersion()) {
            appVersion = *override;
        } else if (auto bundle = platform::Bundle::mainBundle()) {
            auto value = bundle->objectForInfoDictionaryKey("CFBundleShortVersionString");
            if (value && value->is_string()) appVersion = value->get<std::string>();
        }
        std::string buildType = facade.overrideBuildType().value_or("debug");
        // Query values: a blank or an "&" in an app version must not break or rewrite the address.
        return address + "&apv=" + platform::HTTPSessionManager::percentEncode(appVersion) +
               "&bt=" + platform::HTTPSessionManager::percentEncode(buildType);
    } catch (...) {
        return address;
    }
}

// ---- the scrambled entry -------------------------------------------------------------------------

std::string SDKConfigManager::scramble(const std::string& plain) {
    // With a count of 5, the text "abcdefgh" becomes "fghabcde". Text shorter than the count is
    // returned unrotated, and unscramble gives none for it.
    std::string encoded = platform::Base64::encode(plain);
    if (encoded.size() < kScrambleCount) return encoded;
    return encoded.substr(kScrambleCount) + encoded.substr(0, kScrambleCount);
}

std::optional<std::string> SDKConfigManager::unscramble(const std::string& stored) {
    if (stored.size() < kScrambleCount) return std::nullopt;
    // The last five characters return to the front: "fghabcde" splits into "abcde" and "fgh",
    // which gives "abcdefgh" again.
    std::string restored = stored.substr(stored.size() - kScrambleCount) + stored.substr(0, stored.size() - kScrambleCount);
    // Either alphabet, and the closing "=" may be missing or short.
    return platform::Base64::decode(restored, {platform::Base64::Alphabet::Either, platform::Base64::Padding::MayBeShort});
}

// The caller must hold preferencesMutex_. A missing entry, a failed decoding, text that does not
// parse and JSON that is not an object all give none, so callers cannot tell these cases apart.
std::optional<nlohmann::json> SDKConfigManager::readPreferencesLocked() {
    try {
        auto stored = UserDefaults::standard().stringForKey(kEncodedPreferencesKey);
        if (!stored) return std::nullopt;
        auto text = unscramble(*stored);
        if (!text) return std::nullopt;
        auto parsed = platform::JSONSerialization::JSONObjectWithData(*text);
        if (!parsed || !parsed->is_object()) return std::nullopt;
        return parsed;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<nlohmann::json> SDKConfigManager::getEncodedPreferences() {
    std::lock_guard<std::recursive_mutex> lock(preferencesMutex_);
    return readPreferencesLocked();
}

std::optional<nlohmann::json> SDKConfigManager::getEncodedPreferenceForKey(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(preferencesMutex_);
    auto entry = readPreferencesLocked();
    if (!entry) return std::nullopt;
    auto it = entry->find(key);
    // A stored null counts as absent, in line with saveEncodedPreference, which does not write
    // one.
    if (it == entry->end() || it->is_null()) return std::nullopt;
    return *it;
}

void SDKConfigManager::saveEncodedPreference(const nlohmann::json& value, const std::string& key) {
    if (value.is_null()) return;
    // The lock spans the read and the write. With a gap between them, two threads saving different
    // keys could each write back an entry that lacks the other's key.
    std::lock_guard<std::recursive_mutex> lock(preferencesMutex_);
    try {
        // An absent or unreadable entry starts again as an empty object, so the first save after
        // that writes an entry with this key alone.
        nlohmann::json entry = readPreferencesLocked().value_or(nlohmann::json::object());
        entry[key] = value;
        // Serializing comes before the defaults are touched, so a value that throws here leaves
        // the stored entry alone.
        const std::string text = entry.dump();  // compact; throws on text that is not UTF-8
        auto& defaults = UserDefaults::standard();
        defaults.setString(kEncodedPreferencesKey, scramble(text));
        defaults.synchronize();
    } catch (...) {
        // The entry keeps its former content.
    }
}

std::optional<std::string> SDKConfigManager::savedUserId() {
    auto value = getEncodedPreferenceForKey(kUserIdKey);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

void SDKConfigManager::saveUserId(const std::string& userId) { saveEncodedPreference(userId, kUserIdKey); }

std::string SDKConfigManager::tokenDigest(const std::string& token) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // EVP_Digest returns 1 on success. Otherwise the length is set to 0 and the result is the
    // prefix without any digits.
    if (EVP_Digest(token.data(), token.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) length = 0;
    static const char* hex = "0123456789abcdef";
    std::string out = kTokenDigestPrefix;
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first: the byte 0xA7 is written as "a7".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

bool SDKConfigManager::storedTokenMatches(const std::string& stored, const std::string& token) {
    // rfind with position 0 can match only at the start, so this tests for the prefix without
    // searching the whole text.
    if (stored.rfind(kTokenDigestPrefix, 0) == 0 && stored == tokenDigest(token)) return true;
    return stored == token;  // a plain value of an earlier version, compared as it is
}

// ---- initialization, migration, cross-check, wipe ----------------------------------------------------

void SDKConfigManager::initializeWithToken(const std::string& token, const std::string& siteId, bool isDev) {
    try {
        // The environment is set first because the request at the end derives its base address
        // from it.
        production_.store(!isDev);
        // The credentials must be in place before the request goes out: installAnswer compares
        // them with the pair the request was made with and drops the answer if they differ.
        setAuthToken(token);
        setSiteId(siteId);
        // Migration precedes the cross-check, which reads only the scrambled entry and would
        // otherwise miss credentials still stored in plain form.
        migrateToEncodedPreferences();
        // This compares against the pair stored earlier, so it has to run before an answer to the
        // new request overwrites that pair.
        crossCheckTovikSiteIdProject(token, siteId, isDev);
        fetchSDKConfiguration(token, siteId);
    } catch (...) {
    }
}

void SDKConfigManager::migrateToEncodedPreferences() {
    // saveEncodedPreference takes the same mutex again inside the loop, which is why the mutex is
    // recursive. Holding it throughout keeps other savers out until all three keys are done.
    std::lock_guard<std::recursive_mutex> lock(preferencesMutex_);
    try {
        auto& defaults = UserDefaults::standard();
        bool moved = false;
        for (const char* key : {kTokenKey, kSiteIdKey, kUserIdKey}) {
            auto plain = defaults.objectForKey(key);
            // Keys moved by an earlier run are gone from the defaults, so running the migration
            // again skips them.
            if (!plain || plain->is_null()) continue;
            nlohmann::json value = *plain;
            // The token never reaches the entry in the clear.
            if (std::string(key) == kTokenKey && value.is_string()) value = tokenDigest(value.get<std::string>());
            saveEncodedPreference(value, key);
            defaults.removeObjectForKey(key);
            moved = true;
        }
        if (moved) defaults.synchronize();
    } catch (...) {
    }
}

void SDKConfigManager::crossCheckTovikSiteIdProject(const std::string& token, const std::string& siteId, bool) {
    try {
        auto storedToken = getEncodedPreferenceForKey(kTokenKey);
        auto storedSite = getEncodedPreferenceForKey(kSiteIdKey);
        // Without a complete stored pair, as on a first launch, there is nothing to compare and
        // nothing is wiped.
        if (!storedToken || !storedSite || !storedToken->is_string() || !storedSite->is_string()) return;
        // A change in either value is enough for the wipe. The development flag plays no part in
        // the comparison.
        if (siteId != storedSite->get<std::string>() || !storedTokenMatches(storedToken->get<std::string>(), token)) {
            clearConfigAndUser();
        }
    } catch (...) {
    }
}

// Removes the scrambled entry as a whole, including the anonymous user identifier in it. The
// credentials and the configuration held in memory stay as they are. The lock keeps a concurrent
// save from writing back an entry it read before the removal.
void SDKConfigManager::clearConfigAndUser() {
    std::lock_guard<std::recursive_mutex> lock(preferencesMutex_);
    try {
        deleteConfigurationCache();
        auto& defaults = UserDefaults::standard();
        for (const char* key : {"tovik_user_identity", "tovik_user_id", kTokenKey, kSiteIdKey,
                                "tovik_saved_environment_is_dev", kEncodedPreferencesKey}) {
            defaults.removeObjectForKey(key);
        }
        defaults.synchronize();
    } catch (...) {
    }
}

// An empty path means that the documents directory is unknown; callers must test for it before
// using the path.
std::filesystem::path SDKConfigManager::configurationFilePath() const {
    try {
        auto documents = platform::AppContainer::documents();
        if (documents.empty()) return {};
        return documents / "tovik_config";
    } catch (...) {
        return {};
    }
}

void SDKConfigManager::deleteConfigurationCache() {
    auto path = configurationFilePath();
    if (path.empty()) return;
    auto& files = platform::FileManager::defaultManager();
    if (files.fileExists(path)) files.removeItem(path);
}

// ---- the configuration request ---------------------------------------------------------------------

void SDKConfigManager::fetchSDKConfiguration() {
    // Token and site are copied under separate locks, and no lock is held while the request is set
    // up.
    auto token = authToken();
    auto site = siteId();
    if (token && site) fetchSDKConfiguration(*token, *site);
}

void SDKConfigManager::fetchSDKConfiguration(const std::string& token, const std::string& siteId) {
    try {
        const std::string base = tovikConfigUrl();
        const std::string address = configurationRequestUrl();
        auto manager = platform::HTTPSessionManager::manager();
        manager->setValueForHTTPHeaderField(token, HEADER_X_AUTHORIZED_TOKEN);
        manager->setValueForHTTPHeaderField(siteId, HEADER_X_AUTHORIZED_IDENTITY);
        // The policy must be on the manager before GET starts the request that it governs.
        CertificatePinningHelper::addSecurityPolicy(manager, base);
        // The callback may run after this function has returned, so it holds its own copies of the
        // strings. Capturing this is sound because the shared instance is never destroyed.
        manager->GET(address, {},
                     [this, token, siteId, address](const platform::HttpResponse&, const nlohmann::json& responseObject,
                                                    const std::optional<platform::NetError>& error) {
                         // A failed request leaves the current configuration and the stored
                         // credentials untouched.
                         if (error) {
                             platform::Log::logger()->error("Error fetching configuration from server: {} {}",
                                                            describe(*error),
                                                            platform::HttpClient::redactedAddress(address));
                             return;
                         }
                         installAnswer(responseObject, token, siteId);
                     });
    } catch (...) {
    }
}

// Rebuilds the answer recursively, so the key is dropped at every depth:
// {"a":[{"token":"x","b":1}]} becomes {"a":[{"b":1}]}. Only the exact key "token" matches.
nlohmann::json SDKConfigManager::redactedAnswer(const nlohmann::json& answer) {
    if (answer.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto it = answer.begin(); it != answer.end(); ++it) {
            if (it.key() == "token") continue;
            out[it.key()] = redactedAnswer(it.value());
        }
        return out;
    }
    if (answer.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : answer) out.push_back(redactedAnswer(element));
        return out;
    }
    return answer;
}

// An unset credential is unequal to any string, so an answer that arrives after the credentials
// were cleared is dropped as well.
void SDKConfigManager::installAnswer(const nlohmann::json& answer, const std::string& token, const std::string& siteId) {
    try {
        // An answer to the credentials of before +disable or of another initialize is stale: it
        // would install a configuration into a library that no longer asks for it.
        if (authToken() != token || this->siteId() != siteId) return;

        auto document = ConfigurationModel::initWithDictionary(answer);
        if (!document || !document->isValidConfiguration()) {
            // The replace handler substitutes invalid UTF-8 instead of throwing; an exception here
            // would skip the rest of the function.
            platform::Log::logger()->warn(
                "Invalid Configuration Fetched : {}",
                redactedAnswer(answer).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        }
        // Sampling is set before the document is published, so a reader of the current
        // configuration does not meet it without that step.
        if (document) document->setSampling();
        setCurrentConfiguration(document);
        // The pair is stored only now that an answer has arrived. The next initialization checks
        // its own credentials against it, with the token kept as a digest.
        saveEncodedPreference(tokenDigest(token), kTokenKey);
        saveEncodedPreference(siteId, kSiteIdKey);
        deleteConfigurationCache();
        // Comes last, so the session manager is called when the new configuration is already the
        // current one.
        SessionManager::sharedManager().updateFromConfig();
    } catch (...) {
    }
}

}  // namespace tovik
