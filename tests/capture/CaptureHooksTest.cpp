// The method-exchange primitive on private classes, and the hooks as the library installs them at
// load: the platform's method runs first, the library acts only while initialized, a shake reaches
// the event door from the key window's class, and nothing of the library unwinds through the host.
#include <gtest/gtest.h>

#include "capture/CaptureTestSupport.h"
#include "capture/Swizzle.h"
#include "capture/UIWindow+Swizzle.h"
#include "core/events/ShakeEvent.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchDriver.h"
#include "recording/VideoRecorder.h"

namespace tovik {
namespace {

using capturetest::CaptureFixture;
using platform::Class;
using platform::Implementation;
using platform::Object;
using platform::Rect;
using platform::Runtime;

// Drives the method exchange on throwaway runtime classes first, then the installed hooks through
// real layout passes, taps and shakes. The primitive tests let implementations append to one log
// string, so the order of its parts shows which ran first. The fixture tests read the events of
// the current session, or counters raised by RecorderBridge providers. Runtime classes, providers
// and the facade are process-wide: the window test requires that the window hook is not yet
// installed, and the disable test has to initialize the facade again before it ends.
Implementation logging(std::string& log, const char* text) {
    // The log is captured by reference, so the string has to outlive the last call of the
    // implementation.
    return Implementation::make<>([&log, text](Object*) { log += text; });
}

// A replacement that runs the original (its own name) first, as the capture hooks do.
Implementation hook(std::string& log, const char* name) {
    return Implementation::make<>([&log, name](Object* self) {
        // After the exchange this selector leads to the original implementation, so the call ends
        // there. Sent before an exchange, it would find this same lambda again and recurse without
        // end.
        Runtime::send(self, name);
        log += "hook;";
    });
}

TEST(SwizzlePrimitive, ExchangesOwnMethodsAndAddsToAClassThatOnlyInherits) {
    std::string log;
    Class* base = Runtime::registerClass("SwzBase", Object::staticClass());
    Class* sub = Runtime::registerClass("SwzSub", base);
    Runtime::addMethod(base, "work", logging(log, "base;"));
    Runtime::addMethod(base, "swz_work", hook(log, "swz_work"));
    Object onBase, onSub;
    onBase.setClass(base);
    onSub.setClass(sub);

    // The subclass only inherits: it gets the hook, the base class is left as it was.
    ASSERT_TRUE(swizzleForClass<>(sub, "work", "swz_work"));
    // The method was inherited before, so an own method here shows that the exchange added one to
    // the subclass.
    EXPECT_TRUE(Runtime::hasOwnMethod(sub, "work"));
    Runtime::send(&onSub, "work");
    // "work" on the subclass runs the hook, which sends "swz_work"; that now leads to the base
    // implementation, giving "base;" and then "hook;".
    EXPECT_EQ(log, "base;hook;");
    log.clear();
    Runtime::send(&onBase, "work");
    // Had the inherited method been exchanged in place, the base object would log "base;hook;"
    // too, and so would other subclasses.
    EXPECT_EQ(log, "base;");

    // A class with its own method has the two implementations exchanged.
    Class* own = Runtime::registerClass("SwzOwn", Object::staticClass());
    Runtime::addMethod(own, "work", logging(log, "own;"));
    Runtime::addMethod(own, "swz_work", hook(log, "swz_work"));
    Object onOwn;
    onOwn.setClass(own);
    ASSERT_TRUE(swizzleForClass<>(own, "work", "swz_work"));
    // The log still holds "base;" from the check on the base object.
    log.clear();
    Runtime::send(&onOwn, "work");
    EXPECT_EQ(log, "own;hook;");
}

TEST(SwizzlePrimitive, RefusesWhenAMethodIsMissingOrTheArgumentsDiffer) {
    std::string log;
    Class* cls = Runtime::registerClass("SwzPartial", Object::staticClass());
    Runtime::addMethod(cls, "work", logging(log, "work;"));
    // The template argument lists the parameters after self, so this method takes a bool while
    // "work" takes nothing.
    Runtime::addMethod(cls, "swz_take:", Implementation::make<bool>([](Object*, bool) {}));
    Object o;
    o.setClass(cls);
    struct Row {
        const char* name;
        // The argument types are template arguments, fixed at compile time, so a row holds a
        // captureless lambda with its own instantiation instead of the types as data.
        bool (*install)(Class*);
    };
    const Row rows[] = {
        {"no replacement", [](Class* c) { return swizzleForClass<>(c, "work", "swz_missing"); }},
        {"no original", [](Class* c) { return swizzleForClass<>(c, "missing", "work"); }},
        {"other arguments", [](Class* c) { return swizzleForClass<>(c, "work", "swz_take:"); }},
        {"arguments of neither", [](Class* c) { return swizzleForClass<int>(c, "work", "swz_take:"); }},
        {"no class", [](Class*) { return swizzleForClass<>(nullptr, "work", "work"); }},
    };
    // The rows share one class, so a refusal that left something changed would also show in the
    // rows after it.
    for (const Row& r : rows) {
        EXPECT_FALSE(r.install(cls)) << r.name;
        log.clear();
        EXPECT_NO_THROW(Runtime::send(&o, "work")) << r.name;
        EXPECT_EQ(log, "work;") << r.name << ": the class is unchanged";
    }
    // A refused exchange must not register an empty or half-made method under the name it failed
    // to find.
    EXPECT_FALSE(Runtime::hasOwnMethod(cls, "missing"));
    EXPECT_FALSE(Runtime::hasOwnMethod(cls, "swz_missing"));
}

// Nothing here calls initialize or uses the fixture, because the replacements have to be in place
// from load.
TEST(CaptureHooksInstalled, EveryHookedClassCarriesItsReplacement) {
    for (auto [cls, selector] : {std::pair{"UIApplication", "sendEvent:"}, {"UIViewController", "viewWillAppear:"},
                                 {"UIViewController", "viewWillLayoutSubviews"}, {"UIView", "layoutSubviews"},
                                 {"UIScrollView", "didMoveToSuperview"}, {"UIScrollView", "didMoveToWindow"}}) {
        EXPECT_TRUE(Runtime::hasOwnMethod(Runtime::classNamed(cls), selector)) << cls << " " << selector;
    }
    EXPECT_FALSE(Runtime::respondsToSelector(Runtime::classNamed("UIView"), "swizzledDidMoveToWindow"))
        << "the scroll-view hooks leave plain views alone";
    EXPECT_TRUE(Runtime::hasOwnMethod(Runtime::classNamed("UIWindow"), "motionEnded:withEvent:"))
        << "the window class forwards on its own, so hooking it never touches the responder class";
}

TEST(RecorderBridgeTest, EachAreaInstallsItsOwnSlotsWithoutUndoingAnothersOnes) {
    RecorderBridge::resetProviders();
    // One slot is filled and the others stay empty. Empty slots must not overwrite what an earlier
    // setProviders call installed, which the timestamp check below relies on.
    RecorderBridge::Providers frames;
    frames.lastCapturedFrameTimeStamp = [] { return std::uint64_t{42}; };
    RecorderBridge::setProviders(frames);
    int marked = 0;
    RecorderBridge::Providers facade;
    facade.markAllTextFieldsAsSensitiveInformation = [&] { ++marked; };
    RecorderBridge::setProviders(facade);
    EXPECT_EQ(RecorderBridge::lastCapturedFrameTimeStamp(), 42u);
    RecorderBridge::markAllTextFieldsAsSensitiveInformation();
    EXPECT_EQ(marked, 1);
    // After the reset the getters fall back to 0 and an empty list, and the marking call does
    // nothing, so `marked` stays at 1. The reset also drops the lambda that refers to this local.
    RecorderBridge::resetProviders();
    EXPECT_EQ(RecorderBridge::lastCapturedFrameTimeStamp(), 0u);
    EXPECT_TRUE(RecorderBridge::maskableViews().empty());
    RecorderBridge::markAllTextFieldsAsSensitiveInformation();
    EXPECT_EQ(marked, 1);
}

// ---- the hooks at work ----------------------------------------------------------------------------

using Hooks = CaptureFixture;

TEST_F(Hooks, AShakeOfTheKeyWindowsSubclassIsRecordedAndPlainWindowsStayUnhooked) {
    Class* keyClass = Runtime::registerClass("CaptureShakeWindow", "UIWindow");
    // The installation happens once per process, so if an earlier test had made it, the call below
    // would hook nothing and this test could not show its effect.
    ASSERT_FALSE(UIWindowSwizzle::installed()) << "nothing else in this process hooks the window";
    // The class must be set before swizzle(), which hooks the class the window has at that moment.
    window_->setClass(keyClass);
    window_->makeKeyAndVisible();
    UIWindowSwizzle::swizzle(*window_);
    ASSERT_TRUE(UIWindowSwizzle::installed());
    EXPECT_TRUE(Runtime::hasOwnMethod(keyClass, "motionEnded:withEvent:"));

    platform::TouchDriver::shake();
    auto shakes = recordedAs<ShakeEvent>(EventType::Shake);
    ASSERT_EQ(shakes.size(), 1u);
    // The manual clock stands still between the shake and this check, so the times can be compared
    // exactly.
    EXPECT_EQ(shakes[0]->t(), nowMs());
    EXPECT_EQ(shakes[0]->x(), "");

    // Not a shake: nothing.
    auto other = std::make_shared<platform::Event>(platform::EventType::Motion, platform::EventSubtype::None, 0);
    // The event takes the same dispatch path as a shake and differs in its subtype, so the subtype
    // has to decide.
    platform::Application::shared().dispatchEvent(other.get());
    EXPECT_EQ(recorded(EventType::Shake).size(), 1u);

    // A plain window as the key window: its class was not hooked.
    auto plain = std::make_shared<platform::Window>(Rect(0, 0, 390, 844));
    plain->makeKeyAndVisible();
    platform::TouchDriver::shake();
    EXPECT_EQ(recorded(EventType::Shake).size(), 1u);

    // A second installation changes nothing (it would otherwise undo the first).
    UIWindowSwizzle::swizzle(*window_);
    window_->makeKeyWindow();
    platform::TouchDriver::shake();
    // One shake takes the count from 1 to 2; with the exchange undone it would stay at 1.
    EXPECT_EQ(recorded(EventType::Shake).size(), 2u);
}

TEST_F(Hooks, NothingOfTheLibraryUnwindsThroughTheHostsLayoutButTheHostsOwnFailuresDo) {
    // One provider raises the platform's exception and the other a std::runtime_error, so the
    // hooks have to contain both kinds.
    RecorderBridge::Providers failing;
    failing.addAllTextFieldsAsMaskableViews = [](const std::shared_ptr<platform::View>&) {
        platform::Exception::raise(platform::kInternalInconsistencyException, "masking failed");
    };
    failing.markAllTextFieldsAsSensitiveInformation = [] { throw std::runtime_error("facade failed"); };
    RecorderBridge::setProviders(failing);

    struct CountingView : platform::View {
        using View::View;
        void layoutSubviews() override { ++layouts; }
        int layouts = 0;
    };
    auto screen = capturetest::controllerOfClass("CaptureFailingLayoutViewController");
    auto view = std::make_shared<CountingView>(Rect(0, 0, 100, 100));
    screen->view()->addSubview(view);
    EXPECT_NO_THROW(show(screen));
    // Without this mark the next layoutIfNeeded could find nothing to do and would prove nothing.
    view->setNeedsLayout();
    EXPECT_NO_THROW(window_->layoutIfNeeded());
    EXPECT_GE(view->layouts, 1) << "the platform's own layout ran";

    struct ThrowingView : platform::View {
        using View::View;
        void layoutSubviews() override { platform::Exception::raise(platform::kInvalidArgumentException, "host bug"); }
    };
    auto broken = std::make_shared<ThrowingView>(Rect(0, 0, 10, 10));
    // The view is dispatched directly, outside a window, so the exception comes straight back to
    // the test. A catch around the whole hook, including the platform's method, would fail here.
    EXPECT_THROW(broken->dispatchLayoutSubviews(), platform::Exception) << "the host's failure is its own";
}

// A field's text changes without any layout; each edit and each change by code runs the field rules,
// so a card number typed digit by digit is masked once its tenth digit is there.
TEST_F(Hooks, EveryTextChangeOfAFieldRunsTheFieldRules) {
    auto& registry = VideoRecorder::sharedInstance();
    auto isMasked = [&](const std::shared_ptr<platform::View>& v) {
        const auto views = registry.maskableViews();
        return std::find(views.begin(), views.end(), v) != views.end();
    };
    window_->makeKeyAndVisible();
    window_->layoutIfNeeded();
    struct Row {
        const char* name;
        std::function<void(platform::TextField&)> change;
        std::string textBefore;
        bool registered;
    };
    auto typeDigits = [](int count) {
        return [count](platform::TextField& f) {
            ASSERT_TRUE(f.becomeFirstResponder());
            for (int i = 0; i < count; ++i) f.insertText(std::to_string(i % 10));
        };
    };
    const Row rows[] = {
        {"nine digits typed", typeDigits(9), "", false},
        {"the tenth digit typed", typeDigits(1), "411111111", true},
        {"ten digits set by code", [](platform::TextField& f) { f.setText("4111111111"); }, "", true},
        {"nine digits set by code", [](platform::TextField& f) { f.setText("411111111"); }, "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        registry.resetMaskingRegistryForTesting();
        auto field = std::make_shared<platform::TextField>(Rect(10, 10, 200, 30));
        field->setText(r.textBefore);
        window_->addSubview(field);
        window_->layoutIfNeeded();
        ASSERT_FALSE(isMasked(field));
        r.change(*field);
        EXPECT_EQ(isMasked(field), r.registered);
        EXPECT_FALSE(window_->needsLayout()) << "no layout was asked for";
        field->resignFirstResponder();
        field->removeFromSuperview();
    }
    registry.resetMaskingRegistryForTesting();
}

TEST_F(Hooks, AfterDisableEveryHookRunsOnlyThePlatformsMethod) {
    int layouts = 0, buys = 0, textChanges = 0;
    RecorderBridge::Providers counting;
    counting.addAllTextFieldsAsMaskableViews = [&](const std::shared_ptr<platform::View>&) { ++layouts; };
    counting.addTextFieldAsMaskableViewIfSensitive = [&](const std::shared_ptr<platform::View>&) { ++textChanges; };
    RecorderBridge::setProviders(counting);
    auto screen = capturetest::controllerOfClass("CaptureDisabledViewController");
    auto button = std::make_shared<platform::Button>(Rect(20, 100, 200, 44));
    button->setTitle("Buy");
    button->addTarget(screen, "buyTapped", platform::kControlEventTouchUpInside,
                      [&](platform::Control&, platform::Event*) { ++buys; });
    screen->view()->addSubview(button);
    auto field = std::make_shared<platform::TextField>(Rect(20, 200, 200, 30));
    screen->view()->addSubview(field);

    Tovik::disable();
    ASSERT_FALSE(Tovik::mainInstance().initialized());
    // A configuration and a session to record into, were anything recorded.
    SDKConfigManager::sharedInstance().setCurrentConfiguration(configuration_);
    startSession();
    const std::size_t before = recorded().size();
    show(screen);
    auto list = std::make_shared<platform::ScrollView>(Rect(0, 0, 100, 100));
    screen->view()->addSubview(list);
    window_->layoutIfNeeded();
    platform::TouchDriver().tap({60, 120});
    platform::TouchDriver::shake();
    field->setText("4111111111");
    ASSERT_TRUE(field->becomeFirstResponder());
    field->insertText("1");
    EXPECT_EQ(field->text(), "41111111111") << "the platform still changes the text";
    EXPECT_EQ(buys, 1) << "the platform still delivers";
    EXPECT_EQ(layouts, 0);
    EXPECT_EQ(textChanges, 0);
    EXPECT_EQ(recorded().size(), before);

    Tovik::initialize("capture-token", "capture-site");
    ASSERT_TRUE(Tovik::mainInstance().initialized());
    SDKConfigManager::sharedInstance().setCurrentConfiguration(configuration_);
    platform::TouchDriver().tap({60, 120});
    EXPECT_EQ(recorded(EventType::Tap).size(), 1u);
}

}  // namespace
}  // namespace tovik
