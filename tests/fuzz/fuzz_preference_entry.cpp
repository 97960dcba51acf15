// The stored "tvkprf" entry as the configuration manager reads it back: unscrambled, decoded, parsed,
// and one key looked up.
#include "core/SDKConfigManager.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/UserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovik::fuzz::setUpOnce();
    auto& defaults = tovik::platform::UserDefaults::standard();
    defaults.setString(tovik::SDKConfigManager::kEncodedPreferencesKey, std::string(tovik::fuzz::text(data, size)));
    auto& manager = tovik::SDKConfigManager::sharedInstance();
    (void)manager.getEncodedPreferences();
    (void)manager.getEncodedPreferenceForKey(tovik::SDKConfigManager::kSiteIdKey);
    return 0;
}
