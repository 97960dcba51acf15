#pragma once
// Screen tracking and the layout-time masking triggers of view controllers.
//
// Each time a controller's view is about to appear (and while the facade is initialized) the library
// records a page view of the screen, the page's size against the key window's, and the initial offset
// of the screen's scroll view, so that later taps and scrolls can be placed on the right screen. At
// each controller layout the facade's masking operations run.
#include <memory>
#include <string>

namespace tovik::platform {
class Object;
class ScrollView;
class View;
class ViewController;
}  // namespace tovik::platform

namespace tovik {

class NativePageViewEvent;

class UIViewControllerSwizzle {
public:
    static constexpr const char* kSwizzledViewWillAppear = "swizzledViewWillAppear:";
    static constexpr const char* kSwizzledViewWillLayoutSubviews = "swizzledViewWillLayoutSubviews";

    static void load();
    static void swizzledViewWillAppear(platform::Object* self, bool animated);
    static void swizzledViewWillLayoutSubviews(platform::Object* self);

    // Records the page view, the page size and the initial offset of `controller`.
    static void addPageViewEvent(platform::ViewController& controller);
    // A page view stamped now, or null for an ignored controller class.
    static std::shared_ptr<NativePageViewEvent> getPageViewEvent(const platform::ViewController& controller);
    // The same search as gesture recognition's.
    static std::shared_ptr<platform::ScrollView> viewContainsScrollView(const platform::View* view);
    // Controllers of these exact class names make no page view.
    static bool isIgnoredControllerClass(const std::string& className);
};

}  // namespace tovik
