#pragma once
// The method-exchange primitive every capture hook is installed with.
//
// After swizzleForClass<Args...>(C, H, R), calling H on an instance of C runs R's implementation, and
// calling R runs the implementation H had: that is how a replacement runs the platform's own method
// first. When C only inherits H, C gets its own H (R's implementation) and its own R (the inherited
// implementation of H), so the superclass stays untouched; when C implements H itself, the two
// implementations are exchanged.
//
// The primitive refuses, changing nothing, when C is null, when C answers no method for H or for R
// (installing the missing one would leave an empty original that raises on the next call), or when
// either implementation takes other arguments than Args (the platform's call would raise at once).
// Installing the same pair twice exchanges them back, so each caller installs a pair at most once.
#include <string>

#include "platform/runtime/Runtime.h"

namespace tovik {

// True when the hook was installed.
template <class... Args>
bool swizzleForClass(platform::Class* cls, const std::string& originalSelector, const std::string& swizzledSelector) {
    using platform::Runtime;
    if (!cls) return false;
    platform::Method* original = Runtime::instanceMethod(cls, originalSelector);
    platform::Method* swizzled = Runtime::instanceMethod(cls, swizzledSelector);
    if (!original || !swizzled || original == swizzled) return false;
    platform::Implementation originalImp = Runtime::getImplementation(original);
    platform::Implementation swizzledImp = Runtime::getImplementation(swizzled);
    if (!originalImp.template accepts<Args...>() || !swizzledImp.template accepts<Args...>()) return false;
    if (Runtime::addMethod(cls, originalSelector, swizzledImp)) {
        Runtime::replaceMethod(cls, swizzledSelector, originalImp);
        return true;
    }
    Runtime::exchangeImplementations(original, swizzled);
    return true;
}

}  // namespace tovik
