#include <gtest/gtest.h>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Exception.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"

using namespace tovik::platform;

namespace {

class TouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureClassesRegistered();
        clock = std::make_shared<ManualClock>();
        Clock::install(clock);
        Application::shared().resetForTesting();
        window = std::make_shared<Window>(Rect(0, 0, 390, 844));
        window->makeKeyAndVisible();
        // Record every event the application's sendEvent: receives, after the platform handled it.
        Class* app = Runtime::classNamed("UIApplication");
        // The current implementation has to be saved before the replacement below. Looked up
        // afterwards, it would be the hook itself, which would then call itself without end.
        original = Runtime::lookup(app, "sendEvent:");
        Runtime::replaceMethod(app, "sendEvent:", Implementation::make<Event*>([this](Object* o, Event* e) {
                                   // Handling comes first, so the records describe the event as
                                   // the platform left it.
                                   original.call(o, "sendEvent:", e);
                                   events.push_back(e);
                                   // The phase is copied now because the event object is reused
                                   // and its touches change later. The emptiness check guards the
                                   // call to front().
                                   if (e->type() == EventType::Touches && !e->allTouches().empty())
                                       phases.push_back(e->allTouches().front()->phase());
                               }));
    }
    // The hook captures this fixture, while the method table outlives it, so the original must be
    // back before the fixture is destroyed.
    void TearDown() override {
        Runtime::replaceMethod(Runtime::classNamed("UIApplication"), "sendEvent:", original);
        Clock::install(nullptr);
    }
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<Window> window;
    Implementation original;
    std::vector<Event*> events;
    std::vector<TouchPhase> phases;
};

}  // namespace

TEST_F(TouchTest, ATapOnAButtonUnderALabelSendsTouchUpInsideThroughTheHookedSendEvent) {
    auto button = std::make_shared<Button>(Rect(20, 100, 200, 44));
    button->setTitle("Pay");
    auto label = std::make_shared<Label>(Rect(20, 100, 200, 44));
    window->addSubview(button);
    // The label has the same frame and is added last, so it lies over the button; the tap still
    // has to reach the button.
    window->addSubview(label);
    int taps = 0, downs = 0;
    // Kept in a local because a control holds its targets weakly.
    auto target = std::make_shared<Object>();
    button->addTarget(target, "pay:", kControlEventTouchUpInside, [&](Control&, Event*) { ++taps; });
    button->addTarget(target, "down:", kControlEventTouchDown, [&](Control&, Event*) { ++downs; });

    TouchDriver driver;
    driver.tap({50, 120});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(downs, 1);
    // One tap is two events, finger down and finger up.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], events[1]) << "the application reuses one touches event";
    EXPECT_EQ(events[0]->className(), "UITouchesEvent");
    EXPECT_EQ(phases, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended}));
    EXPECT_TRUE(events[0]->allTouches().empty()) << "lifted fingers leave the event";

    // Lifting far outside sends touch-up-outside instead.
    int f = driver.down({50, 120});
    driver.move(f, {300, 700});
    driver.up(f);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(downs, 2);
}

TEST_F(TouchTest, ControlTargetsAndActionsInRegistrationOrder) {
    auto button = std::make_shared<Button>(Rect(0, 0, 10, 10));
    auto t1 = std::make_shared<Object>(), t2 = std::make_shared<Object>();
    button->addTarget(t2, "second:", kControlEventTouchUpInside);
    button->addTarget(t1, "first:", kControlEventTouchUpInside);
    button->addTarget(t2, "other:", kControlEventTouchUpInside);
    button->addTarget(t2, "changed:", kControlEventValueChanged);
    auto targets = button->allTargets();
    // Target t2 is registered three times but listed once, at the place of its first registration.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], t2);
    EXPECT_EQ(targets[1], t1);
    // Actions are filtered by both target and event, so "changed:" is left out although it belongs
    // to t2.
    EXPECT_EQ(button->actionsForTarget(t2.get(), kControlEventTouchUpInside), (std::vector<std::string>{"second:", "other:"}));
    // No match gives no value, not an empty list.
    EXPECT_EQ(button->actionsForTarget(t1.get(), kControlEventValueChanged), std::nullopt);
    // This vector holds strong references, so it must be emptied first; otherwise t1.reset() would
    // not destroy the object and the control would still list two targets.
    targets.clear();
    t1.reset();
    EXPECT_EQ(button->allTargets().size(), 1u) << "targets are held weakly";
}

