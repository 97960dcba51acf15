/*
 * Registers the UIMenuItem class on first use and sets it on each item built from a title and
 * action name.
 */
#include "platform/ui/MenuItem.h"

#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* MenuItem::staticClass() {
    static Class* cls = Runtime::registerClass("UIMenuItem", Object::staticClass());
    return cls;
}

MenuItem::MenuItem(std::optional<std::string> t, std::string a) : title(std::move(t)), actionName(std::move(a)) {
    setClass(staticClass());
}

}  // namespace tovik::platform
