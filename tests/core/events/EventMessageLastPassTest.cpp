// The last pass of the batch ordering applies the serialisation's time rewrite without building the
// dictionaries it would throw away. These tests hold it to the full build: twin batches, one whose
// events build their whole dictionary in that pass, must end alike in every observable way.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/sinks/ostream_sink.h>

#include "core/EventMessage.h"
#include "core/events/CustomEvent.h"
#include "core/support/DeviceFacts.h"
#include "core/events/DeviceInformationEvent.h"
#include "core/events/IdentityEvent.h"
#include "core/events/NativePageViewEvent.h"
#include "core/events/PageSizeEvent.h"
#include "core/events/ScrollOffsetEvent.h"
#include "core/events/SessionInternalPropertyEvent.h"
#include "core/events/SessionStartEvent.h"
#include "core/events/TapEvent.h"
#include "core/events/ViewStartEvent.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/logging/Log.h"

namespace tovik {
namespace {

using nlohmann::json;

constexpr std::int64_t B = 1'700'000'000'000;

// An event of class E that builds its whole dictionary whenever only the effects are asked for: the
// pass as it was before it learnt to skip the build.
template <class E>
class FullBuild : public E {
public:
    using E::E;

protected:
    bool payloadHasEffects() const override { return true; }
};

template <class E, class... Args>
AbstractEventPtr make(bool full, Args&&... args) {
    if (full) return std::make_shared<FullBuild<E>>(std::forward<Args>(args)...);
    return std::make_shared<E>(std::forward<Args>(args)...);
}

enum class Kind {
    SessionStart,
    ViewStart,
    PageView,
    PageViewWithoutUrl,  // an absent member: its dictionary is empty and its time never rewritten
    PageSize,
    Custom,
    CustomWithoutKey,
    CustomWithBadText,  // logged each time it is written
    Tap,
    Scroll,
    Identity,
    SessionInformation,
    DeviceInformation,  // reads the device each time it is written
};
constexpr int kKinds = 13;

// One event of a batch: t is the time it is created with (0: stamped by the batch), page the index
// the session would give it.
struct Spec {
    Kind kind;
    std::int64_t t;
    std::uint64_t page;
};

AbstractEventPtr build(const Spec& spec, bool full) {
    AbstractEventPtr event;
    switch (spec.kind) {
        case Kind::SessionStart: event = make<SessionStartEvent>(full, 0, "0", 0); break;
        case Kind::ViewStart: event = make<ViewStartEvent>(full, 0, "", 0); break;
        case Kind::PageView: event = make<NativePageViewEvent>(full, 0, "", 0, "Home", "Home"); break;
        case Kind::PageViewWithoutUrl:
            event = make<NativePageViewEvent>(full, 0, "", 0, std::nullopt, "Home");
            break;
        case Kind::PageSize: event = make<PageSizeEvent>(full, 375, 2000, 375, 812); break;
        case Kind::Custom:
            event = make<CustomEvent>(full, 0, "", 0, "step", json{{"plan", "gold"}, {"n", 3}});
            break;
        case Kind::CustomWithoutKey:
            event = make<CustomEvent>(full, 0, "", 0, std::nullopt, json::object());
            break;
        case Kind::CustomWithBadText:
            event = make<CustomEvent>(full, 0, "", 0, "bad", json{{"text", "caf\xE9"}});
            break;
        case Kind::Tap: event = make<TapEvent>(full, 10, 20, "UIView\vUIButton", "Buy"); break;
        case Kind::Scroll: event = make<ScrollOffsetEvent>(full, 0, 300); break;
        case Kind::Identity: event = make<IdentityEvent>(full, 0, "", 0, "user", "mail"); break;
        case Kind::SessionInformation:
            event = make<SessionInternalPropertyEvent>(
                full, static_cast<std::uint64_t>(SessionInternalPropertyPayloadType::SessionInformation));
            break;
        case Kind::DeviceInformation: event = make<DeviceInformationEvent>(full, 0, "", 0); break;
    }
    event->setT(spec.t);
    return event;
}

// Everything the ordering leaves behind that anyone can see.
struct Outcome {
    std::int64_t timeStamp = 0;
    std::vector<int> order;  // indices into the specs; -1 for the page view fetched from the screen
    std::vector<std::int64_t> times;
    std::vector<std::uint64_t> ids, pages;
    int deviceReads = 0;  // how often the device was read while ordering
    std::string log;      // what the ordering wrote to the log
    std::string wire;     // the events written afterwards, as the uploader writes them

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "ts " << o.timeStamp << " reads " << o.deviceReads << " log '" << o.log << "'\n  order";
    for (int i : o.order) *os << ' ' << i;
    *os << "\n  times";
    for (auto t : o.times) *os << ' ' << t;
    *os << "\n  wire " << o.wire;
}

class EventMessageLastPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main().adoptCurrentThreadAsMain();
        DeviceFacts::setProvider([this] {
            ++deviceReads_;
            DeviceFacts facts;
            facts.model = "iPhone";
            facts.systemName = "iOS";
            facts.systemVersion = "17." + std::to_string(deviceReads_);  // each read tells itself apart
            return facts;
        });
        platform::OSLogSink::shared()->setWriter([](const std::string&) {});  // the captured log is enough
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
        sink_->set_pattern("%v|");
        platform::Log::addSink(sink_);
    }
    void TearDown() override {
        platform::Log::removeSink(sink_);
        platform::OSLogSink::shared()->setWriter(nullptr);
        DeviceFacts::setProvider(nullptr);
        EventMessage::setPageViewProvider(nullptr);
    }