TEST_F(TouchTest, TouchesCarryTimestampsViewsAndLocations) {
    auto v = std::make_shared<View>(Rect(100, 200, 50, 50));
    window->addSubview(v);
    TouchDriver driver;
    int f = driver.down({110, 230}, 5.0);
    auto touch = driver.touchForFinger(f);
    ASSERT_TRUE(touch);
    EXPECT_EQ(touch->view(), v);
    EXPECT_EQ(touch->timestamp(), 5.0);
    // The view starts at (100, 200), so window point (110, 230) is (10, 30) inside it.
    EXPECT_EQ(touch->locationInView(v.get()), (Point{10, 30}));
    driver.move(f, {400, 900}, 5.5);  // far outside: the view stays the one hit at the start
    EXPECT_EQ(touch->view(), v);
    // With no view given, the location is in window coordinates; after one move the previous
    // location is the point where the finger came down.
    EXPECT_EQ(touch->previousLocationInView(nullptr), (Point{110, 230}));
    // A second finger: the first is stationary in that event.
    int g = driver.down({10, 10}, 5.6);
    ASSERT_EQ(events.back()->allTouches().size(), 2u);
    EXPECT_EQ(touch->phase(), TouchPhase::Stationary);
    EXPECT_EQ(events.back()->allTouches()[0], touch) << "touches keep the order the fingers came down";
    driver.up(f);
    driver.up(g);
    EXPECT_EQ(driver.activeFingers(), 0u);
}

TEST_F(TouchTest, LongPressBeginsAfterItsMinimumDurationOnTheManualClock) {
    auto press = std::make_shared<LongPressGestureRecognizer>();
    press->minimumPressDuration = 6.0;
    press->numberOfTouchesRequired = 2;
    std::vector<GestureRecognizerState> states;
    press->addTarget(nullptr, "pressed:", [&](GestureRecognizer& r) { states.push_back(r.state()); });
    window->addGestureRecognizer(press);

    TouchDriver driver;
    // Each of the first two attempts misses one condition: two fingers for 5 of the 6 seconds,
    // then one finger for 7. The third, two fingers for 6.5 seconds, meets both, so it begins
    // while held and ends on lifting.
    driver.multiFingerPress({{100, 100}, {200, 200}}, 5.0);
    EXPECT_TRUE(states.empty()) << "lifted before six seconds";
    driver.longPress({100, 100}, 7.0);
    EXPECT_TRUE(states.empty()) << "one finger is not enough";
    driver.multiFingerPress({{100, 100}, {200, 200}}, 6.5);
    EXPECT_EQ(states, (std::vector<GestureRecognizerState>{GestureRecognizerState::Began, GestureRecognizerState::Ended}));

    states.clear();
    // Calls the registered actions with the given state directly, with no touches involved.
    press->fire(GestureRecognizerState::Began);
    EXPECT_EQ(states, (std::vector<GestureRecognizerState>{GestureRecognizerState::Began}));
    EXPECT_EQ(press->className(), "UILongPressGestureRecognizer");
}

namespace {
// Counts the touches that reach it, by phase.
class TouchCountingView : public View {
public:
    using View::View;
    void touchesBegan(const TouchSet& t, Event*) override { began += t.size(); }
    void touchesEnded(const TouchSet& t, Event*) override { ended += t.size(); }
    void touchesCancelled(const TouchSet& t, Event*) override { cancelled += t.size(); }
    std::size_t began = 0, ended = 0, cancelled = 0;
};
}  // namespace

