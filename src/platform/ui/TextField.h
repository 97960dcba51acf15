#pragma once
// A one-line text field: text, placeholder, secure entry, text content type, keyboard focus and a
// delegate. Typing goes through insertText / deleteBackward (the test driver's keyboard): the
// delegate may refuse a change; accepted changes send editing-changed and post
// "UITextFieldTextDidChangeNotification". The description never shows the field's text.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

namespace tovik::platform {

class TextField;

namespace selectors {
// Dispatched through the method table with the new text (std::string), like the selectors the
// runtime lists, so that a hook sees every programmatic change of a field's text.
inline constexpr const char* kSetText = "setText:";
// The same for the placeholder (std::optional<std::string>), the secure-entry flag (bool) and the
// text content type (std::optional<std::string>).
inline constexpr const char* kSetPlaceholder = "setPlaceholder:";
inline constexpr const char* kSetSecureTextEntry = "setSecureTextEntry:";
inline constexpr const char* kSetTextContentType = "setTextContentType:";
}  // namespace selectors

// Text content types, as the platform names them.
inline constexpr const char* kTextContentTypeUsername = "username";
inline constexpr const char* kTextContentTypePassword = "password";
inline constexpr const char* kTextContentTypeNewPassword = "new-password";
inline constexpr const char* kTextContentTypeOneTimeCode = "one-time-code";
inline constexpr const char* kTextContentTypeEmailAddress = "email";
inline constexpr const char* kTextContentTypeName = "name";
inline constexpr const char* kTextContentTypeTelephoneNumber = "tel";
inline constexpr const char* kTextContentTypeCreditCardNumber = "cc-number";

inline constexpr const char* UITextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* UITextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* UITextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

enum class KeyboardType { Default = 0, ASCIICapable = 1, NumbersAndPunctuation = 2, URL = 3, NumberPad = 4, PhonePad = 5,
                          NamePhonePad = 6, EmailAddress = 7, DecimalPad = 8 };
enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };

class TOVIK_EXPORT TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual void textFieldDidEndEditing(TextField&) {}
    // `location` and `length` are in bytes of the current text.
    virtual bool textFieldShouldChangeCharacters(TextField&, std::size_t location, std::size_t length,
                                                 const std::string& replacement) {
        return true;
    }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TOVIK_EXPORT TextField : public Control {
public:
    explicit TextField(Rect frame = Rect());
    static Class* staticClass();

    const std::string& text() const { return text_; }
    // Programmatic change: no delegate call, no editing event, as on the platform. Dispatched
    // through the method table ("setText:").
    void setText(std::string t);
    // The three setters below are dispatched through the method table, as setText: is.
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> p);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s);
    const std::optional<std::string>& textContentType() const { return textContentType_; }
    void setTextContentType(std::optional<std::string> type);
    KeyboardType keyboardType = KeyboardType::Default;
    TextBorderStyle borderStyle = TextBorderStyle::None;
    Font font = Font::systemFont(17);
    Color textColor = Color::blackColor();
    bool clearsOnBeginEditing = false;
    std::weak_ptr<TextFieldDelegate> delegate;
    // Shown in place of the keyboard while the field has the focus: placed across the bottom of the
    // window (its own height) and taken away when the focus goes.
    std::shared_ptr<View> inputView;

    bool isEditing() const { return editing_; }
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    // Typing (only while editing).
    void insertText(const std::string& s);
    void deleteBackward();
    // The return key: asks the delegate and sends editing-did-end-on-exit.
    void pressReturn();

    void drawContent(GraphicsContext& context) override;

protected:
    void didTapInside(Point) override;
    void describeProperties(std::vector<std::string>& parts) const override;

private:
    void replace(std::size_t location, std::size_t length, const std::string& s);
    std::string text_;
    std::optional<std::string> placeholder_;
    std::optional<std::string> textContentType_;
    bool secure_ = false;
    bool editing_ = false;
};

}  // namespace tovik::platform
