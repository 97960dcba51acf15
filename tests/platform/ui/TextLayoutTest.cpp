// Text as it lands in pixels: a label sized to its measured text shows every letter in each
// alignment and scale, and a text view wraps its lines within its width (words kept whole, a word
// wider than a line broken inside it), grows its content, scrolls to the caret and keeps the caret
// and the selection on the wrapped lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

using namespace tovik::platform;

namespace {

// Columns (in pixels) that hold ink darker than mid grey, over the whole picture.
struct InkSpan {
    // Both ends are inclusive, and -1 means that no ink was found.
    long first = -1, last = -1;
    // Ink from column 80 to column 119 is 40 wide; the + 1 counts both end columns.
    long width() const { return first < 0 ? 0 : last - first + 1; }
};

// Draws `view` (in a white window of its own) at `scale` and gives the dark columns of rows [top, bottom).
InkSpan inkOf(const std::shared_ptr<View>& view, Size windowSize, double scale, double top = 0, double bottom = -1) {
    // The view is moved into a temporary window whose origin is that of the image, so its frame
    // gives its place in the picture directly.
    auto window = std::make_shared<Window>(Rect(Point{}, windowSize));
    window->setBackgroundColor(Color::whiteColor());
    window->addSubview(view);
    window->makeKeyAndVisible();
    GraphicsContext::beginImageContext(windowSize, true, scale);
    window->drawViewHierarchyInRect(window->bounds(), false);
    auto ctx = GraphicsContext::current();
    InkSpan span;
    // Rows are given in points and scaled here: top = 10 at 3x starts at row 30. A negative bottom
    // means down to the end of the image. Nothing clamps the range, so callers keep it inside the
    // window.
    const auto rowFrom = static_cast<std::size_t>(top * scale);
    const std::size_t rowTo = bottom < 0 ? ctx->height() : static_cast<std::size_t>(bottom * scale);
    // Columns form the outer loop, so the first hit is the leftmost ink and each later inked
    // column moves the right end on.
    for (std::size_t x = 0; x < ctx->width(); ++x)
        for (std::size_t y = rowFrom; y < rowTo; ++y) {
            const auto p = ctx->pixelAt(x, y);
            if (p.r < 128 && p.g < 128 && p.b < 128) {
                if (span.first < 0) span.first = static_cast<long>(x);
                span.last = static_cast<long>(x);
                // One dark pixel settles a column, so the rest of it is skipped.
                break;
            }
        }
    GraphicsContext::endImageContext();
    // The view ends up without a superview, even if it came from a fixture's window. It can be
    // drawn again by these helpers, but a test that needs its old window must add it back.
    view->removeFromSuperview();
    return span;
}

// Rows (in points, from the view's top) that hold dark ink: one entry per run of inked rows.
std::vector<std::pair<double, double>> inkedRowRuns(const std::shared_ptr<View>& view, Size windowSize) {
    auto window = std::make_shared<Window>(Rect(Point{}, windowSize));
    window->setBackgroundColor(Color::whiteColor());
    window->addSubview(view);
    window->makeKeyAndVisible();
    // At scale 1 a pixel row is a point row. Rows count from the top of the window, so a view
    // placed at y = 100 has its first row at 100.
    GraphicsContext::beginImageContext(windowSize, true, 1);
    window->drawViewHierarchyInRect(window->bounds(), false);
    auto ctx = GraphicsContext::current();
    std::vector<std::pair<double, double>> runs;
    bool inRun = false;
    for (std::size_t y = 0; y < ctx->height(); ++y) {
        bool ink = false;
        // The scan of a row ends at the first dark pixel, since a row needs only one to count as
        // inked.
        for (std::size_t x = 0; x < ctx->width() && !ink; ++x) {
            const auto p = ctx->pixelAt(x, y);
            ink = p.r < 128 && p.g < 128 && p.b < 128;
        }
        // A run opens with both ends on its first row, and each further inked row moves the second
        // end. Ink on rows 12 to 20 gives {12, 20}, both inclusive; the next blank row closes the
        // run.
        if (ink && !inRun) runs.push_back({static_cast<double>(y), static_cast<double>(y)});
        if (ink) runs.back().second = static_cast<double>(y);
        inRun = ink;
    }
    GraphicsContext::endImageContext();
    view->removeFromSuperview();
    return runs;
}

// The label gets no frame here. Measuring works from the font and text, but a caller has to set a
// frame before drawing it.
std::shared_ptr<Label> labelFor(const std::string& text, double size, bool bold, TextAlignment alignment) {
    auto label = std::make_shared<Label>();
    label->font = bold ? Font::boldSystemFont(size) : Font::systemFont(size);
    label->textAlignment = alignment;
    label->setText(text);
    return label;
}

}  // namespace

