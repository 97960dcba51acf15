/*
 * Creates bar button items and runs their action on a trigger. Each constructor sets the item's
 * own runtime class once the base part is built, because BarItem's constructor has already set the
 * base class.
 */
#include "platform/ui/BarButtonItem.h"

#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* BarButtonItem::staticClass() {
    static Class* cls = Runtime::registerClass("UIBarButtonItem", BarItem::staticClass());
    return cls;
}

BarButtonItem::BarButtonItem() { setClass(staticClass()); }

BarButtonItem::BarButtonItem(std::optional<std::string> title, BarButtonItemStyle s, std::shared_ptr<Object> t,
                             std::string name, Action a)
    : style(s), target(t), actionName(std::move(name)), action(std::move(a)) {
    setClass(staticClass());
    setTitle(std::move(title));
}

void BarButtonItem::trigger() {
    if (!isEnabled()) return;
    // Keeps the item alive while its action runs, as the action may drop the last other reference;
    // the item must be owned by a shared_ptr.
    auto keep = shared_from_this();
    if (action) action(*this);
}

}  // namespace tovik::platform
