#pragma once
// The text field hook: whenever a field's text changes, by code (setText:) or by an edit (the
// text-did-change notification), and only while the facade is initialized, the field rules of the
// masking registry look at it again. A field that becomes sensitive by its text alone (a typed card
// number) is masked from the next frame on, without waiting for its superview to lay out.
#include <string>

namespace tovik::platform {
class Object;
}

namespace tovik {

class UITextFieldSwizzle {
public:
    static constexpr const char* kSwizzledSetText = "swizzledSetText:";

    static void load();
    static void swizzledSetText(platform::Object* self, std::string text);
    static void textDidChange(platform::Object* self);
};

}  // namespace tovik
