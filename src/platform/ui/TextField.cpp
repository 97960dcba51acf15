/*
 * Keeps one line of text, the editing state around it and its drawing. Programmatic setters go
 * through the runtime's method table to the small implementations registered in staticClass, which
 * write the fields directly. Typed changes take a separate path through replace, where the
 * delegate is asked first and events follow. That path is open only while editing_ is true,
 * between becomeFirstResponder and resignFirstResponder. Drawing reads the same fields to choose
 * between the text, bullets and the placeholder.
 */
#include "platform/ui/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Window.h"

namespace tovik::platform {

namespace {
constexpr double kTextInset = 6;  // between the field's left edge and its text
}  // namespace

Class* TextField::staticClass() {
    static Class* cls = [] {
        Class* c = Runtime::registerClass("UITextField", Control::staticClass());
        // Writes text_ itself: calling setText from here would send the same selector again and
        // never end.
        Runtime::addMethod(c, selectors::kSetText, Implementation::make<std::string>([](Object* self, std::string t) {
                               static_cast<TextField*>(self)->text_ = std::move(t);
                           }));
        Runtime::addMethod(c, selectors::kSetPlaceholder,
                           Implementation::make<std::optional<std::string>>([](Object* self, std::optional<std::string> p) {
                               static_cast<TextField*>(self)->placeholder_ = std::move(p);
                           }));
        Runtime::addMethod(c, selectors::kSetSecureTextEntry, Implementation::make<bool>([](Object* self, bool on) {
                               static_cast<TextField*>(self)->secure_ = on;
                           }));
        Runtime::addMethod(c, selectors::kSetTextContentType,
                           Implementation::make<std::optional<std::string>>([](Object* self, std::optional<std::string> t) {
                               static_cast<TextField*>(self)->textContentType_ = std::move(t);
                           }));
        return c;
    }();
    return cls;
}

// Setting the class here lets the setters find the entries registered above. The field is not
// opaque because drawContent paints no background.
TextField::TextField(Rect frame) : Control(frame) {
    setClass(staticClass());
    setOpaque(false);
}

// Editing goes on undisturbed if this is called meanwhile, and the next typed characters are
// appended to the new text.
void TextField::setText(std::string t) {
    // An object given a class outside the text field's family still takes its text.
    if (!Runtime::respondsToSelector(getClass(), selectors::kSetText)) {
        text_ = std::move(t);
        return;
    }
    Runtime::send(this, selectors::kSetText, std::move(t));
}

void TextField::setPlaceholder(std::optional<std::string> p) {
    if (!Runtime::respondsToSelector(getClass(), selectors::kSetPlaceholder)) {
        placeholder_ = std::move(p);
        return;
    }
    Runtime::send(this, selectors::kSetPlaceholder, std::move(p));
}

// The flag changes only what drawContent shows; text_ keeps the real characters and text() still
// returns them.
void TextField::setSecureTextEntry(bool on) {
    if (!Runtime::respondsToSelector(getClass(), selectors::kSetSecureTextEntry)) {
        secure_ = on;
        return;
    }
    Runtime::send(this, selectors::kSetSecureTextEntry, on);
}

void TextField::setTextContentType(std::optional<std::string> type) {
    if (!Runtime::respondsToSelector(getClass(), selectors::kSetTextContentType)) {
        textContentType_ = std::move(type);
        return;
    }
    Runtime::send(this, selectors::kSetTextContentType, std::move(type));
}

// The checks that can refuse all come before the first change of state, so a false result leaves
// the previous responder focused.
bool TextField::becomeFirstResponder() {
    if (editing_) return true;
    auto w = window();
    if (!w || !isEnabled()) return false;
    // The field must be owned by a shared_ptr, or shared_from_this throws. Holding the pointer
    // also keeps the field alive through the callbacks below.
    auto self = std::static_pointer_cast<TextField>(shared_from_this());
    auto d = delegate.lock();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (auto other = w->firstResponder(); other && other.get() != this) other->resignFirstResponder();
    w->setFirstResponder(self);
    // Set before the callbacks, so a delegate that types from textFieldDidBeginEditing is not
    // turned away by replace.
    editing_ = true;
    if (inputView) {
        // In a window 320 by 568, an input view 216 high is placed at y = 568 - 216 = 352 and
        // stretched to width 320.
        const Rect wb = w->bounds();
        const double h = inputView->frame().size.height;
        inputView->setFrame(Rect(0, wb.size.height - h, wb.size.width, h));
        w->addSubview(inputView);
    }
    // Cleared directly, without asking the delegate or sending a change event, and early enough
    // that did-begin handlers already see the empty text.
    if (clearsOnBeginEditing) text_.clear();
    if (d) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(kControlEventEditingDidBegin);
    NotificationCenter::defaultCenter().post(UITextFieldTextDidBeginEditingNotification, static_cast<const void*>(this));
    return true;
}

bool TextField::resignFirstResponder() {
    if (!editing_) return true;
    auto self = shared_from_this();
    // Cleared first, so a callback that resigns again returns at once instead of ending the
    // editing twice.
    editing_ = false;
    if (auto w = window(); w && w->firstResponder().get() == this) w->setFirstResponder(nullptr);
    if (inputView && inputView->superview()) inputView->removeFromSuperview();
    if (auto d = delegate.lock()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(kControlEventEditingDidEnd);
    NotificationCenter::defaultCenter().post(UITextFieldTextDidEndEditingNotification, static_cast<const void*>(this));
    return true;
}

bool TextField::isFirstResponder() const { return editing_; }

void TextField::replace(std::size_t location, std::size_t length, const std::string& s) {
    if (!editing_) return;
    // The location is clamped first so that the subtraction below cannot wrap. With 4 bytes of
    // text, location 10 and length 5 become 4 and 0, an append.
    location = std::min(location, text_.size());
    length = std::min(length, text_.size() - location);
    if (auto d = delegate.lock(); d && !d->textFieldShouldChangeCharacters(*this, location, length, s)) return;
    text_.replace(location, length, s);
    sendActionsForControlEvents(kControlEventEditingChanged);
    NotificationCenter::defaultCenter().post(UITextFieldTextDidChangeNotification, static_cast<const void*>(this));
}

void TextField::insertText(const std::string& s) { replace(text_.size(), 0, s); }

void TextField::deleteBackward() {
    // Without this return, size() - 1 would wrap around for an empty text.
    if (text_.empty()) return;
    // Remove one whole UTF-8 character.
    std::size_t start = text_.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
    // For "aé" (bytes 61 C3 A9) start goes from 2 back to 1, and the two bytes from there are
    // removed together.
    replace(start, text_.size() - start, "");
}

// Leaves editing_ alone: the field keeps the focus unless the delegate or an event handler resigns
// it.
void TextField::pressReturn() {
    auto d = delegate.lock();
    if (d && !d->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(kControlEventEditingDidEndOnExit);
}

void TextField::didTapInside(Point) { becomeFirstResponder(); }

void TextField::drawContent(GraphicsContext& ctx) {
    Rect b = bounds();
    std::string shown;
    Color color = textColor;
    if (!text_.empty()) {
        if (secure_) {
            // Counts the bytes that begin a character, so "pé", three bytes long, shows two
            // bullets.
            std::size_t chars = 0;
            for (unsigned char c : text_)
                if ((c & 0xC0) != 0x80) ++chars;
            for (std::size_t i = 0; i < chars; ++i) shown += "\xE2\x80\xA2";  // a bullet per character
        } else {
            shown = text_;
        }
    } else if (placeholder_) {
        shown = *placeholder_;
        color = Color::grayColor(0.7);
    }
    if (borderStyle != TextBorderStyle::None) {
        ctx.setStrokeColor(Color::grayColor(0.8));
        ctx.setLineWidth(1);
        ctx.beginPath();
        // A stroke is centred on its path, so the half-unit inset keeps the 1-wide line inside the
        // bounds.
        ctx.addRect(b.insetBy(0.5, 0.5));
        ctx.strokePath();
    }
    // Comes after the border, so an empty field still shows its frame.
    if (shown.empty()) return;
    // Not being edited, a text longer than the field ends with an ellipsis rather than mid-letter.
    const double room = b.size.width - 2 * kTextInset;
    if (!editing_ && room > 0 && font.sizeOfText(shown).width > room) shown = truncateWithEllipsis(shown, font, room);
    // Measured after any truncation. A text 20 high in a field 44 high starts 12 below the top.
    Size s = font.sizeOfText(shown);
    ctx.saveGState();
    ctx.clipToRect(b);
    ctx.drawText(shown, {b.origin.x + kTextInset, b.origin.y + (b.size.height - s.height) / 2}, font, color);
    ctx.restoreGState();
}

void TextField::describeProperties(std::vector<std::string>& parts) const {
    // The content is never written into the description: descriptions end up in logs and events.
    parts.push_back("opaque = NO");
}

}  // namespace tovik::platform
