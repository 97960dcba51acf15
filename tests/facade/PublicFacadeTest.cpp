// What a host compiles against: the public headers pull in no JSON library and no <mutex> or
// <atomic>, the facade class holds nothing but its implementation, and the property operations take
// JSON text (or any JSON value with dump()) in place of the library's own JSON type.
//
// The public headers come first, alone, so that the include guards below tell what they pulled in.
#include "TovikSDK/Tovik.h"
#include "TovikSDK/TovikConstants.h"
#include "TovikSDK/TovikCrashCapture.h"
#include "TovikSDK/TovikExport.h"
#include "TovikSDK/TovikProperty.h"
#include "TovikSDK/TovikSDKDebugProtocol.h"
#include "TovikSDK/TovikVersion.h"

namespace {
#if defined(INCLUDE_NLOHMANN_JSON_HPP_) || defined(INCLUDE_NLOHMANN_JSON_FWD_HPP_)
// These constants are fixed before any other include, because the headers that follow bring in
// JSON, <mutex> and <atomic> themselves. Moving an include above this block would make the checks
// say nothing about the public headers.
constexpr bool kPublicHeadersPullJson = true;
#else
constexpr bool kPublicHeadersPullJson = false;
#endif
#ifdef _GLIBCXX_MUTEX
// This is the include guard of libstdc++. With another standard library the macro is not defined
// and the constant stays false, which leaves the text scan of the headers as the effective check.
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

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "core/config/LogCapture.h"
#include "facade/FacadeTestSupport.h"

// POSIX leaves it to the program to declare this variable; the deep-nesting test copies it for its
// child.
extern char** environ;

namespace tovik::facadetest {
namespace {

using nlohmann::json;
using platform::RunLoop;

// Valid JSON text nested `depth` levels deep, inside an object: {"deep":[[[...]]]}.
std::string nestedText(std::size_t depth) {
    // The object itself is one more level: a depth of 2 gives {"deep":[[]]}, three levels in all.
    // So 255 makes exactly 256 levels and 300 makes 301.
    return "{\"deep\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// In a child process (this binary started again): the three text entry points with text nested
// 100,000 deep. A call that walks or copies such a value overflows the stack and the child dies by a
// signal; the parent sees that in place of a crash of the whole suite.
constexpr const char* kDeepChildVariable = "TOVIK_DEEP_PROPERTIES_CHILD";
// Differs from the 0 and 1 a gtest run returns, so a child that ran as an ordinary test binary
// cannot be taken for one that passed.
constexpr int kDeepChildReturned = 42;
constexpr int kDeepChildLoggedWrongly = 43;

// Ends with _exit on every path, so no static destructors or exit handlers run and the status
// tells only how the three calls went. A stack overflow never gets that far and shows as a signal.
[[noreturn]] void runDeepPropertiesChild() {
    const std::string text = nestedText(100000);
    testsupport::LogCapture log;
    auto& tovik = Tovik::mainInstance();
    try {
        tovik.trackJson("Deep", text);
        tovik.addSessionPropertiesJson(text);
        tovik.addUserPropertiesJson(text);
    } catch (...) {
        // Gives 44, so that a call that threw can be told from one that was not refused by name.
        _exit(kDeepChildLoggedWrongly + 1);
    }
    // Each entry point must have logged its own refusal exactly once. Merely surviving is not
    // enough.
    const bool named = log.count("track(\"Deep\"): the properties are not a JSON object") == 1 &&
                       log.count("addSessionProperties: the properties are not a JSON object") == 1 &&
                       log.count("addUserProperties: the properties are not a JSON object") == 1;
    _exit(named ? kDeepChildReturned : kDeepChildLoggedWrongly);
}

// Runs during static initialization, before main: in the child it does not return, so gtest never
// starts there. In a normal run the variable is not set and this is simply false.
[[maybe_unused]] const bool kRanAsDeepChild = [] {
    if (const char* role = std::getenv(kDeepChildVariable); role && *role) runDeepPropertiesChild();
    return false;
}();

// A host JSON value whose dump() throws.
struct ThrowingJsonValue {
    std::string dump() const { throw std::runtime_error("the host value broke"); }
};

TEST(PublicHeadersTest, PullInNoJsonLibraryMutexOrAtomic) {
    EXPECT_FALSE(kPublicHeadersPullJson);
    EXPECT_FALSE(kPublicHeadersPullMutex);
    EXPECT_FALSE(kPublicHeadersPullAtomic);

    // Every header of the public folder (also one added later and not listed above) names none of them.
    const std::regex forbidden(R"(^\s*#\s*include\s*[<"](nlohmann/[^>"]*|mutex|atomic)[>"])");
    // Counts the headers scanned, so that an empty folder cannot pass for a clean one.
    std::size_t headers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TOVIK_SOURCE_DIR) / "include/TovikSDK")) {
        // Only .h files directly in the folder are looked at; the iterator does not go into
        // subfolders.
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
    // Looks for the label at the start of a line, then cuts the text off at the next line that
    // starts with "};", the end of the class. The ASSERT keeps substr from being given npos.
    const auto privatePart = header.find("\nprivate:");
    ASSERT_NE(privatePart, std::string::npos);
    const std::string rest = header.substr(privatePart, header.find("\n};", privatePart) - privatePart);
    // Data members are the declarations that end in "_;" (or "_{...};").
    const std::regex member(R"((\w+_)\s*(\{[^}]*\})?\s*;)");
    std::vector<std::string> members;
    // The first capture group is the bare name, so a declaration ending in "d_;" yields "d_". A
    // further member with a trailing underscore makes the list differ.
    for (std::sregex_iterator it(rest.begin(), rest.end(), member), end; it != end; ++it) members.push_back((*it)[1]);
    EXPECT_EQ(members, std::vector<std::string>{"d_"});
    EXPECT_EQ(&Tovik::mainInstance(), &Tovik::mainInstance());
}

class PublicPropertiesTest : public FacadeFixture {};

TEST_F(PublicPropertiesTest, TrackTakesJsonTextOrAJsonValueAndKeepsTheEventWhenTheTextIsUnreadable) {
    // recorded is what the event must hold. Text that cannot be read, or that is not an object,
    // still gives the event, with an empty object as its value.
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
    // The session may start on a later turn of the run loop. Waiting for it keeps these calls from
    // taking the path for calls made before a session.
    ASSERT_TRUE(RunLoop::main().runUntil([] { return sessions().currentSession() != nullptr; }, 10));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.call(Tovik::mainInstance());
    }
    RunLoop::main().runFor(0.1);
    const auto all = currentEvents();
    // Pairs each event name with the case at the same index, so the order of the cases above
    // matters here.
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
    // Unlike track, these calls record nothing unless the text is an object. "\"winter\"" is valid
    // JSON but a string, and the empty text is no JSON at all.
    const Case cases[] = {{R"({"campaign": "winter"})", 1}, {"{\"campaign\": ", 0}, {"\"winter\"", 0}, {"", 0}};
    initialize();
    ASSERT_TRUE(RunLoop::main().runUntil([] { return sessions().currentSession() != nullptr; }, 10));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // One session collects the events of all the cases, so each case is judged by the
        // difference to these counts.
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

// Every form of the property entry points, as the host writes it: what is recorded (the "v" text
// that goes on the wire for a custom event, the payload of a property event), that nothing is thrown
// out of the call, and the log line that names a refused call.
TEST_F(PublicPropertiesTest, EveryFormIsRecordedOrRefusedByNameWithoutThrowing) {
    // A refused track call still has a wire text, "{}", because the event is kept; a refused
    // property call has none. logged need only be a part of the error line.
    struct Case {
        const char* name;
        std::function<void(Tovik&)> call;
        EventType type;
        std::optional<std::string> wire;  // none: nothing recorded
        std::string logged;               // "" : no error line
    };
    // 0xC3 opens a two-byte sequence, but "!" cannot continue it. The wire text must hold the
    // replacement character EF BF BD in its place and keep the "!" after it.
    const std::string invalidUtf8 = std::string("caf\xC3") + "!";
    // The limit is tested from both sides: nestedText(300) has 301 levels and is refused,
    // nestedText(255) has exactly 256 and passes. The texts with a NUL are built with an explicit
    // length (7 + 1 + 7 = 15, and 7 + 1 = 8), since a plain C string would end at the NUL and hide
    // it.
    const Case cases[] = {
        {"braced list of each kind",
         [](Tovik& t) {
             // The keys are given out of order and come back sorted, as the JSON library's default
             // object keeps them. 18446744073709551615 is the largest unsigned 64-bit value;
             // passing through a signed or floating type would change it.
             t.track("Braced", {{"text", "SPRING"}, {"count", 3}, {"negative", -2}, {"unsigned", 18446744073709551615ull},
                                {"ratio", 0.5}, {"gift", true}, {"name", std::string("ada")}});
         },
         EventType::Custom,
         R"({"count":3,"gift":true,"name":"ada","negative":-2,"ratio":0.5,"text":"SPRING","unsigned":18446744073709551615})",
         ""},
        {"braced session properties", [](Tovik& t) { t.addSessionProperties({{"plan", "pro"}, {"seats", 4}}); },
         EventType::SessionProperty, R"({"plan":"pro","seats":4})", ""},
        {"braced user properties", [](Tovik& t) { t.addUserProperties({{"vip", false}}); }, EventType::UserProperty,
         R"({"vip":false})", ""},
        {"dump() throws", [](Tovik& t) { t.track("Throwing", ThrowingJsonValue{}); }, EventType::Custom, "{}",
         "track(\"Throwing\"): the properties are not a JSON object (the value could not be written as JSON: the host "
         "value broke)"},
        {"dump() throws, session", [](Tovik& t) { t.addSessionProperties(ThrowingJsonValue{}); },
         EventType::SessionProperty, std::nullopt, "addSessionProperties: the properties are not a JSON object"},
        {"dump() throws, user", [](Tovik& t) { t.addUserProperties(ThrowingJsonValue{}); }, EventType::UserProperty,
         std::nullopt, "addUserProperties: the properties are not a JSON object"},
        {"invalid UTF-8 in a JSON value", [&](Tovik& t) { t.track("Utf8", json{{"city", invalidUtf8}}); },
         EventType::Custom, "{\"city\":\"caf\xEF\xBF\xBD!\"}", ""},
        {"invalid UTF-8 in a JSON value, user",
         [&](Tovik& t) { t.addUserProperties(json{{"city", invalidUtf8}}); }, EventType::UserProperty,
         "{\"city\":\"caf\xEF\xBF\xBD!\"}", ""},
        {"nested past the limit", [](Tovik& t) { t.trackJson("Deep", nestedText(300)); }, EventType::Custom, "{}",
         "track(\"Deep\"): the properties are not a JSON object (JSON text nested more than 256 levels deep)"},
        {"nested past the limit, session", [](Tovik& t) { t.addSessionPropertiesJson(nestedText(300)); },
         EventType::SessionProperty, std::nullopt, "addSessionProperties: the properties are not a JSON object (JSON text nested"},
        {"nested to the limit", [](Tovik& t) { t.trackJson("Limit", nestedText(255)); }, EventType::Custom,
         nestedText(255), ""},
        {"trailing NUL", [](Tovik& t) { t.trackJson("Nul", std::string("{\"a\":1}\0garbage", 15)); },
         EventType::Custom, "{}", "track(\"Nul\"): the properties are not a JSON object (the text holds a NUL character)"},
        {"trailing NUL, user",
         [](Tovik& t) { t.addUserPropertiesJson(std::string("{\"a\":1}\0", 8)); }, EventType::UserProperty,
         std::nullopt, "addUserProperties: the properties are not a JSON object (the text holds a NUL character)"},
        {"trailing garbage", [](Tovik& t) { t.trackJson("Garbage", R"({"a":1} {"b":2})"); }, EventType::Custom, "{}",
         "track(\"Garbage\"): the properties are not a JSON object"},
        {"trailing garbage, session", [](Tovik& t) { t.addSessionPropertiesJson(R"({"a":1}x)"); },
         EventType::SessionProperty, std::nullopt, "addSessionProperties: the properties are not a JSON object"},
    };
    initialize();
    ASSERT_TRUE(RunLoop::main().runUntil([] { return sessions().currentSession() != nullptr; }, 10));
    testsupport::LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the lines of the case before, so that the error count below belongs to this call
        // alone.
        log.clear();
        const auto before = currentEvents().size();
        EXPECT_NO_THROW(c.call(Tovik::mainInstance()));
        RunLoop::main().runFor(0.1);
        const auto all = currentEvents();
        // Only events added by this call are looked at. The min keeps the start inside the list
        // should it have become shorter than before, where begin() + before would run past the
        // end.
        std::vector<AbstractEventPtr> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
        std::vector<AbstractEventPtr> ofType;
        for (const auto& e : fresh) {
            // Other kinds of event may be recorded in the same 0.1 s, so only the expected type is
            // counted.
            if (e->eventType() == c.type) ofType.push_back(e);
        }
        if (!c.wire) {
            EXPECT_TRUE(ofType.empty());
        } else {
            // An ASSERT, because the first element is read right after it.
            ASSERT_EQ(ofType.size(), 1u);
            const json d = ofType[0]->asJsonDictionary().at("d");
            std::string wire;
            if (c.type == EventType::Custom) {
                wire = d.at("v").get<std::string>();
            } else {
                // As the upload writes it.
                wire = d.at("payload").dump(-1, ' ', false, json::error_handler_t::replace);
            }
            EXPECT_EQ(wire, *c.wire);
        }
        const auto errors = log.linesContaining("the properties are not a JSON object");
        if (c.logged.empty()) {
            // The streamed text is evaluated only when the check fails, that is, when errors has
            // an element, so front() is not called on an empty list.
            EXPECT_TRUE(errors.empty()) << errors.front().text;
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].text.find(c.logged), std::string::npos) << errors[0].text;
            // A refusal has to be logged as an error, not as a warning.
            EXPECT_EQ(errors[0].level, spdlog::level::err);
        }
    }
}

