/*
 * Drives the controls as a user would and checks the state, callbacks and notifications that
 * follow. The fixture gives each test a fresh key window at the origin, so a control added
 * directly to it has the same coordinates for its frame and for the touch driver's points. Taps go
 * through the driver, while typing, picking and layout are called on the controls themselves.
 * Layout and web view checks need no touches and read frames, titles and class names directly.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Exception.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

using namespace tovik::platform;

namespace {
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::shared().resetForTesting();
        // With the window at (0, 0), a point given to the driver can be read straight off a
        // control's frame.
        window = std::make_shared<Window>(Rect(0, 0, 390, 844));
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Window> window;
    TouchDriver driver;
};
}  // namespace

TEST_F(ControlsTest, SegmentedControlSelectsByTapAndRaisesOnABadIndex) {
    auto seg = std::make_shared<SegmentedControl>(std::vector<std::optional<std::string>>{"One", "Two", "Three"});
    seg->setFrame(Rect(0, 100, 300, 32));
    window->addSubview(seg);
    int changes = 0;
    // The handler counts value changes, so the tap below has to raise exactly one event.
    seg->addTarget(nullptr, "changed:", kControlEventValueChanged, [&](Control&, Event*) { ++changes; });
    EXPECT_EQ(seg->selectedSegmentIndex(), kSegmentedControlNoSegment);
    // Three segments share 300 points, 100 each, so x = 250 falls in the third, index 2. The y of
    // 110 lies within 100 to 132.
    driver.tap({250, 110});
    EXPECT_EQ(seg->selectedSegmentIndex(), 2);
    EXPECT_EQ(changes, 1);
    // 3 is the first index past the end and -2 lies below the valid ones. A refused index must
    // leave the selection at 2, as the next line checks.
    for (long bad : {3L, 10L, -2L}) EXPECT_THROW(seg->setSelectedSegmentIndex(bad), Exception) << bad;
    EXPECT_EQ(seg->selectedSegmentIndex(), 2);
    // The constant for no segment is accepted although it names no real segment.
    seg->setSelectedSegmentIndex(kSegmentedControlNoSegment);
    EXPECT_EQ(seg->titleForSegmentAtIndex(1), "Two");
    // Reading a title out of range gives no value, where setting the selection out of range
    // raises.
    EXPECT_EQ(seg->titleForSegmentAtIndex(5), std::nullopt);
}

TEST_F(ControlsTest, SwitchFlipsOnATap) {
    auto sw = std::make_shared<Switch>(Rect(10, 10, 51, 31));
    window->addSubview(sw);
    // Both taps hit the switch, which covers 10 to 61 across and 10 to 41 down. The first result
    // also shows that it starts off.
    driver.tap({20, 20});
    EXPECT_TRUE(sw->isOn());
    driver.tap({20, 20});
    EXPECT_FALSE(sw->isOn());
}

TEST_F(ControlsTest, TextFieldTypingGoesThroughTheDelegateAndNotifies) {
    struct NoDigits : TextFieldDelegate {
        bool textFieldShouldChangeCharacters(TextField&, std::size_t, std::size_t, const std::string& r) override {
            // One digit anywhere refuses the whole replacement, not just the digit.
            return r.find_first_of("0123456789") == std::string::npos;
        }
    };
    auto field = std::make_shared<TextField>(Rect(10, 200, 300, 40));
    field->setSecureTextEntry(true);
    field->setTextContentType(kTextContentTypePassword);
    // The local pointer keeps the delegate alive for the whole test, whatever kind of reference
    // the field holds.
    auto delegate = std::make_shared<NoDigits>();
    field->delegate = delegate;
    window->addSubview(field);
    int notified = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        UITextFieldTextDidChangeNotification, [&](const Notification&) { ++notified; }, field.get());

    field->insertText("ignored");  // not editing yet
    EXPECT_EQ(field->text(), "");
    driver.tap({50, 220});
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(window->firstResponder(), field);
    field->insertText("ab");
    field->insertText("1");
    field->insertText("c\xC3\xA9");
    field->deleteBackward();  // removes the whole two-byte character
    EXPECT_EQ(field->text(), "abc");
    // "ab", "c\xC3\xA9" and the deletion notify once each. The refused "1" and the text inserted
    // before editing add nothing.
    EXPECT_EQ(notified, 3);
    field->resignFirstResponder();
    EXPECT_EQ(window->firstResponder(), nullptr);
    // The handler refers to the local counter, and the shared center outlives this test, so it
    // must be removed before the counter goes away.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ControlsTest, StackViewArrangesVisibleViewsAlongItsAxis) {
    auto a = std::make_shared<View>(Rect(0, 0, 50, 10));
    auto b = std::make_shared<View>(Rect(0, 0, 70, 10));
    auto hidden = std::make_shared<View>(Rect(0, 0, 30, 10));
    // A hidden view takes neither width nor spacing: b ends at 60 + 70 = 130, and c starts one gap
    // later at 140.
    hidden->setHidden(true);
    auto c = std::make_shared<View>(Rect(0, 0, 20, 10));
    auto stack = std::make_shared<StackView>(std::vector<std::shared_ptr<View>>{a, b, hidden, c});
    stack->setFrame(Rect(0, 0, 200, 40));
    stack->spacing = 10;
    stack->layoutIfNeeded();
    EXPECT_EQ(a->frame(), Rect(0, 0, 50, 40));
    EXPECT_EQ(b->frame(), Rect(60, 0, 70, 40));
    // c is 20 wide by its own frame but gets 200 - 140 = 60.
    EXPECT_EQ(c->frame(), Rect(140, 0, 60, 40)) << "the last view fills what is left";
    stack->distribution = StackViewDistribution::FillEqually;
    stack->axis = LayoutAxis::Vertical;
    // The new axis and distribution are applied by a requested layout pass; layoutIfNeeded acts on
    // that request.
    stack->setNeedsLayout();
    stack->layoutIfNeeded();
    // Three visible views share 40 - 2 x 10 points.
    EXPECT_EQ(a->frame(), Rect(0, 0, 200, 20 / 3.0));
    // Each view is 20 / 3 high, so b starts at about 16.67 and c at about 33.33. Thirds are not
    // exact in binary, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(b->frame().origin.y, 20 / 3.0 + 10);
    EXPECT_DOUBLE_EQ(c->frame().maxY(), 40);
}

TEST_F(ControlsTest, PickerPicksTellTheDelegateAndWebViewsAreWKWebViews) {
    // One object serves as data source and delegate, with three rows in a single component, and
    // records each pick it is told about.
    struct Source : PickerViewDataSource, PickerViewDelegate {
        std::vector<long> picked;
        long numberOfComponentsInPickerView(PickerView&) override { return 1; }
        long pickerViewNumberOfRowsInComponent(PickerView&, long) override { return 3; }
        void pickerViewDidSelectRow(PickerView&, long row, long) override { picked.push_back(row); }
    };
    auto source = std::make_shared<Source>();
    auto picker = std::make_shared<PickerView>();
    picker->dataSource = source;
    picker->delegate = source;
    // Selecting from code moves the selection silently; only pickRow, which stands for the user's
    // choice, reaches the delegate.
    picker->selectRow(1, 0);
    EXPECT_TRUE(source->picked.empty());
    picker->pickRow(2, 0);
    picker->pickRow(9, 0);  // out of range: ignored
    EXPECT_EQ(source->picked, (std::vector<long>{2}));
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    // A component that does not exist reads as -1, the answer for no row.
    EXPECT_EQ(picker->selectedRowInComponent(3), -1);

    auto web = std::make_shared<WebView>(Rect(0, 0, 100, 100));
    web->loadHTMLString("<html><title>Help</title></html>");
    EXPECT_EQ(web->className(), "WKWebView");
    // The title is taken from the loaded markup.
    EXPECT_EQ(web->title(), "Help");
    EXPECT_EQ(web->scrollView()->className(), "WKScrollView");
}
