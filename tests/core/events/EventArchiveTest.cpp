// The keyed-archive form of every event class: what survives a termination in the session archive.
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
#include "platform/foundation/Exception.h"
#include "platform/foundation/KeyedArchive.h"

namespace tovik {
namespace {

using nlohmann::json;

// Finds the first value stored under `key` anywhere in a decoded CBOR tree.
const json* findKey(const json& node, const std::string& key) {
    // The search is depth first, and an object's own member wins over the same key deeper down.
    // The returned pointer points into the caller's tree, so that tree must outlive it.
    if (node.is_object()) {
        if (auto it = node.find(key); it != node.end()) return &*it;
        for (const auto& item : node.items()) {
            if (const json* found = findKey(item.value(), key)) return found;
        }
    } else if (node.is_array()) {
        for (const auto& item : node) {
            if (const json* found = findKey(item, key)) return found;
        }
    }
    return nullptr;
}

AbstractEventPtr roundTrip(const AbstractEvent& event) {
    // Registration comes before decoding so that the class names stored in the archive can be
    // turned back into event objects. Repeating it for each round trip is harmless to these tests.
    AbstractEvent::registerArchiveClasses();
    return platform::KeyedUnarchiver::unarchiveAs<AbstractEvent>(platform::KeyedArchiver::archivedData(event));
}

TEST(EventArchiveTest, EveryClassComesBackWithItsTypeFieldsAndNumbers) {
    // The session information event takes its payload from this environment, and the comparison
    // below serialises both the original and the restored event. Both must see the same three
    // answers, so the environment stays in place until the loop is done.
    SessionInternalPropertyEvent::setEnvironment({[] { return std::optional<std::string>("2.0"); },
                                                  [] { return std::string("3g"); },
                                                  [] { return std::optional<std::string>("low"); }});
    // The hex escape ends after 0b because U is not a hexadecimal digit; a following letter from A
    // to F would be swallowed into the escape.
    const std::string path = "UIWindow\x0bUIButton";
    std::vector<AbstractEventPtr> events{
        std::make_shared<AbstractEvent>(0, "plain", 0),
        std::make_shared<PageSizeEvent>(1, 2, 3, 4),
        std::make_shared<ScrollOffsetEvent>(-1, 9),
        std::make_shared<NativePageViewEvent>(0, "", 0, "Screen", "Title"),
        std::make_shared<ResizeEvent>(platform::Size{10, 20}, platform::Size{30, 40}, platform::Point{5, 6}),
        std::make_shared<CustomEvent>(0, "", 0, "Buy", json{{"sku", "A-1"}, {"n", 2}}),
        std::make_shared<TapEvent>(1, 2, path, "OK"),
        std::make_shared<PressEvent>(3, 4, path, "Hold"),
        std::make_shared<SwipeEvent>(5, 6, path, "", 3),
        std::make_shared<PinchEvent>(7, 8, path, "", 1),
        std::make_shared<UserPropertyEvent>(0, "", 0, "u", json{{"a", 1}}),
        std::make_shared<SessionPropertyEvent>(0, "", 0, json{{"b", false}}),
        std::make_shared<IdentityEvent>(0, "", 0, "u", "who"),
        std::make_shared<SessionStartEvent>(0, "0", 0),
        std::make_shared<SessionEndEvent>(),
        std::make_shared<ViewStartEvent>(0, "", 0),
        std::make_shared<ViewEndEvent>(0, "", 0),
        std::make_shared<DeviceInformationEvent>(),
        std::make_shared<DeviceOrientationEvent>(0, "", 0, 320, 480, "landscape"),
        std::make_shared<ShakeEvent>(),
        std::make_shared<SessionInternalPropertyEvent>(0),
        SessionInternalPropertyEvent::withMp4Size(77, -3),
        std::make_shared<SessionInternalPropertyEvent>(2, json{{"rs", "sta"}}),
    };
    // The shared numbers are set after construction, so each class must carry 12, -250 and 3
    // through the archive whatever its constructor put there. The final dictionary comparison
    // covers the payload fields, which differ from class to class.
    for (const auto& event : events) {
        event->setId(12);
        event->setT(-250);  // a relative time may be negative
        event->setP(3);
        AbstractEventPtr back = roundTrip(*event);
        // A null result stops the test here, since the lines below dereference the restored event.
        ASSERT_TRUE(back) << event->archiveClassName();
        EXPECT_EQ(back->archiveClassName(), event->archiveClassName());
        EXPECT_EQ(back->eventType(), event->eventType());
        EXPECT_EQ(back->id(), 12u);
        EXPECT_EQ(back->t(), -250);
        EXPECT_EQ(back->p(), 3u);
        EXPECT_EQ(back->x(), event->x());
        EXPECT_EQ(back->asJsonDictionary(), event->asJsonDictionary()) << event->archiveClassName();
    }
    SessionInternalPropertyEvent::setEnvironment({});
}

TEST(EventArchiveTest, PlainEventStoresMinusOneAsItsType) {
    AbstractEvent event;
    EXPECT_EQ(event.eventType(), EventType::Unknown);
    // The raw CBOR is inspected instead of a restored event, because a round trip would show only
    // that writer and reader agree, not which number is stored.
    const json tree = json::from_cbor(platform::KeyedArchiver::archivedData(event));
    const json* type = findKey(tree, "eventType");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->get<std::int64_t>(), -1);
}

// The device texts are not archived: a restored event describes the device it is uploaded from.
TEST(EventArchiveTest, RestoredDeviceInformationDescribesTheCurrentDevice) {
    DeviceFacts::setProvider([] {
        DeviceFacts facts;
        facts.model = "iPhone";
        facts.systemName = "iOS";
        facts.systemVersion = "16.0";
        return facts;
    });
    // The original is serialised once before archiving, so device texts it might have gathered as
    // an iPhone would show up in the restored event if the archive carried them.
    auto event = std::make_shared<DeviceInformationEvent>();
    (void)event->asJsonDictionary();
    AbstractEventPtr back = roundTrip(*event);
    // The device changes after decoding but before the restored event is serialised. Getting the
    // iPad values therefore shows that the facts are read when the JSON is built, not when the
    // archive is decoded.
    DeviceFacts::setProvider([] {
        DeviceFacts facts;
        facts.model = "iPad";
        facts.systemName = "iPadOS";
        facts.systemVersion = "18.1";
        return facts;
    });
    // The dictionary must be built before the provider is removed on the next line; the
    // expectations then work on a finished copy.
    const json d = back->asJsonDictionary()["d"];
    DeviceFacts::setProvider(nullptr);
    EXPECT_EQ(d["dm"], "ipad");
    EXPECT_EQ(d["ov"], "iPadOS 18.1");
    EXPECT_EQ(d["dt"], "Tablet");
}

// Properties nested beyond the JSON reader's limit come back as unreadable properties do: none (the
// event itself stays); at the limit they come back whole.
TEST(EventArchiveTest, CustomEventPropertiesNestedTooDeeplyComeBackAsNone) {
    // Each pass wraps the value in one more object, so depth 2 gives {"a":{"a":1}}. Moving the
    // inner value avoids copying the whole tree at each level.
    auto nested = [](std::size_t depth) {
        json value = 1;
        for (std::size_t i = 0; i < depth; ++i) value = json{{"a", std::move(value)}};
        return value;
    };
    // 256 is the last depth that comes back whole and 257 the first that loses its properties;
    // 2000 shows that far deeper input ends the same way instead of failing the decode.
    for (std::size_t depth : {std::size_t{256}, std::size_t{257}, std::size_t{2000}}) {
        auto restored = roundTrip(CustomEvent(0, "", 0, "Deep", nested(depth)));
        auto custom = std::dynamic_pointer_cast<CustomEvent>(restored);
        ASSERT_TRUE(custom) << depth;
        EXPECT_EQ(custom->key(), "Deep") << depth;
        EXPECT_EQ(custom->value().has_value(), depth <= 256) << depth;
    }
}

TEST(EventArchiveTest, MalformedBytesRaiseTheCatchableError) {
    AbstractEvent::registerArchiveClasses();
    const std::vector<std::uint8_t> garbage{0xff, 0x00, 0x13, 0x37};
    // The type matters as much as the throw: a parser exception escaping in its own type would
    // fail this expectation, and callers that catch platform::Exception would miss it.
    EXPECT_THROW(platform::KeyedUnarchiver::unarchive(garbage), platform::Exception);
}

}  // namespace
}  // namespace tovik
