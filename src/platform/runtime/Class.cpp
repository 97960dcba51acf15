/*
 * Tests inheritance by walking up the superclass pointers; a null `other` gives false.
 */
#include "platform/runtime/Class.h"

namespace tovik::platform {

bool Class::isSubclassOfClass(const Class* other) const {
    for (const Class* c = this; c; c = c->superclass_)
        if (c == other) return true;
    return false;
}

}  // namespace tovik::platform