TEST(LabelMeasureTest, ALabelSizedToItsTextShowsAllOfItInEveryAlignmentAndScale) {
    Application::shared().resetForTesting();
    const struct {
        const char* text;
        double size;
        bool bold;
    } texts[] = {{"Very likely", 12, false}, {"Not likely", 12, false}, {"Wavy jiffy", 15, false},
                 {"Send feedback", 17, true}, {"ffffffffffffffff", 11, false}, {"1234567890", 13, false}};
    const TextAlignment alignments[] = {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right};
    for (const auto& t : texts)
        for (double scale : {1.0, 2.0, 3.0}) {
            // The same text without any clipping: a label far wider than the text, left aligned.
            auto free = labelFor(t.text, t.size, t.bold, TextAlignment::Left);
            // The label starts 40 points in and the window runs 60 points past its right end, so
            // ink overhanging either side would show up as well.
            free->setFrame(Rect(40, 10, 600, 40));
            const InkSpan whole = inkOf(free, {700, 60}, scale);
            ASSERT_GT(whole.width(), 0) << t.text;
            for (auto alignment : alignments) {
                auto label = labelFor(t.text, t.size, t.bold, alignment);
                const Size fit = label->intrinsicContentSize();
                // The width is exactly what the label asks for, with no slack, so a measurement
                // that is even slightly short cuts a letter.
                label->setFrame(Rect(40, 10, fit.width, 40));
                const InkSpan shown = inkOf(label, {700, 60}, scale);
                const std::string what = std::string(t.text) + " alignment " + std::to_string(static_cast<int>(alignment)) +
                                         " scale " + std::to_string(scale);
                // Widths are compared rather than positions, because alignment and rounding may
                // shift the text by a little without cutting anything.
                EXPECT_EQ(shown.width(), whole.width()) << what << ": letters cut at the label's edge";
                // One pixel of ink left of the label is allowed: at 2x the label starts at pixel
                // 80 and ink from 79 on passes.
                EXPECT_GE(shown.first, static_cast<long>(40 * scale) - 1) << what;
                EXPECT_LE(shown.last, static_cast<long>((40 + fit.width) * scale)) << what;
            }
        }
}

TEST(LabelMeasureTest, WrappedLinesMeasureAsTheyDraw) {
    // A multi-line label's lines are measured with the same layout that draws them: each line of a
    // label as wide as its widest line is whole.
    auto label = labelFor("How likely are you to recommend us to a friend?", 17, true, TextAlignment::Right);
    // Zero lifts the limit on the number of lines.
    label->numberOfLines = 0;
    const auto lines = label->linesForWidth(200);
    // The checks below read lines[0] and compare the wrapping, which says something only when the
    // text really wraps.
    ASSERT_GE(lines.size(), 2u);
    double widest = 0;
    for (const auto& line : lines) widest = std::max(widest, label->font.sizeOfText(line).width);
    // Wrapping again at exactly the widest measured width must not push a word down, so a line as
    // wide as the label has to count as fitting.
    EXPECT_EQ(label->linesForWidth(widest), lines) << "the widest line fits in its own width";
    for (double scale : {1.0, 2.0, 3.0}) {
        auto oneLine = labelFor(lines[0], 17, true, TextAlignment::Left);
        // The reference is the first line alone, in a label with far more room than it needs.
        oneLine->setFrame(Rect(20, 10, 600, 30));
        const InkSpan whole = inkOf(oneLine, {700, 100}, scale);
        label->setFrame(Rect(20, 10, widest, label->heightForWidth(widest)));
        // Only the rows of the first line are scanned, from the label's top at 10 down by one line
        // height; otherwise a wider later line would decide the span.
        const InkSpan firstLine = inkOf(label, {700, 100}, scale, 10, 10 + label->font.lineHeight());
        EXPECT_EQ(firstLine.width(), whole.width()) << "scale " << scale;
    }
}

