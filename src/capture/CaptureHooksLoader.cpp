// Installs the capture hooks when the library is loaded, before the host app's code uses the
// platform's classes: the hooks then see every call the platform makes. The platform's classes are
// registered first (the platform library is loaded, and its own initialisers run, before this one).
#include "capture/UIApplication+Swizzle.h"
#include "capture/UIScrollView+Swizzle.h"
#include "capture/UITextField+Swizzle.h"
#include "capture/UIView+Swizzle.h"
#include "capture/UIViewController+Swizzle.h"
#include "capture/UIWindow+Swizzle.h"
#include "platform/runtime/Runtime.h"

namespace {

__attribute__((constructor)) void installCaptureHooksAtLoad() {
    try {
        tovik::platform::ensureClassesRegistered();
        tovik::UIApplicationSwizzle::load();
        tovik::UIViewControllerSwizzle::load();
        tovik::UIViewSwizzle::load();
        tovik::UIScrollViewSwizzle::load();
        tovik::UITextFieldSwizzle::load();
        tovik::UIWindowSwizzle::load();
    } catch (...) {
        // A library that cannot hook still loads; it records nothing automatically.
    }
}

}  // namespace
