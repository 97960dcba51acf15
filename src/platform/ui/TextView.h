#pragma once
// Multi-line editable text in a scroll view. Typing goes through insertText / deleteBackward, which
// replace the selection (the caret when it is empty); the delegate may refuse a change; accepted
// changes post "UITextViewTextDidChangeNotification".
//
// Layout: the text wraps at word boundaries within the width less the text insets (spaces after a
// word hang at the end of its line; a word wider than a line breaks inside it, between characters);
// a line break always starts a new line. The content size follows the lines, and every change of
// the text or the selection scrolls the caret's line into view. Ranges are byte offsets of the
// UTF-8 text, kept on character boundaries.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/ui/ScrollView.h"

namespace tovik::platform {

class TextView;

inline constexpr const char* UITextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

class TOVIK_EXPORT TextViewDelegate : public ScrollViewDelegate {
public:
    // The range is in bytes of the text before the change, already clamped to its length.
    virtual bool textViewShouldChangeTextInRange(TextView&, std::size_t location, std::size_t length,
                                                 const std::string& replacement) {
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual void textViewDidEndEditing(TextView&) {}
};

struct TextSelection {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    bool operator==(const TextSelection&) const = default;
};

class TOVIK_EXPORT TextView : public ScrollView {
public:
    // Space between the view's edges and its text.
    static constexpr double kTextInsetLeft = 5;
    static constexpr double kTextInsetRight = 5;
    static constexpr double kTextInsetTop = 8;
    static constexpr double kTextInsetBottom = 8;
    static constexpr double kCaretWidth = 2;

    // One laid-out line: the bytes [start, end) of the text (the line break not included) and the
    // line's box in content coordinates (as wide as its text).
    struct LineFragment {
        std::size_t start = 0;
        std::size_t end = 0;
        Rect rect;
    };

    explicit TextView(Rect frame = Rect());
    static Class* staticClass();

    const std::string& text() const { return text_; }
    // Puts the caret after the last character.
    void setText(std::string t);
    Font font = Font::systemFont(17);
    Color textColor = Color::blackColor();
    bool editable = true;
    std::weak_ptr<TextViewDelegate> textViewDelegate;

    TextSelection selectedRange() const { return selection_; }
    // Clamped to the text and moved onto character boundaries; scrolls the caret into view.
    void setSelectedRange(TextSelection range);

    // The lines of the text as laid out for the current width.
    std::vector<LineFragment> lineFragments() const;
    // The caret at the end of the selection, in content coordinates.
    Rect caretRect() const;
    Rect caretRectForPosition(std::size_t position) const;
    // One rectangle per line the selection covers; none for an empty selection.
    std::vector<Rect> selectionRects() const;
    // The character boundary nearest to `point` (content coordinates).
    std::size_t closestPositionToPoint(Point point) const;
    void scrollRangeToVisible(TextSelection range);

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override { return editing_; }
    bool canBecomeFirstResponder() const override { return editable; }
    void insertText(const std::string& s);
    void deleteBackward();

    void touchesEnded(const TouchSet& touches, Event* event) override;
    void layoutSubviews() override;
    void drawContent(GraphicsContext& context) override;

private:
    void replace(std::size_t location, std::size_t length, const std::string& s);
    const std::vector<LineFragment>& layout() const;
    std::size_t lineIndexForPosition(const std::vector<LineFragment>& lines, std::size_t position) const;
    double textWidth(std::size_t from, std::size_t to) const;
    void updateContentSize();
    std::size_t boundaryAtOrBefore(std::size_t position) const;

    std::string text_;
    TextSelection selection_;
    bool editing_ = false;

    // The last layout and what it was made for.
    mutable std::vector<LineFragment> lines_;
    mutable std::string laidOutText_;
    mutable double laidOutWidth_ = -1;
    mutable Font laidOutFont_;
    mutable bool laidOut_ = false;
};

}  // namespace tovik::platform
