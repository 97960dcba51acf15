/*
 * Registers the UINavigationItem class on first use and builds an item's description, which holds
 * the title in quotes only if one is set.
 */
#include "platform/ui/NavigationItem.h"

#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* NavigationItem::staticClass() {
    static Class* cls = Runtime::registerClass("UINavigationItem", Object::staticClass());
    return cls;
}

NavigationItem::NavigationItem(std::optional<std::string> title) : title_(std::move(title)) { setClass(staticClass()); }

std::string NavigationItem::description() const {
    return describe(title_ ? "title = '" + *title_ + "'" : std::string());
}

}  // namespace tovik::platform
