/*
 * Registers the tab item's runtime class on top of BarItem's and fills a new item through setters;
 * each constructor sets the class itself, as neither calls the other.
 */
#include "platform/ui/TabBarItem.h"

#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* TabBarItem::staticClass() {
    static Class* cls = Runtime::registerClass("UITabBarItem", BarItem::staticClass());
    return cls;
}

TabBarItem::TabBarItem() { setClass(staticClass()); }

TabBarItem::TabBarItem(std::optional<std::string> title, std::shared_ptr<Image> image, long tag) {
    setClass(staticClass());
    setTitle(std::move(title));
    setImage(std::move(image));
    setTag(tag);
}

}  // namespace tovik::platform