    // Builds the batch of `specs`, orders it and writes its events.
    Outcome order(const std::vector<Spec>& specs, bool full, bool screenHasPage) {
        EventMessage::setPageViewProvider([full, screenHasPage]() -> AbstractEventPtr {
            if (!screenHasPage) return nullptr;
            return make<NativePageViewEvent>(full, 0, "", B + 2500, "Shown", "Shown");
        });
        auto batch = std::make_shared<EventMessage>("site", "user", "session", B, std::vector<AbstractEventPtr>{});
        std::map<const AbstractEvent*, int> index;
        for (std::size_t i = 0; i < specs.size(); ++i) {
            AbstractEventPtr event = build(specs[i], full);
            batch->addEvent(event, B + 50);
            event->setP(specs[i].page);
            index[event.get()] = static_cast<int>(i);
        }
        deviceReads_ = 0;
        log_.str("");

        batch->setOrderwise();

        Outcome out;
        out.deviceReads = deviceReads_;
        out.log = log_.str();
        out.timeStamp = batch->timeStamp();
        json written = json::array();
        for (const auto& event : batch->eventsSet()) {
            auto found = index.find(event.get());
            out.order.push_back(found == index.end() ? -1 : found->second);
            out.times.push_back(event->t());
            out.ids.push_back(event->id());
            out.pages.push_back(event->p());
            written.push_back(event->asJsonDictionary());
        }
        out.wire = written.dump(-1, ' ', false, json::error_handler_t::replace);
        return out;
    }

    void expectSameAsFullBuild(const std::vector<Spec>& specs, bool screenHasPage) {
        const Outcome fast = order(specs, false, screenHasPage);
        const Outcome full = order(specs, true, screenHasPage);
        EXPECT_EQ(fast, full);
    }

