// The JSON form of every event class: the contract with the collection service.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/events/CustomEvent.h"
#include "core/support/DeviceFacts.h"
#include "core/events/DeviceInformationEvent.h"
#include "core/events/DeviceOrientationEvent.h"
#include "core/events/IdentityEvent.h"
#include "core/events/NativePageViewEvent.h"
#include "core/events/PageSizeEvent.h"
#include "core/events/PinchEvent.h"
#include "core/events/PressEvent.h"
#include "core/events/ResizeEvent.h"
#include "core/events/ScrollOffsetEvent.h"
#include "core/events/SessionEndEvent.h"
#include "core/events/SessionInternalPropertyEvent.h"
#include "core/events/SessionPropertyEvent.h"
#include "core/events/SessionStartEvent.h"
#include "core/events/ShakeEvent.h"
#include "core/events/SwipeEvent.h"
#include "core/events/TapEvent.h"
#include "core/events/UserPropertyEvent.h"
#include "core/events/ViewEndEvent.h"
#include "core/events/ViewStartEvent.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/Screen.h"

namespace tovik {
namespace {

using nlohmann::json;

// Builds one event per table row, gives it fixed base numbers and compares its whole dictionary
// with the expected one. The fixture first pins the session environment, the device facts and the
// screen, since some payloads are read from these globals. Separate tests then cover rules that
// one row cannot show: the time rewrite kept by the event, the unsigned form of negative times,
// absent members and missing device data. Serialising can change an event, so the order of
// setting, writing and reading matters in these tests.
const std::string kPath = "UIWindow\x0bUIView\x0bUIButton";

// The event is held as a factory, not as an object, because the table is evaluated when the tests
// are registered, before SetUp has run. Calling it inside the test body builds the event under the
// pinned device, screen and environment.
struct JsonCase {
    std::string name;
    std::function<AbstractEventPtr()> make;
    json expectedD;  // the "d" member
};

class EventJsonTest : public ::testing::TestWithParam<JsonCase> {
protected:
    void SetUp() override {
        // The three callables supply, in order, the app version, the network name and the video
        // quality. The quality "High" reaches the payload as the letter "H".
        SessionInternalPropertyEvent::setEnvironment({[] { return std::optional<std::string>("4.2"); },
                                                      [] { return std::string("4g"); },
                                                      [] { return std::optional<std::string>("High"); }});
        // The description is preferred over the plain model and the simulator flag adds a suffix,
        // which gives "ipad pro simulator" in the device information row.
        DeviceFacts::setProvider([] {
            DeviceFacts facts;
            facts.model = "iPad";
            facts.modelDescription = "iPad Pro";
            facts.systemName = "iPadOS";
            facts.systemVersion = "17.2";
            facts.isSimulator = true;
            return facts;
        });
        // The fractional size makes rounding visible: 834.4 becomes "834" and 1194.6 becomes
        // "1195". The scale of 2 does not multiply these numbers.
        platform::Screen::setMainScreen(std::make_shared<platform::Screen>(platform::Rect(0, 0, 834.4, 1194.6), 2));
    }
    // All three are process-wide, so without this the tests that follow would run on the simulated
    // iPad.
    void TearDown() override {
        SessionInternalPropertyEvent::setEnvironment({});
        DeviceFacts::setProvider(nullptr);
        platform::Screen::resetMainScreen();
    }
};

TEST_P(EventJsonTest, WritesTheBaseMembersAndItsPayload) {
    const JsonCase& c = GetParam();
    AbstractEventPtr event = c.make();
    event->setId(3);
    // 1520 lies below the limit at which serialising rewrites the time, so it must come out
    // unchanged.
    event->setT(1520);
    event->setP(2);
    const json out = event->asJsonDictionary();

    // Comparing the whole object also catches unexpected extra members, which separate lookups
    // would miss.
    EXPECT_EQ(out, (json{{"id", 3}, {"x", event->x()}, {"t", 1520}, {"p", 2}, {"d", c.expectedD}})) << out.dump();
    // The sequence number, time and page index are unsigned numbers; the type code is signed.
    EXPECT_TRUE(out["id"].is_number_unsigned());
    // These type checks are needed because the JSON library treats a signed 3 and an unsigned 3 as
    // equal, so the comparison above cannot tell them apart.
    EXPECT_TRUE(out["t"].is_number_unsigned());
    EXPECT_TRUE(out["p"].is_number_unsigned());
    EXPECT_TRUE(out["d"]["et"].is_number_integer());
    // The integer check above is true for unsigned numbers too; only this line establishes that
    // the type code is signed.
    EXPECT_FALSE(out["d"]["et"].is_number_unsigned());
}

// Adds the type code to a copy of the given members, so d(54) is {"et":54} and a row lists only
// what is particular to its class.
json d(int type, json members = json::object()) {
    members["et"] = type;
    return members;
}

INSTANTIATE_TEST_SUITE_P(
    EveryClass, EventJsonTest,
    ::testing::Values(
        JsonCase{"Tap", [] { return std::make_shared<TapEvent>(120, 340, kPath, "Buy"); },
                 d(32, {{"ps", {{"x", 120}, {"y", 340}}}, {"source", {{"elements", kPath}}}, {"v", "Buy"}})},
        // Taps keep negative positions: only scroll offsets are clamped.
        JsonCase{"PressKeepsNegativePosition", [] { return std::make_shared<PressEvent>(-7, 5, kPath, "Hold"); },
                 d(33, {{"ps", {{"x", -7}, {"y", 5}}}, {"source", {{"elements", kPath}}}, {"v", "Hold"}})},
        JsonCase{"Swipe", [] { return std::make_shared<SwipeEvent>(1, 2, kPath, "", 4); },
                 d(34, {{"ps", {{"x", 1}, {"y", 2}}}, {"source", {{"elements", kPath}}}, {"v", ""}, {"d", 4}})},
        JsonCase{"Pinch", [] { return std::make_shared<PinchEvent>(1, 2, kPath, "Map", 1); },
                 d(35, {{"ps", {{"x", 1}, {"y", 2}}}, {"source", {{"elements", kPath}}}, {"v", "Map"}, {"e", 1}})},
        JsonCase{"ScrollOffsetClampsNegatives", [] { return std::make_shared<ScrollOffsetEvent>(-5, 30); },
                 d(4, {{"ps", {{"x", 0}, {"y", 30}}}})},
        // Zero real width falls back to the screen; zero screen height falls back to the real one.
        JsonCase{"ResizeExample",
                 [] {
                     // The width 0 is replaced by 375 and the other height 0 by 812.7. Fractions
                     // are cut, not rounded: 812.7 gives 812 and 10.9 gives 10. The offset -3 is
                     // clamped to 0.
                     return std::make_shared<ResizeEvent>(platform::Size{0, 812.7}, platform::Size{375, 0},
                                                          platform::Point{-3, 10.9});
                 },
                 d(25, {{"zi", {{"w", 375}, {"h", 812}, {"cw", 375}, {"ch", 812}}}, {"ps", {{"x", 0}, {"y", 10}}}})},
        JsonCase{"ResizeNotANumberDoesNotBreak",
                 [] {
                     // Not-a-number counts as a missing width, so 320 takes its place. The offset
                     // 1e300 saturates at the largest signed 64-bit value and -1e300 clamps to 0;
                     // a plain cast of either to an integer would be undefined behaviour in C++.
                     return std::make_shared<ResizeEvent>(platform::Size{NAN, 10}, platform::Size{320, 480},
                                                          platform::Point{1e300, -1e300});
                 },
                 d(25, {{"zi", {{"w", 320}, {"h", 10}, {"cw", 320}, {"ch", 480}}},
                        {"ps", {{"x", 9223372036854775807LL}, {"y", 0}}}})},
        // The window size goes under "avs", the content size under "sz".
        JsonCase{"PageSizeSwapsItsMembers", [] { return std::make_shared<PageSizeEvent>(375, 2000, 375, 812); },
                 d(3, {{"avs", {{"w", 375}, {"h", 812}}}, {"sz", {{"w", 375}, {"h", 2000}}}, {"m", true}, {"v", 0}})},
        JsonCase{"PageView",
                 [] { return std::make_shared<NativePageViewEvent>(0, "", 0, "HomeViewController", "Home"); },
                 d(18, {{"url", "HomeViewController"}, {"t", "Home"}})},
        // The properties travel as a compact JSON text with sorted keys.
        JsonCase{"CustomValueIsSortedCompactText",
                 [] {
                     // The members are given as total, items, a and come out as a, items, total,
                     // while the array keeps its own order. The accented letter is written as it
                     // is, not as an escape.
                     return std::make_shared<CustomEvent>(0, "", 0, "Checkout",
                                                          json{{"total", 12.5}, {"items", {1, 2}}, {"a", "é"}});
                 },
                 d(30, {{"k", "Checkout"}, {"v", R"({"a":"é","items":[1,2],"total":12.5})"}})},
        JsonCase{"CustomWithoutProperties",
                 [] { return std::make_shared<CustomEvent>(0, "", 0, "Tapped", json::object()); },
                 d(30, {{"k", "Tapped"}, {"v", "{}"}})},
        JsonCase{"UserProperty",
                 [] { return std::make_shared<UserPropertyEvent>(0, "", 0, "u-1", json{{"plan", "pro"}}); },
                 d(51, {{"userId", "u-1"}, {"payload", {{"plan", "pro"}}}})},
        JsonCase{"SessionProperty",
                 [] { return std::make_shared<SessionPropertyEvent>(0, "", 0, json{{"cart", 3}}); },
                 d(52, {{"payload", {{"cart", 3}}}})},
        JsonCase{"Identity", [] { return std::make_shared<IdentityEvent>(0, "", 0, "u-1", "ann@example.com"); },
                 d(53, {{"userId", "u-1"}, {"identity", "ann@example.com"}})},
        JsonCase{"SessionStart", [] { return std::make_shared<SessionStartEvent>(0, "0", 0); }, d(54)},
        JsonCase{"SessionEnd", [] { return std::make_shared<SessionEndEvent>(); }, d(55)},
        JsonCase{"ViewStart", [] { return std::make_shared<ViewStartEvent>(0, "", 0); }, d(56)},
        JsonCase{"ViewEnd", [] { return std::make_shared<ViewEndEvent>(0, "", 0); }, d(57)},
        JsonCase{"Shake", [] { return std::make_shared<ShakeEvent>(); }, d(62)},
        JsonCase{"Orientation",
                 [] { return std::make_shared<DeviceOrientationEvent>(0, "", 0, 375.4, 812.6, "portrait"); },
                 d(60, {{"w", "375"}, {"h", "813"}, {"o", "portrait"}})},
        JsonCase{"DeviceInformation", [] { return std::make_shared<DeviceInformationEvent>(); },
                 d(58, {{"dt", "Tablet"},
                        {"df", "Apple"},
                        {"dm", "ipad pro simulator"},
                        {"on", "iPadOS"},
                        {"ov", "iPadOS 17.2"},
                        {"sw", "834"},
                        {"sh", "1195"}})},
        JsonCase{"SessionInformation", [] { return std::make_shared<SessionInternalPropertyEvent>(0); },
                 d(65, {{"payload", {{"Network", "4g"}, {"App Version", "4.2"}, {"Mp4 Quality", "H"}}}})},
        // Size and length are texts, not numbers.
        JsonCase{"VideoFileSizesAreTexts",
                 [] { return SessionInternalPropertyEvent::withMp4Size(1048576, 12); },
                 d(65, {{"payload", {{"mp4_size", "1048576"}, {"mp4_len", "12"}}}})},
        JsonCase{"AdditionalInformation",
                 [] { return std::make_shared<SessionInternalPropertyEvent>(2, json{{"bt", "d"}, {"dev", true}}); },
                 d(65, {{"payload", {{"bt", "d"}, {"dev", true}}}})},
        JsonCase{"AdditionalInformationWithoutDictionary",
                 [] { return std::make_shared<SessionInternalPropertyEvent>(2, std::nullopt); },
                 d(65, {{"payload", json::object()}})},
        // A dictionary is kept for type 2 only.
        JsonCase{"UnknownTypeHasEmptyPayload",
                 [] { return std::make_shared<SessionInternalPropertyEvent>(3, json{{"rs", "sta"}}); },
                 d(65, {{"payload", json::object()}})}),
    [](const ::testing::TestParamInfo<JsonCase>& info) { return info.param.name; });

TEST(EventJsonRulesTest, QualityLetters) {
    struct Case {
        std::optional<std::string> name;
        std::string letter;
    };
    // Case does not matter, and both an unknown name and an absent one fall back to "M".
    for (const Case& c : std::vector<Case>{{"high", "H"}, {"MEDIUM", "M"}, {"Low", "L"}, {"ultra", "M"}, {std::nullopt, "M"}}) {
        EXPECT_EQ(SessionInternalPropertyEvent::qualityLetter(c.name), c.letter) << c.name.value_or("<none>");
    }
}

TEST(EventJsonRulesTest, TimeAboveTenMillionIsRewrittenOnTheEventItself) {
    struct Case {
        std::int64_t t;
        std::uint64_t expected;
    };
    // The limit is exclusive: 10,000,000 stays as it is, and 10,000,001 is the first time to
    // become 8000.
    for (const Case& c : std::vector<Case>{{10'000'001, 8000}, {10'000'000, 10'000'000}, {123, 123}}) {
        auto event = std::make_shared<ShakeEvent>();
        event->setId(7);
        event->setT(c.t);
        EXPECT_EQ(event->asJsonDictionary()["t"].get<std::uint64_t>(), c.expected) << c.t;
        // The event must be read after it is serialised, as the rewrite happens there and not in
        // setT. Since 8000 is below the limit, writing the event again leaves it alone.
        EXPECT_EQ(event->t(), static_cast<std::int64_t>(c.expected)) << "the rewrite is kept by the event";
    }
}

TEST(EventJsonRulesTest, NegativeTimeIsWrittenAsItsUnsignedPattern) {
    auto event = std::make_shared<SessionStartEvent>(0, "0", -4);
    const json out = event->asJsonDictionary();
    ASSERT_TRUE(out["t"].is_number_unsigned());
    // This is 2 to the power of 64 minus 4, the bit pattern of -4 read as an unsigned number.
    EXPECT_EQ(out["t"].get<std::uint64_t>(), 18446744073709551612ULL);
    // The text is searched as well, because the value read back through get would be the same if
    // the number had been stored as signed.
    EXPECT_EQ(out.dump().find("-4"), std::string::npos);
}

// Absent member values make the whole event an empty object, before the time is touched.
TEST(EventJsonRulesTest, AbsentFieldGivesEmptyObjectAndKeepsTheTime) {
    // Each event lacks exactly one member, and that is enough to drop even its id and time from
    // the output.
    std::vector<AbstractEventPtr> events{
        std::make_shared<NativePageViewEvent>(0, "", 0, std::nullopt, "Home"),
        std::make_shared<CustomEvent>(0, "", 0, "k", std::nullopt),
        std::make_shared<TapEvent>(1, 2, kPath, std::nullopt),
        std::make_shared<IdentityEvent>(0, "", 0, std::nullopt, "id"),
        std::make_shared<DeviceOrientationEvent>(0, "", 0, 1, 2, std::nullopt),
    };
    for (const auto& event : events) {
        // 20,000,000 is above the rewrite limit, so a rewrite done before the absent member was
        // noticed would leave 8000 behind.
        event->setT(20'000'000);
        EXPECT_EQ(event->asJsonDictionary(), json::object()) << event->archiveClassName();
        EXPECT_EQ(event->t(), 20'000'000) << event->archiveClassName();
    }
}

TEST(EventJsonRulesTest, TapWithoutElementPathRaisesToItsCreator) {
    // An absent element path fails at construction, unlike an absent tap value, which is accepted
    // and only empties the dictionary later.
    EXPECT_THROW(TapEvent(1, 2, std::nullopt, "v"), platform::Exception);
}

// A swipe restored without a position keeps its base members and writes an empty "d".
TEST(EventJsonRulesTest, SwipeWithoutPositionWritesEmptyPayload) {
    struct BareSwipe : platform::Codable {
        std::string archiveClassName() const override { return "SwipeEvent"; }
        void encodeWithCoder(platform::KeyedArchiver& coder) const override {
            coder.encodeInt64("eventId", 5);
            coder.encodeString("eventName", "");
            coder.encodeInt64("eventTime", 900);
            coder.encodeInt64("eventPage", 1);
        }
    };
    AbstractEvent::registerArchiveClasses();
    auto swipe = platform::KeyedUnarchiver::unarchiveAs<SwipeEvent>(platform::KeyedArchiver::archivedData(BareSwipe()));
    ASSERT_TRUE(swipe);
    // The payload lacks even its type code, while the base members survive; this differs from an
    // absent member value, which empties the whole event.
    EXPECT_EQ(swipe->asJsonDictionary(), (json{{"id", 5}, {"x", ""}, {"t", 900}, {"p", 1}, {"d", json::object()}}));
}

TEST(EventJsonRulesTest, DeviceInformationDefaultsWithoutScreenOrModel) {
    // Empty facts are not the same as no provider: this simulates a device that reports nothing,
    // whereas a null provider removes the override.
    DeviceFacts::setProvider([] { return DeviceFacts{}; });
    // A null main screen means there is none, which yields the "0" sizes; resetMainScreen below
    // undoes the override.
    platform::Screen::setMainScreen(nullptr);
    auto event = std::make_shared<DeviceInformationEvent>();
    // The event reads the device while it is being written, so this must happen before the
    // overrides are removed.
    const json out = event->asJsonDictionary()["d"];
    DeviceFacts::setProvider(nullptr);
    platform::Screen::resetMainScreen();
    EXPECT_EQ(out["dt"], "Smartphone");
    EXPECT_EQ(out["dm"], "iphone");
    EXPECT_EQ(out["on"], "iOS");
    EXPECT_EQ(out["sw"], "0");
    EXPECT_EQ(out["sh"], "0");
}

}  // namespace
}  // namespace tovik