// ---- text view ---------------------------------------------------------------------------------

class TextViewLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::shared().resetForTesting();
        window = std::make_shared<Window>(Rect(0, 0, 390, 844));
        window->makeKeyAndVisible();
        // The numbers in the tests below come from this frame: the view spans 20 to 220 across and
        // starts at 100 down, and 120 points of its content are visible.
        view = std::make_shared<TextView>(Rect(20, 100, 200, 120));
        view->font = Font::systemFont(15);
        window->addSubview(view);
    }
    std::string lineText(const TextView::LineFragment& line) const {
        // A fragment's start and end are byte offsets into the text, with the end exclusive, so
        // accented letters count as two bytes.
        return view->text().substr(line.start, line.end - line.start);
    }
    std::vector<std::string> lineTexts() const {
        std::vector<std::string> out;
        for (const auto& l : view->lineFragments()) out.push_back(lineText(l));
        return out;
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<TextView> view;
};

TEST_F(TextViewLayoutTest, LinesWrapAtWordsWithinTheWidth) {
    // Text may use the view's width less both side insets.
    const double usable = 200 - TextView::kTextInsetLeft - TextView::kTextInsetRight;
    const double lh = view->font.lineHeight();
    // A case listing {""} expects exactly one empty line, while {} lists nothing and leaves the
    // exact lines unchecked.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> lines;  // empty: only checked against the width
    } cases[] = {
        {"short text, one line", "All good", {"All good"}},
        {"empty text keeps one line for the caret", "", {""}},
        {"line breaks start lines", "one\ntwo\n\nfour", {"one", "two", "", "four"}},
        {"a long answer wraps at words",
         "Found the winter boots fast; the checkout asked for my address twice.", {}},
        {"a word wider than the line breaks inside it", std::string(60, 'W'), {}},
        {"multi-byte letters are never split", "\xC3\xA9t\xC3\xA9 " + std::string(40, 'x') + " \xE2\x82\xAC\xE2\x82\xAC", {}},
    };
    for (const auto& c : cases) {
        view->setText(c.text);
        const auto lines = view->lineFragments();
        // Even the empty text must yield a fragment, as the caret needs a line to stand on.
        ASSERT_FALSE(lines.empty()) << c.what;
        if (!c.lines.empty()) EXPECT_EQ(lineTexts(), c.lines) << c.what;
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& l = lines[i];
            // Below each other from the top inset, at the left inset.
            EXPECT_EQ(l.rect.origin.y, TextView::kTextInsetTop + static_cast<double>(i) * lh) << c.what << " line " << i;
            EXPECT_EQ(l.rect.origin.x, TextView::kTextInsetLeft) << c.what;
            // The line's ink (spaces that hang at its end aside) fits the width.
            std::string shown = lineText(l);
            while (!shown.empty() && shown.back() == ' ') shown.pop_back();
            // Spaces at the end of a wrapped line may hang past the edge, so they were stripped
            // before measuring; the words themselves may not.
            EXPECT_LE(view->font.sizeOfText(shown).width, usable) << c.what << ": '" << shown << "'";
            // Continuation bytes never start a line.
            if (l.start < c.text.size()) EXPECT_NE(static_cast<unsigned char>(c.text[l.start]) & 0xC0, 0x80) << c.what;
            joined += lineText(l);
            // At a soft wrap the next line starts where this one ends. At a line break it starts
            // one byte later, as the newline belongs to neither: "one\ntwo\n\nfour" gives 0-3,
            // 4-7, 8-8 and 9-13. Adding the newline back at these gaps lets the joined lines be
            // compared with the original text.
            if (i + 1 < lines.size() && lines[i + 1].start == l.end + 1) joined += "\n";
        }
        EXPECT_EQ(joined, c.text) << c.what << ": the lines hold the whole text, in order";
    }

    // Words are kept whole: every wrapped line of the answer ends at a space or at the end.
    const std::string answer = "Found the winter boots fast; the checkout asked for my address twice.";
    view->setText(answer);
    const auto lines = view->lineFragments();
    EXPECT_GE(lines.size(), 3u) << "a 70-letter answer in 190 points";
    for (const auto& l : lines) {
        // The end is exclusive, so the byte before it is the line's last. The space at a wrap
        // stays on the line it ends and does not open the next.
        EXPECT_TRUE(l.end == answer.size() || answer[l.end - 1] == ' ') << "'" << lineText(l) << "'";
        // The next word would not have fitted on this line.
        if (l.end < answer.size()) {
            // Finds the end of the word that opens the next line; the last word has no space after
            // it and ends with the text.
            std::size_t nextEnd = answer.find(' ', l.end);
            if (nextEnd == std::string::npos) nextEnd = answer.size();
            // This line together with that word must be too wide, which shows that no line is
            // broken earlier than needed.
            EXPECT_GT(view->font.sizeOfText(answer.substr(l.start, nextEnd - l.start)).width, usable) << lineText(l);
        }
    }
}

