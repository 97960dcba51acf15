#pragma once
// The text field hook: whenever a field's text changes, by code (setText:) or by an edit (the
// text-did-change notification), and whenever its placeholder, secure-entry flag or text content
// type is set, and only while the facade is initialized, the field rules of the masking registry
// look at it again. A field that becomes sensitive by its text alone (a typed card number) or by a
// property set on it while it is on screen is masked from the next frame on, without waiting for its
// superview to lay out.
#include <optional>
#include <string>

namespace tovik::platform {
class Object;
}

namespace tovik {

class UITextFieldSwizzle {
public:
    static constexpr const char* kSwizzledSetText = "swizzledSetText:";
    static constexpr const char* kSwizzledSetPlaceholder = "swizzledSetPlaceholder:";
    static constexpr const char* kSwizzledSetSecureTextEntry = "swizzledSetSecureTextEntry:";
    static constexpr const char* kSwizzledSetTextContentType = "swizzledSetTextContentType:";

    static void load();
    static void swizzledSetText(platform::Object* self, std::string text);
    static void swizzledSetPlaceholder(platform::Object* self, std::optional<std::string> placeholder);
    static void swizzledSetSecureTextEntry(platform::Object* self, bool secure);
    static void swizzledSetTextContentType(platform::Object* self, std::optional<std::string> type);
    static void textDidChange(platform::Object* self);
};

}  // namespace tovik
