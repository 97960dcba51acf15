// The configuration manager's stored state and request address, without the network: the scrambled
// entry, the token digest, migration of the plain entries, the cross-check and its wipe.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TovikSDK/Tovik.h"
#include "core/SDKConfigManager.h"
#include "core/config/TempContainer.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"

namespace tovik {
namespace {

using nlohmann::json;
using testsupport::TempContainer;

// Produces the expected Base64 straight from OpenSSL, so the stored entry is compared with text
// that doesn't come from the manager's own encoding.
std::string opensslBase64(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus one for the terminating zero
    // that EVP_EncodeBlock writes. Five bytes need 4 * 2 + 1 = 9; the call returns 8, and the
    // resize below cuts the zero off.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n);
    return out;
}

// Moves the first n characters to the end: "abcdef" by 2 gives "cdefab". The text must have at
// least n characters, because substr throws when the start lies past the end.
std::string rotateLeft(const std::string& s, std::size_t n) { return s.substr(n) + s.substr(0, n); }

// The tests share this one instance, so what they set on it in memory stays for the tests that
// follow.
SDKConfigManager& manager() { return SDKConfigManager::sharedInstance(); }

TEST(ScrambledEntry, IsCompactJsonInStandardBase64RotatedByTheFixedCount) {
    TempContainer container;
    manager().saveEncodedPreference("site-1", SDKConfigManager::kSiteIdKey);
    manager().saveEncodedPreference("0123456789abcdef0123456789abcdef", SDKConfigManager::kUserIdKey);
    auto stored = container.defaults().stringForKey(SDKConfigManager::kEncodedPreferencesKey);
    ASSERT_TRUE(stored);
    // The keys stand in sorted order, as nlohmann keeps objects sorted: "_" comes before "t". The
    // site id was written first, so the stored text doesn't depend on the order of the writes.
    const std::string expectedJson = R"({"_tovik_user_id":"0123456789abcdef0123456789abcdef","tovik_dite_id":"site-1"})";
    EXPECT_EQ(*stored, rotateLeft(opensslBase64(expectedJson), SDKConfigManager::kScrambleCount));
    // A second key keeps the first; reading gives what was written.
    EXPECT_EQ(manager().getEncodedPreferenceForKey(SDKConfigManager::kSiteIdKey), json("site-1"));
    EXPECT_EQ(manager().savedUserId(), "0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(manager().getEncodedPreferenceForKey("absent").has_value());
}

TEST(ScrambledEntry, SurvivesARelaunchAndKeepsNonStringValues) {
    TempContainer container;
    manager().saveEncodedPreference(json{{"n", 3}}, "nested");
    manager().saveEncodedPreference(nullptr, "nested");  // a null value changes nothing
    // The value read below has to come from what was written out, not from the defaults object
    // that took the write.
    platform::UserDefaults::resetStandardForRelaunch();
    EXPECT_EQ(manager().getEncodedPreferenceForKey("nested"), (json{{"n", 3}}));
}

TEST(ScrambledEntry, UnreadableEntryReadsAsNoneAndIsReplacedByTheNextWrite) {
    // Each value breaks a different step: too short, not Base64, decodable but not JSON, JSON but
    // not an object, and an object nested 50000 levels deep, which is refused although it is well
    // formed.
    for (const std::string& bad : {std::string("abc"), std::string("!!!!!!!!!!!!"),
                                   SDKConfigManager::scramble("not json"), SDKConfigManager::scramble("[1,2]"),
                                   SDKConfigManager::scramble("{\"a\":" + std::string(50000, '[') + std::string(50000, ']') + "}")}) {
        TempContainer container;
        container.defaults().setString(SDKConfigManager::kEncodedPreferencesKey, bad);
        EXPECT_FALSE(manager().getEncodedPreferences().has_value()) << bad;
        // A write normally adds to the existing entry. With an unreadable one it starts from an
        // empty object, so the result holds this key alone, and a damaged entry doesn't block
        // later saves.
        manager().saveEncodedPreference("s", SDKConfigManager::kSiteIdKey);
        EXPECT_EQ(manager().getEncodedPreferences(), (json{{"tovik_dite_id", "s"}})) << bad;
    }
}

// The byte literal is written in two pieces because a hex escape takes in as many hex digits as
// follow, and "a" and "b" are hex digits.
TEST(ScrambledEntry, LenientDecoderAcceptsUrlSafeAlphabetAndMissingPadding) {
    // Bytes chosen so that their Base64 holds "+" and "/": 0xfb 0xff 0xbf -> "+/+/".
    const std::string bytes = "\xfb\xff\xbf" "ab";
    // Five bytes leave a last group of two, so the text ends in one "="; the rows that drop
    // padding build on this.
    const std::string standard = opensslBase64(bytes);  // "+/+/YWI="
    ASSERT_EQ(standard, "+/+/YWI=");
    struct Row {
        std::string base64;
        std::optional<std::string> decoded;
    };
    const std::vector<Row> rows = {
        {standard, bytes},
        {"-_-_YWI=", bytes},                    // URL-safe alphabet
        {"-_-_YWI", bytes},                     // one "=" restored
        {opensslBase64("a").substr(0, 2), "a"}, // two "=" restored
        {"YWJj", "abc"},
        {"YW=j", std::nullopt},                 // padding inside
        {"Y", std::nullopt},                    // impossible length
        {"YW*j", std::nullopt},                 // not Base64
    };
    for (const auto& r : rows) {
        // unscramble() undoes the rotation first: rotate the row's text the way it was stored.
        const std::string stored = r.base64.size() >= SDKConfigManager::kScrambleCount
                                       ? rotateLeft(r.base64, SDKConfigManager::kScrambleCount)
                                       : r.base64;
        // Text shorter than the rotation count can't have been produced by scrambling, so such a
        // row must be refused whatever its decoded column says. The check also keeps rotateLeft
        // from being called with too short a text.
        if (r.base64.size() < SDKConfigManager::kScrambleCount) {
            EXPECT_FALSE(SDKConfigManager::unscramble(stored).has_value()) << r.base64;
            continue;
        }
        EXPECT_EQ(SDKConfigManager::unscramble(stored), r.decoded) << r.base64;
    }
}

TEST(TokenDigest, IsPrefixedHexSha256AndMatchesDigestsAndEarlierPlainValues) {
    EXPECT_EQ(SDKConfigManager::tokenDigest("abc"),
              "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string digest = SDKConfigManager::tokenDigest("token-1");
    struct Row {
        std::string stored;
        const char* token;
        bool matches;
    };
    // An entry can hold the digest or, from earlier on, the plain token, and both must match. The
    // comparison is case-sensitive, and a stored value with the digest prefix but the wrong digits
    // doesn't match.
    for (const Row& r : {Row{digest, "token-1", true}, Row{digest, "token-2", false}, Row{"token-1", "token-1", true},
                         Row{"token-1", "Token-1", false}, Row{"sha256:00", "token-1", false}}) {
        EXPECT_EQ(SDKConfigManager::storedTokenMatches(r.stored, r.token), r.matches) << r.stored << " / " << r.token;
    }
}

// The token is turned into its digest on the way, while the site id and user id move over
// unchanged. The plain keys must be gone afterwards, or the token would stay readable next to the
// scrambled entry.
TEST(Migration, MovesThePlainEntriesAndNeverStoresTheTokenInTheClear) {
    TempContainer container;
    auto& d = container.defaults();
    d.setString("tovik_token", "token-1");
    d.setString("tovik_dite_id", "site-1");
    d.setString("_tovik_user_id", "abcdefabcdefabcdefabcdefabcdefab");
    manager().migrateToEncodedPreferences();
    for (const char* key : {"tovik_token", "tovik_dite_id", "_tovik_user_id"}) EXPECT_FALSE(d.objectForKey(key)) << key;
    auto entry = manager().getEncodedPreferences();
    ASSERT_TRUE(entry);
    EXPECT_EQ((*entry)["tovik_token"], SDKConfigManager::tokenDigest("token-1"));
    EXPECT_EQ((*entry)["tovik_dite_id"], "site-1");
    EXPECT_EQ((*entry)["_tovik_user_id"], "abcdefabcdefabcdefabcdefabcdefab");
    // The migration was written out.
    platform::UserDefaults::resetStandardForRelaunch();
    EXPECT_EQ(manager().savedUserId(), "abcdefabcdefabcdefabcdefabcdefab");
    const auto stored = d.stringForKey("tvkprf").value_or("");
    // Searches the whole unscrambled text, so a plain token kept under some other key would be
    // found as well.
    EXPECT_EQ(SDKConfigManager::unscramble(stored).value_or("").find("token-1"), std::string::npos);
}

struct CrossCheckCase {
    const char* name;
    // No value means that the key isn't written at all. A given value is saved as it stands, so a
    // case can hold either a digest or a plain token.
    std::optional<std::string> storedToken;  // as stored in the entry
    std::optional<std::string> storedSite;
    const char* token;
    const char* site;
    bool wipes;
};

class CrossCheck : public ::testing::TestWithParam<CrossCheckCase> {};

TEST_P(CrossCheck, WipesTheStoredUserDataOnlyWhenStoredCredentialsDiffer) {
    const auto& c = GetParam();
    TempContainer container;
    auto& d = container.defaults();
    if (c.storedToken) manager().saveEncodedPreference(*c.storedToken, "tovik_token");
    if (c.storedSite) manager().saveEncodedPreference(*c.storedSite, "tovik_dite_id");
    // Saved in every case, so the scrambled entry exists even on a first run. Otherwise its
    // absence after the check would look like a wipe.
    manager().saveUserId("11111111111111111111111111111111");
    for (const char* key : {"tovik_user_identity", "tovik_user_id", "tovik_saved_environment_is_dev"}) d.setString(key, "x");
    d.setString("tovik_identity", "jane");
    d.setBool("is_tovik_paused", true);
    const auto cache = platform::AppContainer::documents() / "tovik_config";
    // The temporary stream closes at the end of this statement, so the cache file is complete on
    // disk before the cross-check runs.
    std::ofstream(cache) << "old";

    manager().crossCheckTovikSiteIdProject(c.token, c.site, false);

    // Both sides are booleans: the key must be missing exactly when the case expects a wipe, so a
    // missing wipe and an unwanted one both fail.
    EXPECT_EQ(!d.objectForKey("tvkprf"), c.wipes);
    EXPECT_EQ(!manager().savedUserId(), c.wipes);
    for (const char* key : {"tovik_user_identity", "tovik_user_id", "tovik_saved_environment_is_dev"})
        EXPECT_EQ(!d.objectForKey(key), c.wipes) << key;
    EXPECT_EQ(!std::filesystem::exists(cache), c.wipes);
    // Never touched by the wipe.
    EXPECT_EQ(d.stringForKey("tovik_identity"), "jane");
    EXPECT_TRUE(d.boolForKey("is_tovik_paused"));
    if (c.wipes) {
        platform::UserDefaults::resetStandardForRelaunch();  // the wipe was written out
        EXPECT_FALSE(d.objectForKey("tvkprf"));
    }
}

// A wipe needs a stored token. With only the site stored, "other" against "s" changes nothing,
// just like a first run. Once a token is stored, a difference in either value is enough: site "s2"
// or token "t2" wipes, and so does "T" against a stored plain "t". A plain stored token equal to
// the given one counts as the same credentials and keeps the data.
INSTANTIATE_TEST_SUITE_P(
    Credentials, CrossCheck,
    ::testing::Values(
        CrossCheckCase{"first_run", std::nullopt, std::nullopt, "t", "s", false},
        CrossCheckCase{"only_site_stored", std::nullopt, "other", "t", "s", false},
        CrossCheckCase{"same_digest", SDKConfigManager::tokenDigest("t"), "s", "t", "s", false},
        CrossCheckCase{"same_plain_earlier_value", "t", "s", "t", "s", false},
        CrossCheckCase{"other_site", SDKConfigManager::tokenDigest("t"), "s", "t", "s2", true},
        CrossCheckCase{"other_token", SDKConfigManager::tokenDigest("t"), "s", "t2", "s", true},
        CrossCheckCase{"token_differs_in_case", "t", "s", "T", "s", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigurationRequest, AddressCarriesEncodedAppVersionAndBuildType) {
    // The overrides are process-wide and cannot be unset, so the cases run in this order.
    auto bundle = platform::Bundle::mainBundle();
    auto& m = manager();
    // No initialize in this binary: the manager still points at the development service.
    ASSERT_TRUE(m.isDev());
    bundle->setInfoValue("CFBundleShortVersionString", "2.0 beta&x=1");
    // The version is percent-encoded: the space becomes %20, "&" becomes %26 and "=" becomes %3D.
    // Left as they are, "&x=1" would end the version early and add a parameter of its own.
    EXPECT_EQ(m.configurationRequestUrl(), "https://config-dev.tovik.com/appconfig?lib=ios&apv=2.0%20beta%26x%3D1&bt=debug");
    // Takes the version out of the bundle, and the address then says "Unknown" instead of leaving
    // the parameter empty.
    bundle->setInfoValue("CFBundleShortVersionString", nullptr);
    EXPECT_EQ(m.configurationRequestUrl(), "https://config-dev.tovik.com/appconfig?lib=ios&apv=Unknown&bt=debug");
    // With the bundle value gone, the version can only come from the override. It goes through the
    // same encoding, so the parentheses become %28 and %29.
    Tovik::overrideAppVersionConfiguration("3.1 (7)");
    Tovik::overrideBuildTypeConfiguration("release");
    EXPECT_EQ(m.configurationRequestUrl(), "https://config-dev.tovik.com/appconfig?lib=ios&apv=3.1%20%287%29&bt=release");
    EXPECT_EQ(m.tovikConfigUrl(), "https://config-dev.tovik.com/");
}

TEST(InvalidAnswerLog, LeavesEveryTokenOut) {
    // Tokens sit at the top, in a nested object and in an object inside a list, so the redaction
    // has to walk the whole tree.
    json answer = {{"token", "video-secret"},
                   {"appid", "a"},
                   {"baseConfig", {{"token", "nested-secret"}, {"enabled", true}}},
                   {"list", json::array({{{"token", "x"}}})}};
    const std::string text = SDKConfigManager::redactedAnswer(answer).dump();
    EXPECT_EQ(text.find("secret"), std::string::npos);
    // The key itself must be gone, not just its value. This also covers the token in the list,
    // whose value "x" the search for "secret" wouldn't find.
    EXPECT_EQ(text.find("\"token\""), std::string::npos);
    EXPECT_NE(text.find("\"appid\":\"a\""), std::string::npos);
    EXPECT_NE(text.find("\"enabled\":true"), std::string::npos);
}

// Readers on other threads take snapshots while the configuration is replaced: every snapshot is one
// whole configuration that stays alive while held (the sanitizer builds see a torn or freed one).
TEST(CurrentConfiguration, SnapshotsStayWholeWhileAnotherThreadReplacesThem) {
    auto makeConfiguration = [](int n) {
        auto model = std::make_shared<ConfigurationModel>();
        model->appid = "app-" + std::to_string(n);
        return model;
    };
    // Set before the readers start, because they count a null snapshot as bad.
    manager().setCurrentConfiguration(makeConfiguration(0));
    std::atomic<bool> done{false};
    std::atomic<int> badSnapshots{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        // The lambda captures the flag and the counter by reference, so the threads must be joined
        // before this test returns.
        readers.emplace_back([&] {
            while (!done.load()) {
                // Taken once per round and held in a local, so the three checks below look at the
                // same model even if it is replaced meanwhile.
                auto snapshot = manager().currentConfiguration();
                // rfind with position 0 can only match at the start, which makes it a prefix test.
                if (!snapshot || !snapshot->appid || snapshot->appid->rfind("app-", 0) != 0) ++badSnapshots;
            }
        });
    }
    for (int n = 1; n <= 2000; ++n) manager().setCurrentConfiguration(makeConfiguration(n));
    // Must come before the joins: the readers loop until they see the flag, so joining first would
    // wait forever.
    done.store(true);
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(badSnapshots.load(), 0);
    EXPECT_EQ(manager().currentConfiguration()->appid, "app-2000");
    // Leaves the shared manager without a configuration, so the last model from this test doesn't
    // stay behind in it.
    manager().invalidateCurrentConfig();
    EXPECT_EQ(manager().currentConfiguration(), nullptr);
}

// The number is given by both the manager and the public class; a version change has to reach
// both, and these two lines with them.
TEST(SdkVersion, IsTheFacadeVersion) {
    EXPECT_EQ(SDKConfigManager::sdkVersion(), "1.5.3");
    EXPECT_EQ(Tovik::tovikSDKVersionString(), "1.5.3");
}

}  // namespace
}  // namespace tovik
