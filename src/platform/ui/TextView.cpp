/*
 * Edits, lays out and draws wrapped text inside a scroll view. Typing passes through replace,
 * which works only while editing_ is true and lets the delegate refuse. A change of text then runs
 * in a fixed order: move the selection, update the content size, scroll to the caret, since the
 * scroll offset is clamped to limits that must already fit the new text. The caret, selection
 * boxes, hit testing and drawing all read the lines cached by layout(), so they agree on where
 * each character stands.
 */
#include "platform/ui/TextView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

namespace tovik::platform {

namespace {
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The selection's tint behind the text.
const Color kSelectionColor = Color(0.0, 0.478, 1.0, 0.25);
}  // namespace

Class* TextView::staticClass() {
    static Class* cls = Runtime::registerClass("UITextView", ScrollView::staticClass());
    return cls;
}

TextView::TextView(Rect frame) : ScrollView(frame) { setClass(staticClass()); }

// Works whether or not the view is being edited, and neither asks the delegate nor posts the
// change notification.
void TextView::setText(std::string t) {
    text_ = std::move(t);
    selection_ = TextSelection{text_.size(), 0};
    updateContentSize();
    scrollRangeToVisible(selection_);
}

// In "aé" (three bytes) position 2 lies inside the é and moves back to 1, while 3, the end of the
// text, is kept without reading past it.
std::size_t TextView::boundaryAtOrBefore(std::size_t position) const {
    position = std::min(position, text_.size());
    while (position > 0 && position < text_.size() && isContinuation(text_[position])) --position;
    return position;
}

void TextView::setSelectedRange(TextSelection range) {
    const std::size_t start = boundaryAtOrBefore(range.location);
    // Limiting the length to what remains keeps the sum from overflowing for a huge length. In
    // "aé" the range {2, 1} gives start 1 and requested end 2, which moves back to 1, leaving a
    // caret at 1. The end cannot fall before start, because start is already a boundary.
    const std::size_t requestedEnd = start + std::min(range.length, text_.size() - start);
    const std::size_t end = boundaryAtOrBefore(requestedEnd);
    selection_ = TextSelection{start, end - start};
    scrollRangeToVisible(selection_);
}

bool TextView::becomeFirstResponder() {
    if (editing_) return true;
    auto w = window();
    if (!w || !editable) return false;
    // The old responder ends its editing before this view is recorded, and only after the checks
    // above have passed, so a refusal disturbs nobody.
    if (auto other = w->firstResponder(); other && other.get() != this) other->resignFirstResponder();
    w->setFirstResponder(std::static_pointer_cast<Responder>(shared_from_this()));
    editing_ = true;
    if (auto d = textViewDelegate.lock()) d->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!editing_) return true;
    editing_ = false;
    // The window's responder is cleared only if it is still this view, so a focus already handed
    // to another one survives.
    if (auto w = window(); w && w->firstResponder().get() == this) w->setFirstResponder(nullptr);
    if (auto d = textViewDelegate.lock()) d->textViewDidEndEditing(*this);
    return true;
}

void TextView::replace(std::size_t location, std::size_t length, const std::string& s) {
    if (!editing_) return;
    location = std::min(location, text_.size());
    length = std::min(length, text_.size() - location);
    auto d = textViewDelegate.lock();
    // A refusal leaves the text, the selection and the scroll offset as they were.
    if (d && !d->textViewShouldChangeTextInRange(*this, location, length, s)) return;
    text_.replace(location, length, s);
    // The caret follows the inserted text; a delegate that rewrites the text below keeps it inside.
    selection_ = TextSelection{std::min(location + s.size(), text_.size()), 0};
    if (d) d->textViewDidChange(*this);
    // The delegate may just have shortened the text: a caret at 10 in a text now 4 bytes long
    // moves to 4. Size and scrolling come after this, so they are worked out from the final text.
    selection_ = TextSelection{boundaryAtOrBefore(std::min(selection_.location, text_.size())), 0};
    updateContentSize();
    scrollRangeToVisible(selection_);
    NotificationCenter::defaultCenter().post(UITextViewTextDidChangeNotification, static_cast<const void*>(this));
}

void TextView::insertText(const std::string& s) { replace(selection_.location, selection_.length, s); }

// A selection is removed whole. With only a caret, the character before it goes: in "aé" with the
// caret at 3, start moves from 2 to 1 and two bytes are removed.
void TextView::deleteBackward() {
    if (selection_.length > 0) return replace(selection_.location, selection_.length, "");
    const std::size_t caret = std::min(selection_.location, text_.size());
    if (caret == 0) return;
    std::size_t start = caret - 1;
    while (start > 0 && isContinuation(text_[start])) --start;
    replace(start, caret - start, "");
}

void TextView::touchesEnded(const TouchSet& touches, Event*) {
    // A finger that scrolled the text must neither move the caret nor start editing.
    if (isDragging()) return;
    // A tap in a text being edited moves the caret there; the first tap only starts editing.
    if (editing_ && !touches.empty()) {
        setSelectedRange(TextSelection{closestPositionToPoint(touches.front()->locationInView(this)), 0});
        return;
    }
    becomeFirstResponder();
}

// ---- layout -------------------------------------------------------------------------------------

double TextView::textWidth(std::size_t from, std::size_t to) const {
    // Also keeps to - from from wrapping when the range is reversed.
    if (to <= from) return 0;
    return font.sizeOfText(text_.substr(from, to - from)).width;
}

