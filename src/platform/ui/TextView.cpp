/*
 * Edits and draws multi-line text inside a scroll view. A touch that ends without a drag takes the
 * window's focus and turns editing_ on; inserts and deletions then meet in replace, which does
 * nothing while editing_ is off, asks the delegate, changes the text and reports the change.
 */
#include "platform/ui/TextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Window.h"

namespace tovik::platform {

Class* TextView::staticClass() {
    static Class* cls = Runtime::registerClass("UITextView", ScrollView::staticClass());
    return cls;
}

TextView::TextView(Rect frame) : ScrollView(frame) { setClass(staticClass()); }

bool TextView::becomeFirstResponder() {
    if (editing_) return true;
    auto w = window();
    if (!w || !editable) return false;
    // The old holder must resign before the window is given the new one, since resigning can set
    // the window's first responder to null.
    if (auto other = w->firstResponder(); other && other.get() != this) other->resignFirstResponder();
    w->setFirstResponder(std::static_pointer_cast<Responder>(shared_from_this()));
    editing_ = true;
    if (auto d = textViewDelegate.lock()) d->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!editing_) return true;
    editing_ = false;
    if (auto w = window(); w && w->firstResponder().get() == this) w->setFirstResponder(nullptr);
    if (auto d = textViewDelegate.lock()) d->textViewDidEndEditing(*this);
    return true;
}

void TextView::replace(std::size_t location, std::size_t length, const std::string& s) {
    if (!editing_) return;
    location = std::min(location, text_.size());
    length = std::min(length, text_.size() - location);
    // One strong reference spans both calls, so the delegate that approved the change is also the
    // one told about it.
    auto d = textViewDelegate.lock();
    if (d && !d->textViewShouldChangeTextInRange(*this, location, length, s)) return;
    text_.replace(location, length, s);
    if (d) d->textViewDidChange(*this);
    NotificationCenter::defaultCenter().post(UITextViewTextDidChangeNotification, static_cast<const void*>(this));
}

void TextView::insertText(const std::string& s) { replace(text_.size(), 0, s); }

void TextView::deleteBackward() {
    if (text_.empty()) return;
    // Steps back over UTF-8 continuation bytes: in "a€", four bytes long, start goes from 3 to 1
    // and three bytes are removed.
    std::size_t start = text_.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
    replace(start, text_.size() - start, "");
}

void TextView::touchesEnded(const TouchSet&, Event*) {
    // A touch that ends a scroll must not start editing.
    if (!isDragging()) becomeFirstResponder();
}

void TextView::drawContent(GraphicsContext& ctx) {
    Rect b = bounds();
    double y = 8;
    std::size_t start = 0;
    ctx.saveGState();
    ctx.clipToRect(b);
    while (start <= text_.size()) {
        std::size_t end = text_.find('\n', start);
        std::string line = text_.substr(start, end == std::string::npos ? std::string::npos : end - start);
        ctx.drawText(line, {5, y}, font, textColor);
        y += font.lineHeight();
        if (end == std::string::npos) break;
        // With "a\n" start becomes 2, equal to the size, and substr still yields an empty last
        // line; an empty text likewise gives one empty line.
        start = end + 1;
    }
    ctx.restoreGState();
}

}  // namespace tovik::platform