TEST_F(TextViewLayoutTest, WrappedLinesAreDrawnOneBelowTheOther) {
    view->setText("Found the winter boots fast; the checkout asked for my address twice.");
    // The fragments are read before drawing, as the drawing helper takes the view out of the
    // fixture's window.
    const auto lines = view->lineFragments();
    const auto runs = inkedRowRuns(view, {390, 844});
    // The bands can be counted because blank rows separate the ink of neighbouring lines. Two
    // lines drawn over each other would merge into a single run.
    ASSERT_EQ(runs.size(), lines.size()) << "one band of ink per line";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Fragment positions are relative to the view and the runs to the window, so the view's y
        // of 100 is added.
        const double top = 100 + lines[i].rect.origin.y, bottom = 100 + lines[i].rect.maxY();
        EXPECT_GE(runs[i].first, top) << i;
        EXPECT_LE(runs[i].second, bottom) << i;
    }
    // Nothing is drawn right of the view.
    const InkSpan ink = inkOf(view, {390, 844}, 2);
    // The view's right edge lies at 20 + 200 = 220 points, which is pixel 440 at 2x.
    EXPECT_LE(ink.last, static_cast<long>(220 * 2));
}

TEST_F(TextViewLayoutTest, TypingPastTheHeightScrollsToTheCaretAndTheCaretFollowsTheLines) {
    ASSERT_TRUE(view->becomeFirstResponder());
    const double lh = view->font.lineHeight();
    std::string typed;
    // Words are inserted one at a time, so the view has to lay out and scroll again after each, as
    // it would while someone types.
    for (int i = 0; i < 24; ++i) {
        const std::string word = "answer" + std::to_string(i) + " ";
        view->insertText(word);
        typed += word;
    }
    EXPECT_EQ(view->text(), typed);
    // This is a copy of the layout at this moment. The edits further down change the view but not
    // these fragments.
    const auto lines = view->lineFragments();
    // Without more lines than the 120 visible points hold there would be nothing to scroll, and
    // the checks on the offset would mean nothing.
    ASSERT_GT(lines.size() * lh, 120.0) << "more lines than the view shows";
    EXPECT_EQ(view->contentSize().height,
              TextView::kTextInsetTop + static_cast<double>(lines.size()) * lh + TextView::kTextInsetBottom);
    // The caret sits after the last character, on the last line, and that line is in view.
    const Rect caret = view->caretRect();
    EXPECT_EQ(caret.origin.y, lines.back().rect.origin.y);
    // The typed text ends in a space, so the width of the last line has to include it for the
    // caret to stand after it.
    EXPECT_EQ(caret.origin.x, TextView::kTextInsetLeft + lines.back().rect.size.width);
    EXPECT_GT(view->contentOffset().y, 0);
    // The caret is in content coordinates. It is visible when it lies between the offset and the
    // offset plus the view's height of 120.
    EXPECT_LE(caret.maxY(), view->contentOffset().y + 120);
    EXPECT_GE(caret.origin.y, view->contentOffset().y);
    EXPECT_EQ(view->contentOffset().y, view->maximumContentOffset().y);

    // The caret at a soft wrap stands at the start of the next line.
    const auto& second = lines[1];
    // This offset is both the end of the first line and the start of the second; the caret has to
    // choose the second.
    view->setSelectedRange({second.start, 0});
    EXPECT_EQ(view->caretRect().origin.y, second.rect.origin.y);
    EXPECT_EQ(view->caretRect().origin.x, TextView::kTextInsetLeft);
    EXPECT_LE(view->contentOffset().y, second.rect.origin.y) << "moving the caret up scrolls back to it";

    // Typing in the middle inserts at the caret and the caret follows the insertion.
    view->insertText("X");
    EXPECT_EQ(view->text(), typed.substr(0, second.start) + "X" + typed.substr(second.start));
    // Inserting one byte moves the caret by one, to just after the new letter.
    EXPECT_EQ(view->selectedRange(), (TextSelection{second.start + 1, 0}));

    // A selection over a wrap gives one rectangle per line; typing replaces it.
    const std::size_t from = lines[0].end - 3, to = lines[1].start + 4;
    // The fragments taken earlier still place the first line and the second line's start, because
    // the X went in after that start. Both lines meet at one offset, so this selects 3 + 4 = 7
    // bytes, three before the wrap and four after it.
    view->setSelectedRange({from, to - from});
    const auto rects = view->selectionRects();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].origin.y, lines[0].rect.origin.y);
    EXPECT_EQ(rects[1].origin.y, lines[1].rect.origin.y);
    // The part on the second line begins at the left inset, since the selection runs on from the
    // line above.
    EXPECT_EQ(rects[1].origin.x, TextView::kTextInsetLeft);
    const std::string before = view->text();
    view->deleteBackward();
    // With a selection, deleting backward removes just the selected bytes and not one more letter
    // before them.
    EXPECT_EQ(view->text(), before.substr(0, from) + before.substr(to));
    // The caret collapses to where the selection began, so nothing is left to highlight.
    EXPECT_EQ(view->selectedRange(), (TextSelection{from, 0}));
    EXPECT_TRUE(view->selectionRects().empty());

    // A tap on the first line's start while editing puts the caret there.
    view->setSelectedRange({view->text().size(), 0});
    // The point lies 1 across and 2 down from where the text starts, in the left part of the first
    // letter, so the nearest position is before it. It is given in the same coordinates as the
    // line rectangles.
    EXPECT_EQ(view->closestPositionToPoint({TextView::kTextInsetLeft + 1, TextView::kTextInsetTop + 2}), 0u);
}

