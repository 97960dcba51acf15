/*
 * Hooks two moments in a view controller's life. When its view is about to appear, the hook queues
 * a page view, a page size and a scroll offset; when its view is about to lay out subviews, it
 * runs the masking and blacklist operations. Both replacements call the platform's method first,
 * then stop if the facade is not initialized. Exceptions raised by the recording work are
 * swallowed, so they do not reach the host application's lifecycle calls.
 */
#include "capture/UIViewController+Swizzle.h"

#include <array>
#include <mutex>

#include "TovikSDK/Tovik.h"
#include "capture/CheckedConversion.h"
#include "capture/RecorderBridge.h"
#include "capture/Swizzle.h"
#include "capture/TouchEventHandler.h"
#include "core/DateUtilities.h"
#include "core/EventManager.h"
#include "core/ViewControllerUtilities.h"
#include "core/events/NativePageViewEvent.h"
#include "core/events/PageSizeEvent.h"
#include "core/events/ScrollOffsetEvent.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tovik {

using capture::checkedInt64;
using capture::checkedUInt64;
using platform::Implementation;
using platform::Object;
using platform::Runtime;

namespace {

// Compared by exact class name, so a subclass of one of these controllers still makes a page view.
constexpr std::array<const char*, 8> kIgnoredControllerClasses = {
    "UIInputWindowController",        "UIAlertController",       "UICompatibilityInputViewController",
    "UIEditingOverlayViewController", "UISystemKeyboardDockController", "QVNetworkLoadingViewController",
    "SFBrowserRemoteViewController",  "SFAuthenticationViewController",
};

std::uint64_t nowMilliseconds() { return checkedUInt64(DateUtilities::getCurrentTimeStamp()); }

// Goes through the weak reference, so an object without a live shared owner, or one that is not a
// view controller, gives null instead of raising.
std::shared_ptr<platform::ViewController> controllerOf(Object* self) {
    return std::dynamic_pointer_cast<platform::ViewController>(self->weak_from_this().lock());
}

}  // namespace

void UIViewControllerSwizzle::load() {
    static std::once_flag once;
    // Running this twice would exchange the methods a second time and put the originals back,
    // hence the once flag.
    std::call_once(once, [] {
        platform::Class* cls = platform::ViewController::staticClass();
        // The replacement must exist on the class before the exchange below can refer to it by
        // selector.
        Runtime::addMethod(cls, kSwizzledViewWillAppear, Implementation::make<bool>(&UIViewControllerSwizzle::swizzledViewWillAppear));
        Runtime::addMethod(cls, kSwizzledViewWillLayoutSubviews,
                           Implementation::make<>(&UIViewControllerSwizzle::swizzledViewWillLayoutSubviews));
        swizzleForClass<bool>(cls, platform::selectors::kViewWillAppear, kSwizzledViewWillAppear);
        swizzleForClass<>(cls, platform::selectors::kViewWillLayoutSubviews, kSwizzledViewWillLayoutSubviews);
    });
}

void UIViewControllerSwizzle::swizzledViewWillAppear(Object* self, bool animated) {
    // This selector names the original method once the exchange is done. Calling the platform's
    // selector here would enter this function again without end.
    Runtime::send(self, kSwizzledViewWillAppear, animated);
    if (!Tovik::mainInstance().initialized()) return;
    try {
        // An object of another type is skipped without a record.
        if (auto* controller = dynamic_cast<platform::ViewController*>(self)) addPageViewEvent(*controller);
    } catch (...) {
    }
}

void UIViewControllerSwizzle::swizzledViewWillLayoutSubviews(Object* self) {
    Runtime::send(self, kSwizzledViewWillLayoutSubviews);
    if (!Tovik::mainInstance().initialized()) return;
    try {
        // This operation takes no controller and so does not depend on the lookup below
        // succeeding.
        RecorderBridge::markAllTextFieldsAsSensitiveInformation();
        auto controller = controllerOf(self);
        RecorderBridge::handleViewControllerBlacklistForViewController(controller);
        // Unlike the exact name list for page views, this class test also covers subclasses of the
        // image picker.
        if (self->isKindOfClass("UIImagePickerController")) RecorderBridge::markScreenAsSensitiveInformation();
    } catch (...) {
    }
}

bool UIViewControllerSwizzle::isIgnoredControllerClass(const std::string& className) {
    for (const char* ignored : kIgnoredControllerClasses)
        if (className == ignored) return true;
    return false;
}