TEST_F(TouchTest, ARecognizedLongPressCancelsTheTouchesOfTheViewsUnderIt) {
    // The developer gesture's recognizer: two fingers held on the window.
    auto press = std::make_shared<LongPressGestureRecognizer>();
    press->minimumPressDuration = 1.0;
    press->numberOfTouchesRequired = 2;
    std::vector<GestureRecognizerState> states;
    press->addTarget(nullptr, "pressed:", [&](GestureRecognizer& r) { states.push_back(r.state()); });
    window->addGestureRecognizer(press);
    auto view = std::make_shared<TouchCountingView>(Rect(0, 0, 390, 400));
    window->addSubview(view);

    const struct {
        const char* what;
        double hold;
        bool liftTogether;
        bool recognized;
    } cases[] = {
        {"held long enough, lifted together", 1.5, true, true},
        {"held long enough, lifted one after the other", 1.5, false, true},
        {"lifted too early: the view keeps its touches", 0.5, true, false},
        {"lifted too early one after the other", 0.5, false, false},
    };
    for (const auto& c : cases) {
        view->began = view->ended = view->cancelled = 0;
        states.clear();
        TouchDriver driver(window);
        const auto ids = driver.send({{TouchDriver::Step::Down, 0, {100, 100}}, {TouchDriver::Step::Down, 0, {200, 200}}});
        RunLoop::main().runFor(c.hold);
        if (c.liftTogether) {
            driver.send({{TouchDriver::Step::Up, ids[0], {}}, {TouchDriver::Step::Up, ids[1], {}}});
        } else {
            driver.up(ids[0]);
            driver.up(ids[1]);
        }
        RunLoop::main().runFor(0);
        EXPECT_EQ(view->began, 2u) << c.what;
        if (c.recognized) {
            EXPECT_EQ(states, (std::vector<GestureRecognizerState>{GestureRecognizerState::Began, GestureRecognizerState::Ended}))
                << c.what;
            EXPECT_EQ(view->ended, 0u) << c.what << ": a touch the recognizer took never ends in the view";
            EXPECT_EQ(view->cancelled, 2u) << c.what;
        } else {
            EXPECT_TRUE(states.empty()) << c.what;
            EXPECT_EQ(view->ended, 2u) << c.what;
            EXPECT_EQ(view->cancelled, 0u) << c.what;
        }
        EXPECT_EQ(press->state(), GestureRecognizerState::Possible) << c.what << ": ready for the next press";
    }

    // After a recognized press, the next plain tap reaches the view as a tap again.
    view->began = view->ended = view->cancelled = 0;
    TouchDriver(window).tap({150, 150});
    EXPECT_EQ(view->ended, 1u);
    EXPECT_EQ(view->cancelled, 0u);
}

TEST_F(TouchTest, DraggingAScrollViewRunsTheMainLoopInTrackingMode) {
    auto table = std::make_shared<ScrollView>(Rect(0, 0, 390, 844));
    table->setContentSize({390, 5000});
    window->addSubview(table);
    struct Probe : ScrollViewDelegate {
        std::vector<RunLoopMode> modes;
        // The mode is read inside the callback, because by the time the drag is over the loop is
        // back in its default mode.
        void scrollViewDidScroll(ScrollView&) override { modes.push_back(RunLoop::main().currentMode()); }
    };
    auto probe = std::make_shared<Probe>();
    table->delegate = probe;
    TouchDriver driver;
    int f = driver.down({200, 600});
    driver.move(f, {200, 500});
    EXPECT_TRUE(table->isDragging());
    EXPECT_EQ(RunLoop::main().currentMode(), RunLoopMode::Tracking);
    driver.move(f, {200, 300});
    driver.up(f);
    EXPECT_FALSE(table->isDragging());
    EXPECT_EQ(RunLoop::main().currentMode(), RunLoopMode::Default);
    // The finger moves up from 600 to 300, so the content scrolls down by 300 points, well within
    // the 5000-point content.
    EXPECT_EQ(table->contentOffset(), (Point{0, 300}));
    ASSERT_FALSE(probe->modes.empty());
    EXPECT_EQ(probe->modes.front(), RunLoopMode::Tracking);

    // Dragging never goes past the top.
    driver.swipe({200, 100}, {200, 800});
    // The finger travels 700 points down from an offset of 300, which would give -400; the offset
    // stops at 0.
    EXPECT_EQ(table->contentOffset(), (Point{0, 0}));
}