TEST_F(PublicPropertiesTest, TheFiveFormsPutIdenticalBytesOnTheWire) {
    initialize();
    ASSERT_TRUE(RunLoop::main().runUntil([] { return sessions().currentSession() != nullptr; }, 10));
    auto& tovik = Tovik::mainInstance();
    // The keys are deliberately in another order than in the two calls below; all three must still
    // give the same sorted text.
    tovik.track("Same", {{"b", "x"}, {"a", 1}, {"c", 2.25}});
    tovik.trackJson("Same", R"({"a": 1, "b": "x", "c": 2.25})");
    tovik.track("Same", json{{"a", 1}, {"b", "x"}, {"c", 2.25}});
    RunLoop::main().runFor(0.1);
    const auto recorded = customEvents(currentEvents(), "Same");
    ASSERT_EQ(recorded.size(), 3u);
    // Compares the "v" string itself and not a parsed value, so a difference in key order, spacing
    // or number format would fail.
    for (const auto& event : recorded) EXPECT_EQ(event->asJsonDictionary().at("d").at("v"), R"({"a":1,"b":"x","c":2.25})");
}

TEST(PublicPropertiesDeepTest, TextNested100000DeepIsRefusedWithoutOverflowingTheStack) {
    // Owns the strings envp points into. It must get its last entry before the pointers are taken,
    // because growing the vector moves the strings.
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) variables.emplace_back(*e);
    variables.push_back(std::string(kDeepChildVariable) + "=1");
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    // posix_spawn finds the end of the environment by this null pointer, as it does with argv.
    envp.push_back(nullptr);
    // Resolves the link to the path of the running binary, so the child is this same program with
    // the variable set.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    // Excludes every test. Should the child not take its role, it runs nothing and returns 0,
    // which is not the expected 42, and it cannot start children of its own.
    std::string filter = "--gtest_filter=-*";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself and does not report through errno, so 0 is the
    // only success.
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Checked before the exit code, because WEXITSTATUS has a meaning only for a child that exited
    // normally. A stack overflow ends up here, with the signal's number in the message.
    ASSERT_FALSE(WIFSIGNALED(status)) << "the child died by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kDeepChildReturned) << "43: a call was not refused by name; 44: a call threw";
}

}  // namespace
}  // namespace tovik::facadetest