// Returns the cached lines while width, font and text all equal those of the last layout.
// Comparing values is needed because font is a public field that can change without a call. The
// reference shows new contents after the next relayout; lineFragments hands out a copy instead.
const std::vector<TextView::LineFragment>& TextView::layout() const {
    const double width = bounds().size.width - kTextInsetLeft - kTextInsetRight;
    if (laidOut_ && laidOutWidth_ == width && laidOutFont_ == font && laidOutText_ == text_) return lines_;
    lines_.clear();
    const double lineHeight = font.lineHeight();
    auto push = [&](std::size_t start, std::size_t end) {
        const double y = kTextInsetTop + static_cast<double>(lines_.size()) * lineHeight;
        lines_.push_back(LineFragment{start, end, Rect(kTextInsetLeft, y, textWidth(start, end), lineHeight)});
    };

    for (const auto& line : wrapTextLines(text_, font, width)) push(line.start, line.end);
    laidOut_ = true;
    laidOutWidth_ = width;
    laidOutFont_ = font;
    laidOutText_ = text_;
    return lines_;
}

std::vector<TextView::LineFragment> TextView::lineFragments() const { return layout(); }

std::size_t TextView::lineIndexForPosition(const std::vector<LineFragment>& lines, std::size_t position) const {
    // The last line that starts at or before the position: a caret at a soft wrap stands at the
    // start of the next line, one at a line break at the end of its own.
    std::size_t index = 0;
    // Relies on lines ordered by start. For soft-wrapped lines [0, 6) and [6, 11), position 6
    // gives the second; for "ab\ncd", with lines [0, 2) and [3, 5), position 2 gives the first.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].start <= position) index = i;
    return index;
}

Rect TextView::caretRectForPosition(std::size_t position) const {
    const auto& lines = layout();
    position = std::min(position, text_.size());
    // Indexed without a check, so the layout must hold at least one line even for an empty text.
    const auto& line = lines[lineIndexForPosition(lines, position)];
    // Spaces hanging past the right edge would carry the caret out of view, so in a view 200 wide
    // x stops at 195.
    const double maxX = std::max(kTextInsetLeft, bounds().size.width - kTextInsetRight);
    const double x = std::min(maxX, kTextInsetLeft + textWidth(line.start, std::min(position, line.end)));
    return Rect(x, line.rect.origin.y, kCaretWidth, line.rect.size.height);
}

Rect TextView::caretRect() const { return caretRectForPosition(selection_.end()); }

std::vector<Rect> TextView::selectionRects() const {
    std::vector<Rect> rects;
    if (selection_.length == 0) return rects;
    const std::size_t from = selection_.location, to = selection_.end();
    for (const auto& line : layout()) {
        const std::size_t a = std::max(from, line.start);
        const std::size_t b = std::min(to, line.end);
        // Skips lines outside the selection and also blank lines, which have no width to mark.
        if (a >= b) continue;
        const double x = kTextInsetLeft + textWidth(line.start, a);
        rects.push_back(Rect(x, line.rect.origin.y, textWidth(a, b), line.rect.size.height));
    }
    return rects;
}

// A point above the text falls to the first line and one below it to the last. Within the line
// each character boundary is measured: with characters 10 wide and x = 19, the distances are 14, 4
// and 6, so the position after the first character wins. On a tie the earlier one stays.
std::size_t TextView::closestPositionToPoint(Point point) const {
    const auto& lines = layout();
    std::size_t index = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (point.y >= lines[i].rect.origin.y) index = i;
    const auto& line = lines[index];
    std::size_t best = line.start;
    double bestDistance = std::abs(point.x - kTextInsetLeft);
    for (std::size_t p = line.start; p < line.end;) {
        std::size_t next = p + 1;
        while (next < line.end && isContinuation(text_[next])) ++next;
        const double d = std::abs(point.x - (kTextInsetLeft + textWidth(line.start, next)));
        if (d < bestDistance) {
            bestDistance = d;
            best = next;
        }
        p = next;
    }
    return best;
}

void TextView::updateContentSize() {
    const auto& lines = layout();
    const double height = kTextInsetTop + static_cast<double>(lines.size()) * font.lineHeight() + kTextInsetBottom;
    const Size size{bounds().size.width, height};
    // layoutSubviews calls this on each pass, so an unchanged size is not set again.
    if (size != contentSize()) setContentSize(size);
}

void TextView::scrollRangeToVisible(TextSelection range) {
    const Rect caret = caretRectForPosition(range.end());
    const double visible = bounds().size.height;
    if (!(visible > 0)) return;
    Point offset = contentOffset();
    const double top = caret.origin.y - kTextInsetTop;
    const double bottom = caret.maxY() + kTextInsetBottom;
    if (bottom > offset.y + visible) offset.y = bottom - visible;
    if (top < offset.y) offset.y = top;
    offset.y = std::clamp(offset.y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset(offset);
}

// A new width wraps the text differently, so the content height is worked out again here.
void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    updateContentSize();
}

void TextView::drawContent(GraphicsContext& ctx) {
    Rect b = bounds();
    ctx.saveGState();
    ctx.clipToRect(b);
    if (editing_) {
        ctx.setFillColor(kSelectionColor);
        for (const auto& r : selectionRects()) ctx.fillRect(r);
    }
    for (const auto& line : layout()) {
        // Lines wholly above or below the visible bounds are not drawn.
        if (line.rect.maxY() < b.origin.y || line.rect.origin.y > b.maxY()) continue;
        ctx.drawText(text_.substr(line.start, line.end - line.start), line.rect.origin, font, textColor);
    }
    if (editing_ && selection_.length == 0) {
        ctx.setFillColor(tintColor().value_or(Color::systemBlueColor()));
        ctx.fillRect(caretRect());
    }
    ctx.restoreGState();
}

}  // namespace tovik::platform
