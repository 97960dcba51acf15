/*
 * Registers the action's runtime class once, on first use, and builds actions whose title and
 * handler are moved in rather than copied. The factory returns a shared_ptr, which Object's
 * shared_from_this needs in order to work.
 */
#include "platform/ui/AlertAction.h"

#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* AlertAction::staticClass() {
    static Class* cls = Runtime::registerClass("UIAlertAction", Object::staticClass());
    return cls;
}

AlertAction::AlertAction(std::optional<std::string> title, AlertActionStyle style, Handler handler)
    : title_(std::move(title)), style_(style), handler_(std::move(handler)) {
    setClass(staticClass());
}

std::shared_ptr<AlertAction> AlertAction::actionWithTitle(std::optional<std::string> title, AlertActionStyle style,
                                                          Handler handler) {
    return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
}

}  // namespace tovik::platform
