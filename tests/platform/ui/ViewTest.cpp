/*
 * Checks the platform's view tree by what a caller can observe: callback order, hit testing,
 * coordinate conversion, the responder chain, description text and layout. Each test starts from a
 * reset application and a fresh key window made by the fixture. The callback and layout tests have
 * their views append strings to a log owned by the test body and compare the whole log, so a
 * missing, extra or misplaced call fails.
 */
#include <gtest/gtest.h>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Exception.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace tovik::platform;

namespace {

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object is shared between tests, so it is reset before the new window is
        // made and becomes key.
        Application::shared().resetForTesting();
        window = std::make_shared<Window>(Rect(0, 0, 390, 844));
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Window> window;
};

// Records the move callbacks in the order they arrive.
class RecordingView : public View {
public:
    // The log is borrowed and must outlive the view; the test declares it before the views, so it
    // is destroyed after them.
    explicit RecordingView(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    // A null argument means the view is leaving, and the suffix keeps that apart from an arrival.
    // The did callbacks carry no such mark, so only the will entries tell the direction.
    void willMoveToSuperview(View* s) override { log_->push_back(name_ + ".willMoveToSuperview" + (s ? "" : "(nil)")); }
    void willMoveToWindow(Window* w) override { log_->push_back(name_ + ".willMoveToWindow" + (w ? "" : "(nil)")); }
    void didMoveToWindow() override { log_->push_back(name_ + ".didMoveToWindow"); }
    void didMoveToSuperview() override { log_->push_back(name_ + ".didMoveToSuperview"); }
    void didAddSubview(View*) override { log_->push_back(name_ + ".didAddSubview"); }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

}  // namespace

TEST_F(ViewTest, MovesCallTheCallbacksInTheDocumentedOrder) {
    std::vector<std::string> log;
    auto parent = std::make_shared<RecordingView>(&log, "parent");
    auto child = std::make_shared<RecordingView>(&log, "child");
    parent->addSubview(child);  // not in a window: no window callbacks
    EXPECT_EQ(log, (std::vector<std::string>{"child.willMoveToSuperview", "child.didMoveToSuperview", "parent.didAddSubview"}));

    log.clear();
    window->addSubview(parent);  // the whole subtree reaches the window, parents first
    // The child appears only in window entries, because its own superview stays the same. The
    // window is no RecordingView, so nothing is logged for the receiving side.
    EXPECT_EQ(log, (std::vector<std::string>{"parent.willMoveToSuperview", "parent.willMoveToWindow", "child.willMoveToWindow",
                                             "parent.didMoveToWindow", "child.didMoveToWindow", "parent.didMoveToSuperview"}));
    EXPECT_EQ(child->window(), window);

    log.clear();
    parent->removeFromSuperview();
    EXPECT_EQ(log, (std::vector<std::string>{"parent.willMoveToSuperview(nil)", "parent.willMoveToWindow(nil)",
                                             "child.willMoveToWindow(nil)", "parent.didMoveToWindow", "child.didMoveToWindow",
                                             "parent.didMoveToSuperview"}));
    EXPECT_EQ(child->window(), nullptr);
    EXPECT_TRUE(child->isDescendantOfView(parent.get()));
    EXPECT_FALSE(parent->isDescendantOfView(child.get()));
}

TEST_F(ViewTest, AddingSelfOrAnAncestorIsRefused) {
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    a->addSubview(b);
    EXPECT_THROW(a->addSubview(a), Exception);
    // b already lies inside a, so accepting a here would close a loop in the tree.
    EXPECT_THROW(b->addSubview(a), Exception);
    EXPECT_EQ(b->subviews().size(), 0u);
}

TEST_F(ViewTest, HitTestSkipsLabelsHiddenAndTransparentViewsFrontToBack) {
    auto button = std::make_shared<Button>(Rect(20, 100, 200, 44));
    auto label = std::make_shared<Label>(Rect(20, 100, 200, 44));  // on top of the button
    label->setText("Pay");
    window->addSubview(button);
    window->addSubview(label);
    EXPECT_EQ(window->hitTest({50, 120}, nullptr), button) << "labels take no touches";

    struct Case {
        const char* what;
        std::function<void(View&)> change;
    } cases[] = {
        {"hidden", [](View& v) { v.setHidden(true); }},
        {"alpha below 0.01", [](View& v) { v.setAlpha(0.005); }},
        {"no user interaction", [](View& v) { v.setUserInteractionEnabled(false); }},
    };
    // The cover spans y 90 to 190 and so contains the probe at y 120. It is hit once before the
    // change, which proves that the change alone lets the touch through to the button. Removing it
    // gives the next case the same start.
    for (auto& c : cases) {
        auto cover = std::make_shared<View>(Rect(0, 90, 390, 100));
        window->addSubview(cover);
        EXPECT_EQ(window->hitTest({50, 120}, nullptr), cover) << c.what << ": an ordinary cover is hit first";
        c.change(*cover);
        EXPECT_EQ(window->hitTest({50, 120}, nullptr), button) << c.what;
        cover->removeFromSuperview();
    }
    // Subviews outside their superview's bounds are not hit; alpha 0.01 still counts.
    auto box = std::make_shared<View>(Rect(0, 300, 100, 100));
    // In the box's space the probe (160, 310) is (160, 10), inside this view but beyond the box's
    // width of 100, so the box's subviews don't count and the window itself answers.
    auto outside = std::make_shared<View>(Rect(150, 0, 50, 50));
    box->addSubview(outside);
    window->addSubview(box);
    EXPECT_EQ(window->hitTest({160, 310}, nullptr), window);
    box->setAlpha(0.01);
    EXPECT_EQ(window->hitTest({10, 310}, nullptr), box);
}

TEST_F(ViewTest, ConvertsFromAScrolledContentViewIntoTheKeyWindow) {
    auto container = std::make_shared<View>(Rect(10, 100, 370, 600));
    auto scroll = std::make_shared<ScrollView>(Rect(0, 50, 370, 500));
    scroll->setContentSize({370, 3000});
    auto content = std::make_shared<View>(Rect(5, 800, 300, 100));
    window->addSubview(container);
    container->addSubview(scroll);
    scroll->addSubview(content);
    scroll->setContentOffset({0, 700});

    Point p = content->convertPointToView({10, 20}, nullptr);
    // x: 10 + 5 + 0 + 10; y: 20 + 800 - 700 + 50 + 100
    EXPECT_EQ(p, (Point{25, 270}));
    EXPECT_EQ(content->convertPointToView({10, 20}, window.get()), p);
    EXPECT_EQ(content->convertPointFromView(p, nullptr), (Point{10, 20}));
    // The receiver's content space is scrolled, so the rectangle's y of 50 first loses the offset
    // and then gains the scroll view's own position: 50 - 700 + 50 = -600.
    EXPECT_EQ(scroll->convertRectToView(scroll->frame(), container.get()).origin, (Point{0, -600}))
        << "a rect in the scroll view's own (content) space";
    EXPECT_EQ(container->convertRectToView(scroll->frame(), nullptr), Rect(10, 150, 370, 500));

    // Two windows: conversion goes through the screen.
    auto other = std::make_shared<Window>(Rect(0, 400, 390, 444));
    auto inOther = std::make_shared<View>(Rect(0, 0, 10, 10));
    other->addSubview(inOther);
    // The point is (25, 270) on the screen and the other window starts at y 400, so y comes out as
    // 270 - 400 = -130; a result outside the target's bounds is valid.
    EXPECT_EQ(content->convertPointToView({10, 20}, inOther.get()), (Point{25, -130}));
}

TEST_F(ViewTest, ResponderChainFromAButtonInAControllersView) {
    auto vc = std::make_shared<ViewController>();
    window->setRootViewController(vc);
    auto panel = std::make_shared<View>(Rect(0, 0, 200, 200));
    auto button = std::make_shared<Button>(Rect(10, 10, 50, 30));
    vc->view()->addSubview(panel);
    panel->addSubview(button);

    std::vector<std::string> chain;
    for (std::shared_ptr<Responder> r = button; r; r = r->nextResponder()) chain.push_back(r->className());
    // The two UIView entries are the panel and the controller's root view; the controller sits
    // between its view and the window.
    EXPECT_EQ(chain, (std::vector<std::string>{"UIButton", "UIView", "UIView", "UIViewController", "UIWindow", "UIApplication"}));
    EXPECT_EQ(vc->view()->nextResponder(), vc);
    EXPECT_EQ(panel->nextResponder(), vc->view()) << "only the root view leads to the controller";
}

TEST_F(ViewTest, DescriptionsHaveThePlatformShapeAndNeverShowFieldText) {
    auto label = std::make_shared<Label>(Rect(20, 40, 100, 50.5));
    label->setText("Hello");
    std::string d = label->description();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(d.rfind("<UILabel: 0x", 0), 0u) << d;
    EXPECT_NE(d.find("; frame = (20 40; 100 50.5); text = 'Hello';"), std::string::npos) << d;
    EXPECT_NE(d.find("layer = <CALayer: 0x"), std::string::npos) << d;
    EXPECT_EQ(d.back(), '>');

    auto field = std::make_shared<TextField>(Rect(0, 0, 100, 30));
    field->setText("hunter2");
    // The field isn't marked secure here, so the text must stay out of the description of ordinary
    // fields too.
    EXPECT_EQ(field->description().find("hunter2"), std::string::npos);
    EXPECT_EQ(field->description().rfind("<UITextField: 0x", 0), 0u);
}

TEST_F(ViewTest, LayoutRunsTheControllersHookThenTheViewsThroughTheTables) {
    std::vector<std::string> log;
    // A local struct can't use the function's local variables, so both types reach the log through
    // a pointer that must be set before layout runs.
    struct VC : ViewController {
        std::vector<std::string>* log;
        void viewWillLayoutSubviews() override { log->push_back("vc.viewWillLayoutSubviews"); }
        void viewDidLayoutSubviews() override { log->push_back("vc.viewDidLayoutSubviews"); }
    };
    struct V : View {
        std::vector<std::string>* log;
        std::string name;
        void layoutSubviews() override { log->push_back(name + ".layoutSubviews"); }
    };
    auto vc = std::make_shared<VC>();
    vc->log = &log;
    auto root = std::make_shared<V>();
    root->log = &log;
    root->name = "root";
    auto child = std::make_shared<V>();
    child->log = &log;
    child->name = "child";
    root->addSubview(child);
    vc->setView(root);
    window->setRootViewController(vc);
    RunLoop::main().runFor(0);
    // The controller's did hook comes right after the root's own layout and before the child's, so
    // code in it can't count on the child having been laid out.
    std::vector<std::string> expected{"vc.viewWillLayoutSubviews", "root.layoutSubviews", "vc.viewDidLayoutSubviews",
                                      "child.layoutSubviews"};
    EXPECT_EQ(log, expected);
    log.clear();
    // Only the child is marked, so neither the root nor the controller's hooks run again, and no
    // turn of the run loop is needed.
    child->setNeedsLayout();
    child->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"child.layoutSubviews"}));
}
