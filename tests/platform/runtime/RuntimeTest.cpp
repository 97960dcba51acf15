#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Exception.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

using namespace tovik::platform;

namespace {

// The add-else-exchange primitive a hooking library builds on the runtime.
void swizzle(Class* cls, const std::string& original, const std::string& replacement) {
    Method* o = Runtime::instanceMethod(cls, original);
    Method* r = Runtime::instanceMethod(cls, replacement);
    Implementation oImp = Runtime::getImplementation(o), rImp = Runtime::getImplementation(r);
    if (Runtime::addMethod(cls, original, rImp)) Runtime::replaceMethod(cls, replacement, oImp);
    else Runtime::exchangeImplementations(o, r);
}

Class* freshClass(const std::string& name, Class* super) { return Runtime::registerClass(name, super); }

}  // namespace

TEST(RuntimeTest, RegistryAnswersClassesByNameAndKinds) {
    ensureClassesRegistered();
    ensureClassesRegistered();  // idempotent
    Class* view = Runtime::classNamed("UIView");
    ASSERT_NE(view, nullptr);
    Class* star = Runtime::registerClass("UIKeyboardLayoutStar", "UIView");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(Runtime::registerClass("UIKeyboardLayoutStar", "UIView"), star);
    EXPECT_EQ(Runtime::classNamed("NoSuchClassAnywhere"), nullptr);
    EXPECT_EQ(Runtime::registerClass("Orphan", "NoSuchSuperclass"), nullptr);

    auto v = std::make_shared<View>();
    v->setClass(star);
    EXPECT_EQ(v->className(), "UIKeyboardLayoutStar");
    EXPECT_TRUE(v->isKindOfClass(view));
    EXPECT_TRUE(v->isKindOfClass("UIResponder"));
    EXPECT_FALSE(v->isMemberOfClass(view));
    EXPECT_TRUE(v->isMemberOfClass("UIKeyboardLayoutStar"));
    EXPECT_FALSE(std::make_shared<View>()->isKindOfClass(star));

    // Every layer class reports the platform's name.
    EXPECT_EQ(std::make_shared<Window>()->className(), "UIWindow");
    EXPECT_EQ(std::make_shared<ScrollView>()->className(), "UIScrollView");
    EXPECT_EQ(std::make_shared<TableView>()->className(), "UITableView");
}

TEST(RuntimeTest, AddReplaceAndLookupFollowTheSuperclassChain) {
    Class* base = freshClass("RtBase", Object::staticClass());
    Class* sub = freshClass("RtSub", base);
    std::string log;
    auto baseImp = Implementation::make<>([&](Object*) { log += "base;"; });
    ASSERT_TRUE(Runtime::addMethod(base, "ping", baseImp));
    EXPECT_FALSE(Runtime::addMethod(base, "ping", baseImp)) << "a class's own entry is not added twice";

    // The subclass inherits: lookup walks up, but it has no entry of its own.
    EXPECT_EQ(Runtime::instanceMethod(sub, "ping"), Runtime::instanceMethod(base, "ping"));
    EXPECT_FALSE(Runtime::hasOwnMethod(sub, "ping"));

    // Adding to the subclass that only inherits gives it its own entry; the base is untouched.
    EXPECT_TRUE(Runtime::addMethod(sub, "ping", Implementation::make<>([&](Object*) { log += "sub;"; })));
    Object a, b;
    a.setClass(base);
    b.setClass(sub);
    Runtime::send(&a, "ping");
    Runtime::send(&b, "ping");
    EXPECT_EQ(log, "base;sub;");

    // Replace returns the previous own implementation and installs the new one.
    Implementation old = Runtime::replaceMethod(sub, "ping", Implementation::make<>([&](Object*) { log += "new;"; }));
    EXPECT_TRUE(old.isValid());
    EXPECT_FALSE(Runtime::replaceMethod(sub, "pong", baseImp).isValid()) << "replace adds when absent";
    log.clear();
    Runtime::send(&b, "ping");
    Runtime::send(&b, "pong");
    EXPECT_EQ(log, "new;base;");
}

TEST(RuntimeTest, BadCallsRaiseThePlatformException) {
    Class* cls = freshClass("RtTyped", Object::staticClass());
    Runtime::addMethod(cls, "take:", Implementation::make<bool>([](Object*, bool) {}));
    Object o;
    o.setClass(cls);
    EXPECT_THROW(Runtime::send(&o, "missing"), Exception);
    EXPECT_THROW(Runtime::send(&o, "take:", 3), Exception) << "an int is not the bool the entry takes";
    EXPECT_NO_THROW(Runtime::send(&o, "take:", true));
}

