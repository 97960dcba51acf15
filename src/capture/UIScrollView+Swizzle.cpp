/*
 * Installs the two scroll-view hooks and passes moved scroll views on to ScrollOffsetEventManager.
 * load registers each replacement under its own selector and then swaps it with the platform's
 * method; from then on a replacement reaches the platform's code by sending its own selector. The
 * reporting that follows is guarded, so its exceptions do not reach the host.
 */
#include "capture/UIScrollView+Swizzle.h"

#include <mutex>

#include "TovikSDK/Tovik.h"
#include "capture/ScrollOffsetEventManager.h"
#include "capture/Swizzle.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/ScrollView.h"

namespace tovik {

using platform::Implementation;
using platform::Object;
using platform::Runtime;

namespace {

// Gives null when no shared pointer owns the object or it is not a scroll view; the hooks then
// report nothing. The receiver itself must not be null.
std::shared_ptr<platform::ScrollView> scrollViewOf(Object* self) {
    return std::dynamic_pointer_cast<platform::ScrollView>(self->weak_from_this().lock());
}

}  // namespace

void UIScrollViewSwizzle::load() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Scroll views inherit both methods from the view class: the hooks are added to the scroll-view
        // class only, and plain views stay unhooked.
        platform::Class* cls = platform::ScrollView::staticClass();
        // Both replacements must be registered before the swaps below, because swizzleForClass
        // refuses a selector the class does not answer.
        Runtime::addMethod(cls, kSwizzledDidMoveToSuperview,
                           Implementation::make<>(&UIScrollViewSwizzle::swizzledDidMoveToSuperview));
        Runtime::addMethod(cls, kSwizzledDidMoveToWindow, Implementation::make<>(&UIScrollViewSwizzle::swizzledDidMoveToWindow));
        swizzleForClass<>(cls, platform::selectors::kDidMoveToSuperview, kSwizzledDidMoveToSuperview);
        swizzleForClass<>(cls, platform::selectors::kDidMoveToWindow, kSwizzledDidMoveToWindow);
    });
}

bool UIScrollViewSwizzle::isTovikInitialized() { return Tovik::mainInstance().initialized(); }

void UIScrollViewSwizzle::sendInitialFrameSize(const std::shared_ptr<platform::ScrollView>& scrollView) {
    ScrollOffsetEventManager::sharedInstance().sendInitialFrameSize(scrollView);
}

void UIScrollViewSwizzle::sendInitialScrollOffset(const std::shared_ptr<platform::ScrollView>& scrollView) {
    ScrollOffsetEventManager::sharedInstance().sendInitialScrollOffset(scrollView);
}

void UIScrollViewSwizzle::swizzledDidMoveToSuperview(Object* self) {
    // Not a recursion: after the swap this selector runs the platform's method. It stays outside
    // the try so that its failures reach the host.
    Runtime::send(self, kSwizzledDidMoveToSuperview);
    if (!isTovikInitialized()) return;
    try {
        auto scrollView = scrollViewOf(self);
        if (!scrollView) return;
        sendInitialFrameSize(scrollView);
        sendInitialScrollOffset(scrollView);
    } catch (...) {
    }
}

void UIScrollViewSwizzle::swizzledDidMoveToWindow(Object* self) {
    Runtime::send(self, kSwizzledDidMoveToWindow);
    if (!isTovikInitialized()) return;
    try {
        auto scrollView = scrollViewOf(self);
        if (!scrollView) return;
        // Runs before the initial reports, so the tracker handles this scroll view first.
        ScrollOffsetEventManager::sharedInstance().handleScroll(scrollView);
        sendInitialFrameSize(scrollView);
        sendInitialScrollOffset(scrollView);
    } catch (...) {
    }
}

}  // namespace tovik