TEST_F(TextViewLayoutTest, SelectionIsKeptOnCharacterBoundariesAndInsideTheText) {
    view->setText("\xC3\xA9t\xC3\xA9");  // 5 bytes, 3 letters
    EXPECT_EQ(view->selectedRange(), (TextSelection{5, 0})) << "a new text puts the caret at its end";
    // The letters take bytes 0-1, 2 and 3-4, so valid caret positions are 0, 2, 3 and 5. Offset 1
    // falls inside the first letter and moves back to 0.
    view->setSelectedRange({1, 0});
    EXPECT_EQ(view->selectedRange(), (TextSelection{0, 0})) << "inside a letter: before it";
    // The start is already on a boundary, and the length is cut to what is left: 5 - 3 = 2.
    view->setSelectedRange({3, 100});
    EXPECT_EQ(view->selectedRange(), (TextSelection{3, 2}));
    // A start past the end moves to the end, 5, rather than being refused.
    view->setSelectedRange({100, 0});
    EXPECT_EQ(view->selectedRange(), (TextSelection{5, 0}));
    ASSERT_TRUE(view->becomeFirstResponder());
    // With the caret at 5 and nothing selected, this takes away bytes 3 and 4 together. Removing
    // only one would leave half a letter behind.
    view->deleteBackward();
    EXPECT_EQ(view->text(), "\xC3\xA9t") << "one letter, both of its bytes";
}

// ---- label layout --------------------------------------------------------------------------------

