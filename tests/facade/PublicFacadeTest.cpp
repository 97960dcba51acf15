// What a host compiles against: the public headers pull in no JSON library and no <mutex> or
// <atomic>, the facade class holds nothing but its implementation, and the property operations take
// JSON text (or any JSON value with dump()) in place of the library's own JSON type.
//
// The public headers come first, alone, so that the include guards below tell what they pulled in.
#include "TovikSDK/Tovik.h"
#include "TovikSDK/TovikConstants.h"
#include "TovikSDK/TovikCrashCapture.h"
#include "TovikSDK/TovikExport.h"
#include "TovikSDK/TovikSDKDebugProtocol.h"
#include "TovikSDK/TovikVersion.h"

namespace {
#if defined(INCLUDE_NLOHMANN_JSON_HPP_) || defined(INCLUDE_NLOHMANN_JSON_FWD_HPP_)
constexpr bool kPublicHeadersPullJson = true;
#else
constexpr bool kPublicHeadersPullJson = false;
#endif
#ifdef _GLIBCXX_MUTEX
constexpr bool kPublicHeadersPullMutex = true;
#else
constexpr bool kPublicHeadersPullMutex = false;
#endif
#ifdef _GLIBCXX_ATOMIC
constexpr bool kPublicHeadersPullAtomic = true;
#else
constexpr bool kPublicHeadersPullAtomic = false;
#endif
}  // namespace

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "facade/FacadeTestSupport.h"

namespace tovik::facadetest {
namespace {

using nlohmann::json;
using platform::RunLoop;

TEST(PublicHeadersTest, PullInNoJsonLibraryMutexOrAtomic) {
    EXPECT_FALSE(kPublicHeadersPullJson);
    EXPECT_FALSE(kPublicHeadersPullMutex);
    EXPECT_FALSE(kPublicHeadersPullAtomic);

    // Every header of the public folder (also one added later and not listed above) names none of them.
    const std::regex forbidden(R"(^\s*#\s*include\s*[<"](nlohmann/[^>"]*|mutex|atomic)[>"])");
    std::size_t headers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TOVIK_SOURCE_DIR) / "include/TovikSDK")) {
        if (entry.path().extension() != ".h") continue;
        ++headers;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            EXPECT_FALSE(std::regex_search(line, forbidden)) << entry.path().filename().string() << ":" << number << ": " << line;
        }
    }
    EXPECT_GE(headers, 6u);
}

TEST(PublicHeadersTest, FacadeHoldsNothingButItsImplementation) {
    // One pointer: any other member would put the library's layout into every host.
    static_assert(sizeof(Tovik) == sizeof(void*));
    std::ifstream in(std::filesystem::path(TOVIK_SOURCE_DIR) / "include/TovikSDK/Tovik.h");
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    const auto privatePart = header.find("\nprivate:");
    ASSERT_NE(privatePart, std::string::npos);
    const std::string rest = header.substr(privatePart, header.find("\n};", privatePart) - privatePart);
    // Data members are the declarations that end in "_;" (or "_{...};").
    const std::regex member(R"((\w+_)\s*(\{[^}]*\})?\s*;)");
    std::vector<std::string> members;
    for (std::sregex_iterator it(rest.begin(), rest.end(), member), end; it != end; ++it) members.push_back((*it)[1]);
    EXPECT_EQ(members, std::vector<std::string>{"d_"});
    EXPECT_EQ(&Tovik::mainInstance(), &Tovik::mainInstance());
}

class PublicPropertiesTest : public FacadeFixture {};

TEST_F(PublicPropertiesTest, TrackTakesJsonTextOrAJsonValueAndKeepsTheEventWhenTheTextIsUnreadable) {
    struct Case {
        const char* name;
        std::function<void(Tovik&)> call;
        json recorded;
    };
    const Case cases[] = {
        {"text", [](Tovik& t) { t.trackJson("Text", R"({"plan": "pro", "seats": 3})"); }, json{{"plan", "pro"}, {"seats", 3}}},
        {"JSON value", [](Tovik& t) { t.track("Value", json{{"nested", {{"ok", true}}}}); }, json{{"nested", {{"ok", true}}}}},
        {"not JSON", [](Tovik& t) { t.trackJson("Unreadable", "{plan: pro"); }, json::object()},
        {"not an object", [](Tovik& t) { t.trackJson("Array", "[1, 2]"); }, json::object()},
    };
    initialize();
    ASSERT_TRUE(RunLoop::main().runUntil([] { return sessions().currentSession() != nullptr; }, 10));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.call(Tovik::mainInstance());
    }
    RunLoop::main().runFor(0.1);
    const auto all = currentEvents();
    const std::pair<const char*, json> expected[] = {
        {"Text", cases[0].recorded}, {"Value", cases[1].recorded}, {"Unreadable", cases[2].recorded}, {"Array", cases[3].recorded}};
    for (const auto& [key, value] : expected) {
        SCOPED_TRACE(key);
        const auto recorded = customEvents(all, key);
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0]->value(), value);
    }
}

TEST_F(PublicPropertiesTest, PropertyCallsRecordOnlyAJsonObject) {
    struct Case {
        const char* text;
        std::size_t recorded;
    };
    const Case cases[] = {{R"({"campaign": "winter"})", 1}, {"{\"campaign\": ", 0}, {"\"winter\"", 0}, {"", 0}};
    initialize();
    ASSERT_TRUE(RunLoop::main().runUntil([] { return sessions().currentSession() != nullptr; }, 10));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto sessionBefore = countOfType(currentEvents(), EventType::SessionProperty);
        const auto userBefore = countOfType(currentEvents(), EventType::UserProperty);
        Tovik::mainInstance().addSessionPropertiesJson(c.text);
        Tovik::mainInstance().addUserPropertiesJson(c.text);
        RunLoop::main().runFor(0.1);
        EXPECT_EQ(countOfType(currentEvents(), EventType::SessionProperty) - sessionBefore, c.recorded);
        EXPECT_EQ(countOfType(currentEvents(), EventType::UserProperty) - userBefore, c.recorded);
    }
    // A JSON value goes the same way.
    const auto before = countOfType(currentEvents(), EventType::SessionProperty);
    Tovik::mainInstance().addSessionProperties(json{{"abTest", "B"}});
    RunLoop::main().runFor(0.1);
    EXPECT_EQ(countOfType(currentEvents(), EventType::SessionProperty) - before, 1u);
}

}  // namespace
}  // namespace tovik::facadetest
