#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/Responder.h"

namespace tovik::platform {

void ensureClassesRegistered() {
    // Each staticClass() registers its class (and its superclasses first) exactly once.
    Object::staticClass();
    Responder::staticClass();
    Application::staticClass();
}

}  // namespace tovik::platform