TEST(RuntimeTest, ExchangedLayoutHookSeesTheLayoutThePlatformStarts) {
    ensureClassesRegistered();
    // A private class keeps this hook away from other tests' views.
    Class* hooked = Runtime::registerClass("RtHookedView", "UIView");
    Runtime::addMethod(hooked, "layoutSubviews", Implementation::make<>([](Object* self) {
                           static_cast<View*>(self)->layoutSubviews();
                       }));
    std::vector<const Object*> seen;
    Runtime::addMethod(hooked, "rt_swizzledLayoutSubviews", Implementation::make<>([&seen](Object* self) {
                           Runtime::send(self, "rt_swizzledLayoutSubviews");  // the platform's own first
                           seen.push_back(self);
                       }));
    swizzle(hooked, "layoutSubviews", "rt_swizzledLayoutSubviews");

    Application::shared().resetForTesting();
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    auto child = std::make_shared<View>(Rect(0, 0, 10, 10));
    child->setClass(hooked);
    window->addSubview(child);
    window->makeKeyAndVisible();
    // The platform's own layout pass runs on the next turn of the main run loop.
    RunLoop::main().runFor(0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], child.get());

    child->setFrame(Rect(0, 0, 20, 20));  // a size change asks for layout again
    RunLoop::main().runFor(0);
    EXPECT_EQ(seen.size(), 2u);
    child->layoutIfNeeded();  // nothing pending: no call
    EXPECT_EQ(seen.size(), 2u);
}

TEST(RuntimeTest, ScrollViewHookOnInheritedMethodLeavesPlainViewsUnhooked) {
    // A class pair of its own in the shape of the scroll view and its table subclass: the library
    // hooks the platform's scroll view itself when it loads, so that one no longer inherits.
    ensureClassesRegistered();
    Class* view = Runtime::classNamed("UIView");
    Class* scroll = freshClass("RtScrollView", view);
    Class* table = freshClass("RtTableView", scroll);
    ASSERT_FALSE(Runtime::hasOwnMethod(scroll, "didMoveToWindow")) << "the scroll class inherits the view's method";
    Implementation viewImp = Runtime::lookup(view, "didMoveToWindow");

    std::vector<const Object*> hookedCalls;
    Runtime::addMethod(scroll, "rt_swizzledDidMoveToWindow", Implementation::make<>([&](Object* self) {
                           Runtime::send(self, "rt_swizzledDidMoveToWindow");
                           hookedCalls.push_back(self);
                       }));
    swizzle(scroll, "didMoveToWindow", "rt_swizzledDidMoveToWindow");
    EXPECT_TRUE(Runtime::lookup(view, "didMoveToWindow") == viewImp) << "the view class itself is untouched";

    Application::shared().resetForTesting();
    auto window = std::make_shared<Window>();
    auto plain = std::make_shared<View>();
    auto sv = std::make_shared<View>();
    sv->setClass(scroll);
    auto tv = std::make_shared<View>();
    tv->setClass(table);
    window->addSubview(plain);
    window->addSubview(sv);
    window->addSubview(tv);
    ASSERT_EQ(hookedCalls.size(), 2u);
    EXPECT_EQ(hookedCalls[0], sv.get());
    EXPECT_EQ(hookedCalls[1], tv.get()) << "subclasses of the hooked class are hooked too";
}

TEST(RuntimeTest, LookupsStayConsistentWhileAnotherThreadExchanges) {
    Class* cls = freshClass("RtRace", Object::staticClass());
    std::atomic<int> a{0}, b{0};
    Runtime::addMethod(cls, "x", Implementation::make<>([&](Object*) { ++a; }));
    Runtime::addMethod(cls, "y", Implementation::make<>([&](Object*) { ++b; }));
    Method* mx = Runtime::instanceMethod(cls, "x");
    Method* my = Runtime::instanceMethod(cls, "y");
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            Object o;
            o.setClass(cls);
            while (!stop) Runtime::send(&o, "x");
        });
    while (a + b < 100) std::this_thread::yield();  // the readers are running
    for (int i = 0; i < 2000; ++i) Runtime::exchangeImplementations(mx, my);
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_GT(a + b, 0);
    // An even number of exchanges leaves the original pairing.
    Object o;
    o.setClass(cls);
    int before = a;
    Runtime::send(&o, "x");
    EXPECT_EQ(a, before + 1);
}
