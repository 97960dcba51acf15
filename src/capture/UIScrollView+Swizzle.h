#pragma once
// The scroll-view hooks: a scroll view that moves into a superview or a window reports itself to the
// scroll tracker (after the platform's own method, and only while the facade is initialized). Moving
// into a window also makes it the tracker's current scroll view. The teardown is not hooked.
#include <memory>

namespace tovik::platform {
class Object;
class ScrollView;
}  // namespace tovik::platform

namespace tovik {

class UIScrollViewSwizzle {
public:
    static constexpr const char* kSwizzledDidMoveToSuperview = "swizzledDidMoveToSuperview";
    static constexpr const char* kSwizzledDidMoveToWindow = "swizzledDidMoveToWindow";

    static void load();
    static void swizzledDidMoveToSuperview(platform::Object* self);
    static void swizzledDidMoveToWindow(platform::Object* self);

    // The facade's initialized flag as the hooks test it.
    static bool isTovikInitialized();
    static void sendInitialFrameSize(const std::shared_ptr<platform::ScrollView>& scrollView);
    static void sendInitialScrollOffset(const std::shared_ptr<platform::ScrollView>& scrollView);
};

}  // namespace tovik
