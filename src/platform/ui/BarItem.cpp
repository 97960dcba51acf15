/*
 * Registers the bar item class under Object's class and gives items a description that shows the
 * title when one is set.
 */
#include "platform/ui/BarItem.h"

#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* BarItem::staticClass() {
    static Class* cls = Runtime::registerClass("UIBarItem", Object::staticClass());
    return cls;
}

BarItem::BarItem() { setClass(staticClass()); }

std::string BarItem::description() const { return describe(title_ ? "title = '" + *title_ + "'" : std::string()); }

}  // namespace tovik::platform
