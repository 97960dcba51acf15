#pragma once
// Multi-line editable text in a scroll view. Typing goes through insertText / deleteBackward; the
// delegate may refuse a change; accepted changes post "UITextViewTextDidChangeNotification".
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/ui/ScrollView.h"

namespace tovik::platform {

class TextView;

inline constexpr const char* UITextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

class TOVIK_EXPORT TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldChangeTextInRange(TextView&, std::size_t location, std::size_t length,
                                                 const std::string& replacement) {
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual void textViewDidEndEditing(TextView&) {}
};

class TOVIK_EXPORT TextView : public ScrollView {
public:
    explicit TextView(Rect frame = Rect());
    static Class* staticClass();

    const std::string& text() const { return text_; }
    void setText(std::string t) { text_ = std::move(t); }
    Font font = Font::systemFont(17);
    Color textColor = Color::blackColor();
    bool editable = true;
    std::weak_ptr<TextViewDelegate> textViewDelegate;

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override { return editing_; }
    bool canBecomeFirstResponder() const override { return editable; }
    void insertText(const std::string& s);
    void deleteBackward();

    void touchesEnded(const TouchSet& touches, Event* event) override;
    void drawContent(GraphicsContext& context) override;

private:
    void replace(std::size_t location, std::size_t length, const std::string& s);
    std::string text_;
    bool editing_ = false;
};

}  // namespace tovik::platform