std::shared_ptr<platform::ScrollView> UIViewControllerSwizzle::viewContainsScrollView(const platform::View* view) {
    return TouchEventHandler::viewContainsScrollView(view);
}

std::shared_ptr<NativePageViewEvent> UIViewControllerSwizzle::getPageViewEvent(const platform::ViewController& controller) {
    try {
        // The ignored classes are dropped before any window lookup, and the null result tells the
        // caller to queue no page view.
        const std::string className = controller.className();
        if (isIgnoredControllerClass(className)) return nullptr;
        auto keyWindow = platform::Application::shared().keyWindow();
        // Without a key window the search starts from null, and the text stays empty unless a top
        // controller with a title is found.
        auto top = ViewControllerUtilities::topViewControllerFromBase(keyWindow ? keyWindow->rootViewController() : nullptr);
        const std::string text = top && top->title() ? *top->title() : std::string();
        std::string url;
        // Compares object identity, not class: two controllers of the same class are told apart,
        // though both branches outside the alert case give the class name.
        if (top.get() == &controller) {
            url = className;
        } else if (top && top->className() == "UIAlertController") {
            url = text;  // a controller appearing under an alert is named by the alert's title
        } else {
            url = className;
        }
        // An empty title or a single space falls back to the url. A top controller titled "Cart"
        // over a CartController gives url "CartController" and title "Cart"; with the title " "
        // both are "CartController".
        const std::string title = text.empty() || text == " " ? url : text;
        return std::make_shared<NativePageViewEvent>(0, "", checkedInt64(DateUtilities::getCurrentTimeStamp()), url, title);
    } catch (...) {
        return nullptr;
    }
}

void UIViewControllerSwizzle::addPageViewEvent(platform::ViewController& controller) {
    try {
        // Repeats the hook's check because this operation is public and can be called without
        // passing through the hook.
        if (!Tovik::mainInstance().initialized()) return;
        // The event is queued under its own timestamp, not a new clock reading, so the two cannot
        // differ. A null page view skips this step only; size and offset are still recorded.
        if (auto pageView = getPageViewEvent(controller))
            EventManager::sharedManager().addEvent(pageView, checkedUInt64(static_cast<double>(pageView->t())));

        auto keyWindow = platform::Application::shared().keyWindow();
        const platform::Size window = keyWindow ? keyWindow->bounds().size : platform::Size{};
        // Both sides must be positive. A missing key window leaves a default size, and then no
        // page size event should be made.
        const bool windowSized = window.width > 0 && window.height > 0;
        auto view = controller.view();
        // Decides between the two branches below: a scroll view supplies the content size and an
        // offset, a plain view only its bounds.
        auto scrollView = viewContainsScrollView(view.get());

        if (scrollView) {
            if (windowSized) {
                platform::Size content = scrollView->contentSize();
                // A scroll view that has no content size yet on either axis counts as one window.
                // With content 390 x 0 in a 390 x 844 window, the page is 390 x 844.
                if (content.width == 0 || content.height == 0) content = window;
                EventManager::sharedManager().addEvent(
                    std::make_shared<PageSizeEvent>(checkedInt64(content.width), checkedInt64(content.height),
                                                    checkedInt64(window.width), checkedInt64(window.height)),
                    nowMilliseconds());
            }
            // The raw offset: no inset is added here.
            const platform::Point offset = scrollView->contentOffset();
            // The added millisecond places the offset after the page size queued just before, even
            // when both clock readings are equal: a size stamped 1000 is followed by an offset
            // stamped 1001. The offset is queued even if the window has no size.
            EventManager::sharedManager().addEvent(
                std::make_shared<ScrollOffsetEvent>(checkedInt64(offset.x), checkedInt64(offset.y)),
                checkedUInt64(DateUtilities::getCurrentTimeStamp() + 1));
        } else if (windowSized) {
            // The size of the controller's own view is the page here; a missing view or a zero
            // side falls back to the window's size.
            platform::Size page = view ? view->bounds().size : platform::Size{};
            if (page.width == 0 || page.height == 0) page = window;
            EventManager::sharedManager().addEvent(
                std::make_shared<PageSizeEvent>(checkedInt64(page.width), checkedInt64(page.height),
                                                checkedInt64(window.width), checkedInt64(window.height)),
                nowMilliseconds());
        }
    } catch (...) {
    }
}

}  // namespace tovik
