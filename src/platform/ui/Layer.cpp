/*
 * Registers the CALayer runtime class on first use and sets it on each new layer.
 */
#include "platform/ui/Layer.h"

#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* Layer::staticClass() {
    static Class* cls = Runtime::registerClass("CALayer", Object::staticClass());
    return cls;
}

Layer::Layer() { setClass(staticClass()); }

}  // namespace tovik::platform