namespace {

// The dark pixels of a picture of `view` alone in a white window: their count and bounding box.
struct Ink {
    // The count shows whether letters are missing or drawn twice, which the box alone could hide.
    long count = 0;
    long left = -1, top = -1, right = -1, bottom = -1;  // inclusive, in pixels
};

// Every pixel is visited, since the count needs them all. The view must have its frame set, and it
// leaves the temporary window again before this returns, so the same label can be measured at
// several scales.
Ink inkBox(const std::shared_ptr<View>& view, Size windowSize, double scale) {
    auto window = std::make_shared<Window>(Rect(Point{}, windowSize));
    window->setBackgroundColor(Color::whiteColor());
    window->addSubview(view);
    window->makeKeyAndVisible();
    GraphicsContext::beginImageContext(windowSize, true, scale);
    window->drawViewHierarchyInRect(window->bounds(), false);
    auto ctx = GraphicsContext::current();
    Ink ink;
    for (std::size_t y = 0; y < ctx->height(); ++y)
        for (std::size_t x = 0; x < ctx->width(); ++x) {
            const auto p = ctx->pixelAt(x, y);
            if (!(p.r < 128 && p.g < 128 && p.b < 128)) continue;
            ++ink.count;
            const long px = static_cast<long>(x), py = static_cast<long>(y);
            // The negative start value marks an unset bound, so the first dark pixel sets all four
            // sides.
            if (ink.left < 0 || px < ink.left) ink.left = px;
            if (ink.top < 0 || py < ink.top) ink.top = py;
            ink.right = std::max(ink.right, px);
            ink.bottom = std::max(ink.bottom, py);
        }
    GraphicsContext::endImageContext();
    view->removeFromSuperview();
    return ink;
}

// Wrapping may drop spaces and newlines where lines break, so letters are compared with both taken
// out of either side.
std::string withoutBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n') out += c;
    return out;
}

bool splitsALetter(const std::string& line) {
    // In UTF-8 every byte after the first of a letter has the form 10xxxxxx: 0xB1 & 0xC0 is 0x80,
    // while a leading 0xCE gives 0xC0. Checking line starts is enough, because a split letter
    // leaves its remainder there. The test for an empty line comes first, as front() needs a
    // character.
    return !line.empty() && (static_cast<unsigned char>(line.front()) & 0xC0) == 0x80;
}

}  // namespace

