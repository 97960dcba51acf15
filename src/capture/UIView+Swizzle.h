#pragma once
// The view layout hook: after a view laid out its subviews, and only while the facade is initialized,
// the recorder's automatic masking pass runs on that view.
namespace tovik::platform {
class Object;
}

namespace tovik {

class UIViewSwizzle {
public:
    static constexpr const char* kSwizzledLayoutSubviews = "swizzledLayoutSubviews";

    static void load();
    static void swizzledLayoutSubviews(platform::Object* self);
};

}  // namespace tovik