TEST_F(TouchTest, MotionEventsTravelUpTheResponderChainFromTheKeyWindow) {
    std::vector<std::string> seen;
    Class* responder = Runtime::classNamed("UIResponder");
    Implementation base = Runtime::lookup(responder, "motionEnded:withEvent:");
    // Replacing the entry on the responder class lets one hook see the window, the application and
    // the text field, which inherit it.
    Runtime::replaceMethod(responder, "motionEnded:withEvent:",
                           Implementation::make<EventSubtype, Event*>([&](Object* o, EventSubtype s, Event* e) {
                               // Recording before calling the saved implementation lists receivers
                               // in the order the chain is walked, lowest first. The number after
                               // the colon is the event subtype.
                               seen.push_back(o->className() + ":" + std::to_string(static_cast<long>(s)));
                               base.call(o, "motionEnded:withEvent:", s, e);
                           }));
    auto field = std::make_shared<TextField>(Rect(0, 0, 100, 30));
    window->addSubview(field);
    TouchDriver::shake();
    field->becomeFirstResponder();
    TouchDriver::shake();
    // TearDown does not restore this method, and the hook refers to locals of this test, so it is
    // put back here before they go out of scope.
    Runtime::replaceMethod(responder, "motionEnded:withEvent:", base);
    // The first shake has no first responder and starts at the window, giving two entries. The
    // second starts at the text field and climbs through the same two, giving three.
    EXPECT_EQ(seen, (std::vector<std::string>{"UIWindow:1", "UIApplication:1", "UITextField:1", "UIWindow:1", "UIApplication:1"}));
}

TEST_F(TouchTest, TableCellsAreDequeuedWithReuseAndTapsSelectRows) {
    struct Source : TableViewDataSource, TableViewDelegate {
        int made = 0;
        std::vector<IndexPath> selected;
        long tableViewNumberOfRowsInSection(TableView&, long) override { return 100; }
        std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
            auto cell = t.dequeueReusableCell("row", ip);
            // A reused cell still carries the text of its former row, so the text is set on each
            // request.
            cell->textLabel()->setText("Row " + std::to_string(ip.row));
            return cell;
        }
        void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { selected.push_back(ip); }
    };
    auto source = std::make_shared<Source>();
    auto table = std::make_shared<TableView>(Rect(0, 0, 390, 440));
    table->registerCell("row", [&] {
        // Runs when no reusable cell is at hand, so the counter tells new cells from recycled
        // ones.
        ++source->made;
        return std::make_shared<TableViewCell>();
    });
    table->dataSource = source;
    table->setDelegate(source);
    window->addSubview(table);
    // Lets the main run loop perform the pending layout that asks for the first cells.
    RunLoop::main().runFor(0);
    EXPECT_EQ(table->visibleCells().size(), 10u);
    // 100 rows in 4400 points make 44 points a row, so the 440-point table shows exactly 10.
    EXPECT_EQ(table->contentSize().height, 4400);
    int madeAtStart = source->made;
    // 2200 is a multiple of 44, so no row is cut at the edges; an offset between two rows would
    // show 11 and might need an extra cell.
    table->setContentOffset({0, 2200});  // rows 50 to 59, as many as before
    table->layoutIfNeeded();
    EXPECT_EQ(source->made, madeAtStart) << "cells scrolled away are reused";
    auto cell = table->cellForRowAtIndexPath(IndexPath{0, 51});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "Row 51");

    TouchDriver driver;
    driver.tap({100, 65});  // content y 2265 lies in row 51 (2244 to 2288)
    ASSERT_EQ(source->selected.size(), 1u);
    EXPECT_EQ(source->selected[0], (IndexPath{0, 51}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 51}));

    // For an unregistered identifier the form with an index path raises, while the form without
    // one returns null.
    EXPECT_THROW(table->dequeueReusableCell("unknown", IndexPath{}), Exception);
    EXPECT_EQ(table->dequeueReusableCell("unknown"), nullptr);
}