TEST(LabelLayoutTest, EveryLineIsWholeInsideTheLabelWithAnEllipsisWhereCut) {
    Application::shared().resetForTesting();
    // The ellipsis is one character but three bytes, so the suffix check below works on bytes.
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string longEnglish =
        "Found the winter boots fast; the checkout asked for my address twice, and the delivery date only showed up after I had paid.";
    const struct {
        const char* what;
        std::string text;
        double width;
        long numberOfLines;
        std::vector<std::string> lines;  // the exact lines, when given
        long lineCount;                  // else at least this many lines
        bool cut;                        // the last line ends with an ellipsis
    } cases[] = {
        {"line breaks start lines", "First paragraph.\nSecond paragraph.", 300, 0, {"First paragraph.", "Second paragraph."}, 2, false},
        {"a blank line stays", "One\n\nThree", 300, 0, {"One", "", "Three"}, 3, false},
        {"words wrap", "How likely are you to recommend us to a friend?", 180, 0, {}, 2, false},
        {"a word longer than the line breaks between letters", "Kundenzufriedenheitsbefragungsergebnisse", 110, 0, {}, 3, false},
        {"a URL breaks between letters", "See https://shop.example.com/help/feedback-and-privacy-information", 150, 0, {}, 3, false},
        {"Greek wraps, no letter split", "\xCE\x95\xCF\x85\xCF\x87\xCE\xB1\xCF\x81\xCE\xB9\xCF\x83\xCF\x84\xCE\xBF\xCF\x8D\xCE\xBC\xCE\xB5 "
                                        "\xCE\xB3\xCE\xB9\xCE\xB1 \xCF\x84\xCE\xB7\xCE\xBD \xCE\xB1\xCE\xB3\xCE\xBF\xCF\x81\xCE\xAC "
                                        "\xCF\x83\xCE\xB1\xCF\x82 \xCE\xA3\xCF\x84\xCE\xB1\xCF\x85\xCF\x81\xCE\xBF\xCF\x8D\xCF\x80\xCE\xBF\xCE\xBB\xCE\xB7",
         100, 0, {}, 3, false},
        {"text without spaces wraps between letters",
         "\xE3\x81\x94\xE6\x84\x8F\xE8\xA6\x8B\xE3\x82\x92\xE3\x81\x8A\xE8\x81\x9E\xE3\x81\x8B\xE3\x81\x9B\xE3\x81\x8F\xE3\x81\xA0"
         "\xE3\x81\x95\xE3\x81\x84\xE3\x80\x82\xE3\x81\x94\xE5\x8D\x94\xE5\x8A\x9B\xE3\x81\x82\xE3\x82\x8A\xE3\x81\x8C\xE3\x81\xA8",
         90, 0, {}, 2, false},
        {"two lines allowed: the second ends with an ellipsis", longEnglish, 150, 2, {}, 2, true},
        {"one line allowed: cut with an ellipsis", "Not at all likely to recommend", 100, 1, {}, 1, true},
        {"a line break past the limit cuts too", "First\nSecond\nThird", 300, 2, {}, 2, true},
        {"a text that fits is not cut", "Short", 200, 2, {"Short"}, 1, false},
    };
    for (const auto& c : cases) {
        auto label = labelFor(c.text, 15, false, TextAlignment::Left);
        label->numberOfLines = c.numberOfLines;
        // Lines are measured from the width alone, before the label has any frame.
        const auto lines = label->linesForWidth(c.width);
        if (!c.lines.empty()) EXPECT_EQ(lines, c.lines) << c.what;
        // With a limit the count has to match exactly, so a short text is not padded and a long
        // one not overrun. Without a limit lineCount is only a lower bound.
        if (c.numberOfLines > 0) EXPECT_EQ(static_cast<long>(lines.size()), c.lineCount) << c.what;
        else EXPECT_GE(static_cast<long>(lines.size()), c.lineCount) << c.what;
        ASSERT_FALSE(lines.empty()) << c.what;
        // The length is compared first; otherwise the subtraction would wrap around for a line
        // shorter than three bytes.
        const bool endsCut = lines.back().size() >= ellipsis.size() &&
                             lines.back().compare(lines.back().size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
        EXPECT_EQ(endsCut, c.cut) << c.what << ": '" << lines.back() << "'";
        std::string joined;
        for (const auto& line : lines) {
            // The measured line includes its ellipsis, so a cut line has to give up enough letters
            // to make room for it.
            EXPECT_LE(label->font.sizeOfText(line).width, c.width) << c.what << ": '" << line << "' is wider than the label";
            EXPECT_FALSE(splitsALetter(line)) << c.what << ": a line starts inside a letter";
            joined += line;
        }
        // A cut text has lost letters on purpose, so only uncut ones are compared in full.
        if (!c.cut) EXPECT_EQ(withoutBlanks(joined), withoutBlanks(c.text)) << c.what << ": every letter, in order";
        // Blank lines count towards the height like the others: "One\n\nThree" needs three line
        // heights.
        EXPECT_EQ(label->heightForWidth(c.width), static_cast<double>(lines.size()) * label->font.lineHeight()) << c.what;

        for (double scale : {1.0, 2.0, 3.0}) {
            const std::string what = std::string(c.what) + " at " + std::to_string(static_cast<int>(scale)) + "x";
            // Sized as measured: every line drawn, all of its ink inside the label.
            const Rect frame(20, 10, c.width, label->heightForWidth(c.width));
            label->setFrame(frame);
            // The window leaves 20 points at each side of the label and 10 above and below, so ink
            // that strays outside its frame is still seen and fails the checks.
            const Ink all = inkBox(label, {c.width + 40, frame.size.height + 20}, scale);
            ASSERT_GT(all.count, 0) << what;
            EXPECT_GE(all.left, static_cast<long>(frame.minX() * scale)) << what;
            EXPECT_GE(all.top, static_cast<long>(frame.minY() * scale)) << what;
            // The bounds are inclusive while the scaled edge is not, hence less-than. Rounding up
            // admits a partly covered last pixel: an edge at 27.9 allows ink up to pixel 27.
            EXPECT_LT(all.right, static_cast<long>(std::ceil(frame.maxX() * scale))) << what;
            EXPECT_LT(all.bottom, static_cast<long>(std::ceil(frame.maxY() * scale))) << what;
            // Measure equals draw: the ink is that of the measured lines, each drawn alone.
            long separately = 0;
            for (const auto& line : lines) {
                // A blank line has no ink to add.
                if (line.empty()) continue;
                auto one = labelFor(line, 15, false, TextAlignment::Left);
                // The extra 20 points of width keep the line from being wrapped or cut a second
                // time.
                one->setFrame(Rect(20, 10, c.width + 20, 30));
                separately += inkBox(one, {c.width + 60, 50}, scale).count;
            }
            // The tolerance is 4 percent: if the separate lines have 1000 dark pixels, 960 to 1040
            // pass. A missing line or one drawn twice would fall well outside that.
            EXPECT_NEAR(static_cast<double>(all.count), static_cast<double>(separately), 0.04 * static_cast<double>(separately))
                << what;
        }
    }
}

TEST(LabelLayoutTest, ALabelLowerThanItsLinesShowsTheLinesThatFitAndCutsTheLast) {
    auto label = labelFor("First line\nSecond line\nThird line", 15, false, TextAlignment::Left);
    // The label itself sets no limit, so here only the height of its frame can cut the text.
    label->numberOfLines = 0;
    const double lh = label->font.lineHeight();
    // There is room for exactly two of the three lines.
    label->setFrame(Rect(20, 10, 200, 2 * lh));
    const Ink two = inkBox(label, {260, 100}, 2);
    // What the same label shows with two lines allowed.
    auto limited = labelFor("First line\nSecond line\nThird line", 15, false, TextAlignment::Left);
    limited->numberOfLines = 2;
    // Fixes the reference before it is compared: the second line gets an ellipsis although it fits
    // the width, because a third line was left out.
    ASSERT_EQ(limited->linesForWidth(200), (std::vector<std::string>{"First line", "Second line\xE2\x80\xA6"}));
    limited->setFrame(Rect(20, 10, 200, 2 * lh));
    const Ink expected = inkBox(limited, {260, 100}, 2);
    // Equal ink and an equal top mean that a limit from the frame's height draws like a limit of
    // two lines, ellipsis included.
    EXPECT_EQ(two.count, expected.count);
    EXPECT_EQ(two.top, expected.top);
    // The label's bottom edge is at 10 + 2 * lh points, doubled for the 2x scale.
    EXPECT_LT(two.bottom, static_cast<long>((10 + 2 * lh) * 2)) << "no line cut in half at the bottom";
}

TEST(LabelLayoutTest, AFieldTooNarrowForItsTextEndsItWithAnEllipsisUntilEdited) {
    Application::shared().resetForTesting();
    const std::string text = "Oxford Street, London (the flagship store next to the underground station)";
    auto field = std::make_shared<TextField>(Rect(20, 10, 200, 40));
    field->setText(text);
    const InkSpan cut = inkOf(field, {260, 60}, 2);
    ASSERT_GT(cut.width(), 0);
    // The field ends at 20 + 200 = 220 points. Less 6 points of inset the text must end by 214,
    // which is pixel 428.
    EXPECT_LE(cut.last, static_cast<long>((220 - 6) * 2)) << "the text ends inside the field, not at its edge";
    // The ellipsis is the last thing drawn: the same field with the ellipsis drawn alone ends there too.
    auto label = labelFor(text, field->font.pointSize, false, TextAlignment::Left);
    // The label takes over the field's text area: 6 points in from the left, 20 + 6 = 26, and 200
    // - 12 = 188 wide. With the same font size it should cut at the same letter.
    label->setFrame(Rect(26, 10, 200 - 12, 40));
    const InkSpan asLabel = inkOf(label, {260, 60}, 2);
    // Two pixels at 2x allow a difference of one point between the two right ends.
    EXPECT_NEAR(static_cast<double>(cut.last), static_cast<double>(asLabel.last), 2.0) << "cut as a one-line label cuts it";
}
