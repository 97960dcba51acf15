/*
 * Takes the focus from the key window's first responder when a new touch lands outside it. Each
 * check that fails leaves the focus alone, and the responder is held strongly while it resigns.
 */
#include "platform/ui/KeyboardManager.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tovik::platform {

KeyboardManager& KeyboardManager::sharedManager() {
    static KeyboardManager* manager = new KeyboardManager();  // never destroyed
    return *manager;
}

void KeyboardManager::handleEvent(Event* event) {
    if (!enable || !shouldResignOnTouchOutside || !event || event->type() != EventType::Touches) return;
    auto key = Application::shared().keyWindow();
    if (!key) return;
    auto responder = std::dynamic_pointer_cast<View>(key->firstResponder());
    if (!responder) return;
    std::shared_ptr<View> input;
    // A text field's custom input view counts as part of the field, so touching it keeps the
    // focus.
    if (auto field = std::dynamic_pointer_cast<TextField>(responder)) input = field->inputView;
    for (const auto& touch : event->allTouches()) {
        // Touches that are moving or ending are skipped, as is one without a view. The first one
        // found outside settles it.
        if (touch->phase() != TouchPhase::Began) continue;
        auto view = touch->view();
        if (!view) continue;
        if (view->isDescendantOfView(responder.get())) continue;
        if (input && view->isDescendantOfView(input.get())) continue;
        responder->resignFirstResponder();
        return;
    }
}

}  // namespace tovik::platform
