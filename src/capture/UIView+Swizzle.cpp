/*
 * Runs the automatic text field masking of a view after each layout pass. The load step adds a
 * replacement layout method to the view class and exchanges it with the platform's own; the
 * replacement then runs the original first and hands the view to the recorder bridge.
 */
#include "capture/UIView+Swizzle.h"

#include <mutex>

#include "TovikSDK/Tovik.h"
#include "capture/RecorderBridge.h"
#include "capture/Swizzle.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/View.h"

namespace tovik {

using platform::Implementation;
using platform::Object;
using platform::Runtime;

void UIViewSwizzle::load() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::Class* cls = platform::View::staticClass();
        Runtime::addMethod(cls, kSwizzledLayoutSubviews, Implementation::make<>(&UIViewSwizzle::swizzledLayoutSubviews));
        swizzleForClass<>(cls, platform::selectors::kLayoutSubviews, kSwizzledLayoutSubviews);
    });
}

void UIViewSwizzle::swizzledLayoutSubviews(Object* self) {
    // After the exchange this selector leads to the original layout, so the call does not recurse.
    Runtime::send(self, kSwizzledLayoutSubviews);
    if (!Tovik::mainInstance().initialized()) return;
    try {
        auto view = std::dynamic_pointer_cast<platform::View>(self->weak_from_this().lock());
        if (view) RecorderBridge::addAllTextFieldsAsMaskableViews(view);
    } catch (...) {
    }
}

}  // namespace tovik
