#include "capture/UITextField+Swizzle.h"

#include <mutex>

#include "TovikSDK/Tovik.h"
#include "capture/RecorderBridge.h"
#include "capture/Swizzle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/TextField.h"

namespace tovik {

using platform::Implementation;
using platform::Object;
using platform::Runtime;

void UITextFieldSwizzle::load() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::Class* cls = platform::TextField::staticClass();
        Runtime::addMethod(cls, kSwizzledSetText, Implementation::make<std::string>(&UITextFieldSwizzle::swizzledSetText));
        swizzleForClass<std::string>(cls, platform::selectors::kSetText, kSwizzledSetText);
        using OptionalString = std::optional<std::string>;
        Runtime::addMethod(cls, kSwizzledSetPlaceholder,
                           Implementation::make<OptionalString>(&UITextFieldSwizzle::swizzledSetPlaceholder));
        swizzleForClass<OptionalString>(cls, platform::selectors::kSetPlaceholder, kSwizzledSetPlaceholder);
        Runtime::addMethod(cls, kSwizzledSetSecureTextEntry,
                           Implementation::make<bool>(&UITextFieldSwizzle::swizzledSetSecureTextEntry));
        swizzleForClass<bool>(cls, platform::selectors::kSetSecureTextEntry, kSwizzledSetSecureTextEntry);
        Runtime::addMethod(cls, kSwizzledSetTextContentType,
                           Implementation::make<OptionalString>(&UITextFieldSwizzle::swizzledSetTextContentType));
        swizzleForClass<OptionalString>(cls, platform::selectors::kSetTextContentType, kSwizzledSetTextContentType);
        // Edits post the notification synchronously on the main thread, from the field itself.
        platform::NotificationCenter::defaultCenter().addObserver(
            platform::UITextFieldTextDidChangeNotification, [](const platform::Notification& notification) {
                auto* field = static_cast<platform::TextField*>(const_cast<void*>(notification.object));
                if (field) textDidChange(field);
            });
    });
}

void UITextFieldSwizzle::swizzledSetText(Object* self, std::string text) {
    Runtime::send(self, kSwizzledSetText, std::move(text));
    textDidChange(self);
}

void UITextFieldSwizzle::swizzledSetPlaceholder(Object* self, std::optional<std::string> placeholder) {
    Runtime::send(self, kSwizzledSetPlaceholder, std::move(placeholder));
    textDidChange(self);
}

void UITextFieldSwizzle::swizzledSetSecureTextEntry(Object* self, bool secure) {
    Runtime::send(self, kSwizzledSetSecureTextEntry, secure);
    textDidChange(self);
}

void UITextFieldSwizzle::swizzledSetTextContentType(Object* self, std::optional<std::string> type) {
    Runtime::send(self, kSwizzledSetTextContentType, std::move(type));
    textDidChange(self);
}

void UITextFieldSwizzle::textDidChange(Object* self) {
    if (!Tovik::mainInstance().initialized()) return;
    try {
        auto view = std::dynamic_pointer_cast<platform::View>(self->weak_from_this().lock());
        if (view) RecorderBridge::addTextFieldAsMaskableViewIfSensitive(view);
    } catch (...) {
    }
}

}  // namespace tovik