    int deviceReads_ = 0;
    std::ostringstream log_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// The worked ordering example, then batches whose last pass rewrites huge times and places the
// opening events again on relative times.
TEST_F(EventMessageLastPassTest, ChosenBatchesEndAsWithTheFullBuild) {
    const std::vector<std::vector<Spec>> batches = {
        {{Kind::SessionStart, B + 500, 0}, {Kind::ViewStart, B + 2000, 0}, {Kind::Tap, B + 1000, 0},
         {Kind::PageView, B + 3000, 1}, {Kind::PageSize, B + 3000, 1}, {Kind::Custom, B + 4000, 1},
         {Kind::Custom, B + 4000, 1}},
        {{Kind::Tap, B, 0}, {Kind::SessionStart, B + 300'000, 0}, {Kind::PageView, B + 300'010, 0},
         {Kind::Tap, B + 3'000'000, 0}},
        {{Kind::Tap, B + 1, 0}, {Kind::Tap, B + 50'000'000, 0}, {Kind::PageViewWithoutUrl, B + 60'000'000, 0},
         {Kind::DeviceInformation, 0, 0}, {Kind::SessionInformation, B + 90'000'000, 0}},
        {{Kind::SessionStart, B + 10, 0}, {Kind::ViewStart, B + 2000, 0}, {Kind::Custom, B + 20'000'000, 0},
         {Kind::CustomWithBadText, B + 30'000'000, 0}, {Kind::CustomWithBadText, B + 40, 0},
         {Kind::CustomWithoutKey, B + 30'000'000, 0}, {Kind::DeviceInformation, B + 12'000'000, 0}},
    };
    for (std::size_t i = 0; i < batches.size(); ++i) {
        SCOPED_TRACE("batch " + std::to_string(i));
        expectSameAsFullBuild(batches[i], false);
        expectSameAsFullBuild(batches[i], true);
    }
}

TEST_F(EventMessageLastPassTest, RandomBatchesEndAsWithTheFullBuild) {
    std::mt19937 random(20240611);
    // Times with many ties, some before the batch, some hours or years after it.
    const std::vector<std::int64_t> offsets = {0,       0,         1,          3,          500,        1000,
                                               2000,    2000,      3000,       4000,       -1000,      900'000,
                                               999'996, 2'000'000, 10'000'000, 10'000'001, 40'000'000, 60'000'000'000};
    for (int round = 0; round < 300; ++round) {
        const int count = 1 + static_cast<int>(random() % 40);
        std::vector<Spec> specs;
        for (int i = 0; i < count; ++i) {
            const auto kind = static_cast<Kind>(random() % kKinds);
            const std::int64_t offset = offsets[random() % offsets.size()];
            // A few events are stamped by the batch, a few carry small times of their own.
            const std::int64_t t = random() % 10 == 0 ? 0 : (random() % 25 == 0 ? offset / 1000 : B + offset);
            specs.push_back({kind, t, random() % 3});
        }
        SCOPED_TRACE("round " + std::to_string(round));
        expectSameAsFullBuild(specs, round % 2 == 0);
        if (HasFailure()) break;
    }
}

// The check behind "logged each time it is written" must agree with the JSON writer on every text.
class CustomEventProbe : public CustomEvent {
public:
    using CustomEvent::CustomEvent;
    using CustomEvent::payloadHasEffects;
};

bool writerRejects(const json& value) {
    try {
        (void)value.dump();
        return false;
    } catch (const json::exception&) {
        return true;
    }
}

// The text as a member value; with `everywhere`, also as a member name and deep inside arrays.
void expectSameVerdictAsTheWriter(const std::string& text, bool everywhere = true) {
    std::vector<json> values = {json{{"p", text}}};
    if (everywhere) {
        values.push_back(json{{text, 1}});
        values.push_back(json{{"a", json::array({1, json::array({text})})}});
    }
    for (const json& value : values) {
        CustomEventProbe event(0, "", 0, "k", value);
        ASSERT_EQ(event.payloadHasEffects(), writerRejects(value)) << "bytes " << json::binary({text.begin(), text.end()});
    }
}

TEST(CustomEventTextCheckTest, AgreesWithTheJsonWriter) {
    // Every text of one byte, and of two bytes but for plain ASCII pairs.
    for (int a = 0; a < 256; ++a) {
        expectSameVerdictAsTheWriter(std::string(1, static_cast<char>(a)));
        for (int b = a < 0x80 ? 0x80 : 0; b < 256; ++b) {
            expectSameVerdictAsTheWriter({static_cast<char>(a), static_cast<char>(b)}, false);
        }
        if (HasFatalFailure()) return;
    }
    // The boundaries of the longer forms: overlong, surrogate, beyond U+10FFFF, cut short.
    const std::vector<std::string> edges = {
        "\xE0\xA0\x80", "\xE0\x9F\xBF", "\xED\x9F\xBF", "\xED\xA0\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80",
        "\xF0\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE2\x82", "\xF0\x9F\x98",
        "ok \xE2\x82\xAC ok", "ok \xF0\x9F\x98\x80", "tail \xC3"};
    for (const auto& text : edges) expectSameVerdictAsTheWriter(text);
    // Random texts of three to six bytes drawn mostly from lead and continuation bytes.
    std::mt19937 random(7);
    const std::vector<unsigned char> bytes = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                              0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xFF};
    for (int i = 0; i < 5000; ++i) {
        std::string text(3 + random() % 4, ' ');
        for (auto& c : text) c = static_cast<char>(bytes[random() % bytes.size()]);
        expectSameVerdictAsTheWriter(text);
        if (HasFatalFailure()) return;
    }
}

// Sorting keeps events with equal times in the order they had, as a stable sort of the times does.
TEST(EventMessageSortTest, EqualTimesKeepTheirOrder) {
    std::mt19937 random(11);
    for (int round = 0; round < 50; ++round) {
        auto batch = std::make_shared<EventMessage>("site", "user", "session", B, std::vector<AbstractEventPtr>{});
        std::vector<AbstractEventPtr> added;
        for (int i = 0; i < 200; ++i) {
            auto tap = std::make_shared<TapEvent>(0, 0, "p", "v");
            tap->setT(B + static_cast<std::int64_t>(random() % (round % 2 == 0 ? 3 : 400)));
            batch->addEvent(tap, B);
            added.push_back(tap);
        }
        std::vector<AbstractEventPtr> expected = added;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const AbstractEventPtr& a, const AbstractEventPtr& b) { return a->t() < b->t(); });

        batch->setOrderwise();

        ASSERT_EQ(batch->eventsSet(), expected) << "round " << round;
    }
}

}  // namespace
}  // namespace tovik
