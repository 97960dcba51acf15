// Gesture recognition driven through the application's sendEvent: by the touch driver: the
// classification thresholds, the pinch and its guard, the recorded times, the lift order of two
// fingers, events that are not touches, the keyboard and sensitive-view rules (for every kind of
// gesture, on, in and around marked views and screens), a tap on a tab, and the tap position inside
// scrolled content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "capture/CaptureTestSupport.h"
#include "capture/TouchEventHandler.h"
#include "core/events/PinchEvent.h"
#include "core/events/PressEvent.h"
#include "core/events/SwipeEvent.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchDriver.h"
#include "recording/VideoRecorder.h"

namespace tovik {
namespace {

using capturetest::CaptureFixture;
using capturetest::path;
using platform::Point;
using platform::Rect;
using platform::TouchDriver;

// The tests use this one name twice: to create the controller in SetUp and as the first element of
// the path expected for a tap on its button.
constexpr const char* kScreen = "CaptureGestureViewController";

// One shown screen with two touch targets, whose positions the hard-coded points in the tests
// depend on. The button covers x 20 to 220 and y 100 to 144, so (60, 120) lands on it. The plain
// area covers y 300 to 800, so (100, 400) lands on a view without an action. Moving either view
// means rechecking the points in this fixture and in the one derived from it.
class Gestures : public CaptureFixture {
protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        screen = capturetest::controllerOfClass(kScreen);
        auto root = screen->view();
        button = std::make_shared<platform::Button>(Rect(20, 100, 200, 44));
        button->setTitle("Buy");
        // The action name becomes the last path element of a recorded tap, while the callback's
        // counter shows separately that the platform delivered the touch. Tests need both, because
        // delivery has to go on even when nothing is recorded.
        button->addTarget(screen, "buyTapped", platform::kControlEventTouchUpInside, [this](platform::Control&, platform::Event*) {
            ++buyTaps;
        });
        root->addSubview(button);
        area = std::make_shared<platform::View>(Rect(0, 300, 390, 500));
        root->addSubview(area);
        show(screen);
    }

    TouchDriver driver;
    std::shared_ptr<platform::ViewController> screen;
    std::shared_ptr<platform::Button> button;
    std::shared_ptr<platform::View> area;
    // Counts button actions delivered by the platform, independently of what the handler records.
    int buyTaps = 0;
};

// Distance is judged before time: a move of at least 30 points along the longer axis is a swipe
// however long it took, as the 2.0 second "down" row shows. Anything else is split by duration,
// with a press needing more than 0.7 seconds. The two "equal diagonal" rows travel 40 points on
// both axes, yet neither axis is the longer one, so they too fall through to the split by
// duration.
TEST_F(Gestures, EndOfAOneFingerGestureIsClassifiedFromItsStartAndEndOnly) {
    struct Row {
        const char* name;
        Point from, to;
        double held;  // seconds between the touch's began and ended timestamps
        EventType type;
        std::uint64_t direction;  // swipes only
    };
    // The rows sit on both sides of each limit: 0.7 against 0.71 seconds, and 30 against 29.9
    // points. Several swipes also drift on the other axis, such as 30 right with 10 down, to show
    // that the longer axis sets the direction.
    const Row rows[] = {
        {"short touch", {100, 400}, {100, 400}, 0.1, EventType::Tap, 0},
        {"held exactly 0.7 s", {100, 400}, {102, 401}, 0.7, EventType::Tap, 0},
        {"held over 0.7 s", {100, 400}, {100, 400}, 0.71, EventType::Press, 0},
        {"exactly 30 points right", {100, 400}, {130, 410}, 0.1, EventType::Swipe, 4},
        {"29.9 points right, short", {100, 400}, {129.9, 400}, 0.1, EventType::Tap, 0},
        {"29.9 points right, long", {100, 400}, {129.9, 400}, 1.0, EventType::Press, 0},
        {"left", {200, 400}, {150, 420}, 0.2, EventType::Swipe, 2},
        {"up", {100, 500}, {110, 400}, 0.2, EventType::Swipe, 8},
        {"down", {100, 400}, {90, 470}, 2.0, EventType::Swipe, 16},
        {"equal diagonal, short", {100, 400}, {140, 440}, 0.1, EventType::Tap, 0},
        {"equal diagonal, long", {100, 400}, {140, 440}, 0.9, EventType::Press, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Events pile up across the rows, so each row compares against the count before it. The
        // size assertion below also guarantees that the last element is this row's event.
        const std::size_t before = gestures().size();
        // The touch timestamps are given explicitly from this base, so the held time is the row's
        // value and does not depend on how long the loop takes.
        const double start = platform::Clock::uptime();
        int finger = driver.down(r.from, start);
        // The move is sent for the stationary rows as well, so a moved event without any
        // displacement must not change their result.
        driver.move(finger, r.to, start + r.held / 2);
        driver.up(finger, start + r.held);
        auto recorded = gestures();
        ASSERT_EQ(recorded.size(), before + 1);
        auto event = recorded.back();
        EXPECT_EQ(event->eventType(), r.type);
        // Truncation matters for the fractional rows: an end at x 129.9 is expected as 129, not
        // 130. The expected point is also where the finger lifted, so the "left" row gives 150 and
        // not its start of 200.
        EXPECT_EQ((*event->position())["x"], static_cast<std::int64_t>(r.to.x)) << "the end position, truncated";
        EXPECT_EQ((*event->position())["y"], static_cast<std::int64_t>(r.to.y));
        if (r.type == EventType::Swipe) {
            EXPECT_EQ(std::dynamic_pointer_cast<SwipeEvent>(event)->direction(), r.direction);
        }
    }
}

// Guards the 30 point limit against rounding. A plain comparison of the coordinate difference with
// 30 would turn some of these swipes into taps, depending on nothing but the fraction at which the
// finger landed.
TEST_F(Gestures, AMoveOfExactly30PointsFromAFractionalStartIsASwipe) {
    // Start points on a 0.1 point grid: for many of them the difference of the two coordinates is
    // not exactly 30 in doubles (2.3 to 32.3 gives 29.999999999999996).
    struct Direction {
        const char* name;
        double dx, dy;
        std::uint64_t recorded;
    };
    const Direction directions[] = {
        {"right", 30, 0, 4}, {"left", -30, 0, 2}, {"down", 0, 30, 16}, {"up", 0, -30, 8}};
    int inexact = 0;
    for (int k = 1; k <= 200; ++k) {
        // Dividing an integer gives the double nearest to each tenth. Adding 0.1 repeatedly would
        // let the error grow along the grid and shift the later starts.
        const double s = k / 10.0;
        for (const Direction& d : directions) {
            // Each move runs along one axis from a fractional coordinate on that axis.
            const Point from = d.dx != 0 ? Point{s + 100, 450} : Point{195, s + 400};
            const Point to{from.x + d.dx, from.y + d.dy};
            // One of the two differences is zero, so the sum is the distance travelled. The moves
            // to the right supply the inexact cases: they start between 100 and 120 and end above
            // 128, where doubles are spaced twice as widely, so the end is rounded. The other
            // three directions stay between two powers of two and come out at exactly 30.
            if (std::fabs(to.x - from.x) + std::fabs(to.y - from.y) != 30) ++inexact;
            SCOPED_TRACE(std::string(d.name) + " from " + std::to_string(s));
            const std::size_t before = gestures().size();
            driver.swipe(from, to, 0.1, 2);
            auto recorded = gestures();
            ASSERT_EQ(recorded.size(), before + 1);
            ASSERT_EQ(recorded.back()->eventType(), EventType::Swipe);
            EXPECT_EQ(std::dynamic_pointer_cast<SwipeEvent>(recorded.back())->direction(), d.recorded);
        }
        // An equal diagonal of exactly 30 points on both axes from the same start stays a tap.
        const std::size_t before = gestures().size();
        // Here y differs by exactly 30, but x passes 128 and can be off in its last bits. The tie
        // between the axes has to survive that, so a tolerance on the distance is not enough: the
        // comparison of the two axes needs one as well.
        driver.swipe({s + 100, s + 400}, {s + 130, s + 430}, 0.1, 2);
        ASSERT_EQ(gestures().size(), before + 1);
        EXPECT_EQ(gestures().back()->eventType(), EventType::Tap) << "diagonal from " << s;
    }
    // Keeps the test meaningful: if the grid were changed to starts whose differences are all
    // exact, the loop would pass without exercising any rounding.
    EXPECT_GT(inexact, 0) << "the grid holds starts whose 30 points are not exact in doubles";
}

TEST_F(Gestures, AGestureThatReturnsToItsStartIsATapHoweverFarItTravelled) {
    const double start = platform::Clock::uptime();
    int finger = driver.down({100, 400}, start);
    // This point is 200 and 300 points away from the start, far beyond the swipe limit, so a
    // handler that looked at the intermediate positions would report a swipe.
    driver.move(finger, {300, 700}, start + 0.1);
    driver.move(finger, {100, 400}, start + 0.2);
    // The touch lasts 0.3 seconds, below the 0.7 second limit, which leaves a tap as the result
    // once the net distance is zero.
    driver.up(finger, start + 0.3);
    auto recorded = gestures();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]->eventType(), EventType::Tap);
}

TEST_F(Gestures, TapOnAButtonNamesItsPathWithTheActionAndItsTitle) {
    driver.tap({60, 120});
    EXPECT_EQ(buyTaps, 1) << "the platform's own delivery ran";
    auto taps = recordedAs<TapEvent>(EventType::Tap);
    ASSERT_EQ(taps.size(), 1u);
    // The path runs from the controller down through the view classes to the button and ends with
    // the name of the action registered in SetUp.
    EXPECT_EQ((*taps[0]->source())["elements"], path({kScreen, "UIView", "UIButton", "buyTapped"}));
    EXPECT_EQ(taps[0]->value(), "Buy");
    EXPECT_EQ(*taps[0]->position(), (nlohmann::json{{"x", 60}, {"y", 120}}));
    EXPECT_EQ(taps[0]->t(), nowMs()) << "a tap is recorded at now";
}

TEST_F(Gestures, SwipesAreStampedBeforeAndPinchesAfterTheMomentOfRecording) {
    // No run loop turns: the clock stands still between the steps.
    int finger = driver.down({100, 400});
    driver.move(finger, {250, 400});
    driver.up(finger);
    // Both touches go down in one send, so the handler sees them begin together and can take their
    // distance of 100 as the reference. The finger number passed for a new touch is 0; the real
    // ids come back from the call and are used from then on.
    auto ids = driver.send({{TouchDriver::Step::Down, 0, {150, 500}}, {TouchDriver::Step::Down, 0, {250, 500}}});
    // The pinch is recorded at this move, when the distance grows from 100 to 120, and not at the
    // lift.
    driver.send({{TouchDriver::Step::Move, ids[0], {140, 500}}, {TouchDriver::Step::Move, ids[1], {260, 500}}});
    driver.send({{TouchDriver::Step::Up, ids[0], {}}, {TouchDriver::Step::Up, ids[1], {}}});

    auto swipes = recorded(EventType::Swipe);
    auto pinches = recorded(EventType::Pinch);
    ASSERT_EQ(swipes.size(), 1u);
    ASSERT_EQ(pinches.size(), 1u);
    // The exact offsets are 250 ms back for a swipe and 1800 ms forward for a pinch. The swipe was
    // performed first and the clock did not move, so its time can be compared with the current one
    // even after the pinch.
    EXPECT_EQ(swipes[0]->t(), nowMs() - 250);
    EXPECT_EQ(pinches[0]->t(), nowMs() + 1800);
}

// Direction 1 means the fingers moved apart. The "unchanged" row fixes the remaining case: an
// equal distance counts as 0, the same as moving together, so the comparison has to be strictly
// greater.
TEST_F(Gestures, TwoFingersMovingRecordOnePinchForTheWholeGesture) {
    struct Row {
        const char* name;
        double startDistance, endDistance;
        std::uint64_t direction;
    };
    for (const Row& r : {Row{"apart", 100, 220, 1}, Row{"together", 220, 100, 0}, Row{"unchanged", 120, 120, 0}}) {
        SCOPED_TRACE(r.name);
        const std::size_t before = gestures().size();
        driver.pinch({195, 500}, r.startDistance, r.endDistance, 0.3, 4);
        auto recorded = gestures();
        ASSERT_EQ(recorded.size(), before + 1) << "one pinch, and the two-finger lift records nothing";
        auto pinch = std::dynamic_pointer_cast<PinchEvent>(recorded.back());
        ASSERT_TRUE(pinch);
        EXPECT_EQ(pinch->pinch(), r.direction);
        // The first touch's position at the first moved event.
        const double firstStep = r.startDistance + (r.endDistance - r.startDistance) / 4;
        EXPECT_EQ((*pinch->position())["x"], static_cast<std::int64_t>(195 - firstStep / 2));
    }
}

TEST_F(Gestures, ASecondFingerJoiningAOneFingerGesturePinchesApartFromAZeroReference) {
    int first = driver.down({150, 500});
    // The second finger arrives in an event of its own, unlike in the other pinch tests, so no
    // distance was taken when the gesture began. The fingers then close from 100 to 80 points and
    // the result is still 1.
    auto second = driver.send({{TouchDriver::Step::Down, 0, {250, 500}}});
    // Fingers moving together still read as apart: the reference distance of this gesture is 0.
    driver.send({{TouchDriver::Step::Move, first, {160, 500}}, {TouchDriver::Step::Move, second[0], {240, 500}}});
    auto pinches = recordedAs<PinchEvent>(EventType::Pinch);
    ASSERT_EQ(pinches.size(), 1u);
    EXPECT_EQ(pinches[0]->pinch(), 1u);
    // Both fingers are still down at this point, so they are cancelled here to avoid leaving an
    // unfinished gesture behind in the shared handler.
    driver.cancelAll();
}

TEST_F(Gestures, ALongPressEndingAPinchGestureIsDroppedWithin1200Milliseconds) {
    struct Row {
        const char* name;
        double liftAfter;  // seconds after the pinch was recorded
        EventType recordedType;  // Unknown: nothing
    };
    const Row rows[] = {
        {"long press 1.0 s after the pinch", 1.0, EventType::Unknown},
        {"long press 1.3 s after the pinch", 1.3, EventType::Press},
        {"tap 0.5 s after the pinch", 0.5, EventType::Tap},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto ids = driver.send({{TouchDriver::Step::Down, 0, {150, 500}}, {TouchDriver::Step::Down, 0, {250, 500}}});
        // The remaining finger moves 5 points from its start, well below the 30 needed for a
        // swipe, so its held time decides what it becomes.
        driver.send({{TouchDriver::Step::Move, ids[0], {145, 500}}, {TouchDriver::Step::Move, ids[1], {255, 500}}});
        ASSERT_TRUE(TouchEventHandler::sharedHandler().didSendPinchEvent());
        driver.up(ids[1]);  // the first finger stays: nothing is classified yet
        const std::size_t before = gestures().size();
        // This advance serves two limits at once. It is the time since the pinch, compared with
        // 1.2 seconds, and it is also the finger's held time, compared with 0.7 seconds. That is
        // why the row at 1.0 is a press inside the window and the row at 1.3 a press outside it.
        clock_->advance(r.liftAfter);
        driver.up(ids[0]);
        auto recorded = gestures();
        if (r.recordedType == EventType::Unknown) {
            EXPECT_EQ(recorded.size(), before);
        } else {
            ASSERT_EQ(recorded.size(), before + 1);
            EXPECT_EQ(recorded.back()->eventType(), r.recordedType);
        }
    }
}

TEST_F(Gestures, LiftOrderOfTwoFingersDecidesWhetherTheLastFingerIsATap) {
    // The first finger lifts first: the end with two touches resets, and the finger left behind has
    // no start of its own, so it records nothing (it must not become a swipe from the origin).
    auto ids = driver.send({{TouchDriver::Step::Down, 0, {100, 400}}, {TouchDriver::Step::Down, 0, {300, 600}}});
    driver.up(ids[0]);
    driver.up(ids[1]);
    EXPECT_TRUE(gestures().empty());
    // The second half of the test relies on this reset state, since it starts a new pair of
    // touches on the same shared handler.
    EXPECT_FALSE(TouchEventHandler::sharedHandler().startSeen());

    // The second finger lifts first: the first finger's own gesture ends as a tap where it is.
    ids = driver.send({{TouchDriver::Step::Down, 0, {100, 400}}, {TouchDriver::Step::Down, 0, {300, 600}}});
    driver.up(ids[1]);
    EXPECT_TRUE(gestures().empty());
    driver.up(ids[0]);
    auto recorded = gestures();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]->eventType(), EventType::Tap);
    EXPECT_EQ(*recorded[0]->position(), (nlohmann::json{{"x", 100}, {"y", 400}}));
}

TEST_F(Gestures, ATouchThatBeganWhilePausedRecordsNothingWhenItEnds) {
    platform::UserDefaults::standard().setBool("is_tovik_paused", true);
    // The point is deliberately far from the origin. If the lift below were measured from a start
    // of (0, 0), it would be 300 and 700 points away and would be recorded as a swipe.
    int finger = driver.down({300, 700});
    EXPECT_FALSE(TouchEventHandler::sharedHandler().startSeen()) << "a paused facade changes no state";
    platform::UserDefaults::standard().setBool("is_tovik_paused", false);
    // Capture is active again when the touch ends, so the result depends solely on the missing
    // start and not on the pause.
    driver.up(finger);
    EXPECT_TRUE(gestures().empty());
}

TEST_F(Gestures, NothingIsRecordedWithoutACapturingConfigurationOrWhilePaused) {
    struct Row {
        const char* name;
        std::function<void()> apply;
    };
    // Each row switches capture off by a different route, and the loop body then restores all
    // three settings, so that no row passes because of the one before it.
    const Row rows[] = {
        {"no configuration", [] { SDKConfigManager::sharedInstance().setCurrentConfiguration(nullptr); }},
        {"capture force-stopped", [this] { configuration_->setForceStopUBA(true); }},
        {"paused", [] { platform::UserDefaults::standard().setBool("is_tovik_paused", true); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.apply();
        const int delivered = buyTaps;
        driver.tap({60, 120});
        // The swipe runs across the plain area, so it does not add to the button's counter; the
        // expected increase of one comes from the tap.
        driver.swipe({100, 400}, {300, 400});
        EXPECT_TRUE(gestures().empty());
        EXPECT_EQ(buyTaps, delivered + 1) << "the platform still delivers";
        configuration_->setForceStopUBA(false);
        SDKConfigManager::sharedInstance().setCurrentConfiguration(configuration_);
        platform::UserDefaults::standard().setBool("is_tovik_paused", false);
    }
}

TEST_F(Gestures, EventsWithoutTouchesLeaveAGestureInProgressAlone) {
    int finger = driver.down({100, 400});
    TouchDriver::shake();  // a motion event reaches the handler between the touch's start and end
    driver.up(finger);
    auto recorded = gestures();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]->eventType(), EventType::Tap) << "not a swipe measured from the origin";
}

TEST_F(Gestures, ACancelledTouchRecordsNothing) {
    int finger = driver.down({100, 400});
    // The 200 point move would make a swipe if the touch ended normally, so an empty result shows
    // that cancelling discards the gesture.
    driver.move(finger, {300, 400});
    driver.cancel(finger);
    EXPECT_TRUE(gestures().empty());
    EXPECT_FALSE(TouchEventHandler::sharedHandler().startSeen());
}

// ---- sensitive views and the keyboard ------------------------------------------------------------

class SensitiveTaps : public Gestures {
protected:
    // Adds targets for the masking tests. On the screen, the secure field covers y 200 to 240. The
    // holder covers y 600 to 700, with one field at 620 to 660 and the search field at 660 to 690.
    // Both of those fields end at x 320, so a touch at x 380 reaches the holder itself.
    void SetUp() override {
        Gestures::SetUp();
        field = std::make_shared<platform::TextField>(Rect(20, 200, 300, 40));
        field->setSecureTextEntry(true);
        field->setText("hunter2");
        screen->view()->addSubview(field);
        holder = std::make_shared<platform::View>(Rect(0, 300, 390, 100));
        area->addSubview(holder);
        heldField = std::make_shared<platform::TextField>(Rect(20, 20, 300, 40));
        holder->addSubview(heldField);
        // This has to come before the lookup by name two statements below, which needs the class
        // to be registered already.
        platform::SearchBar::staticClass();  // registers "UISearchBarTextField"
        searchField = std::make_shared<platform::TextField>(Rect(20, 60, 300, 30));
        searchField->setClass(platform::Runtime::classNamed("UISearchBarTextField"));
        holder->addSubview(searchField);
    }
    std::shared_ptr<platform::TextField> field, heldField, searchField;
    std::shared_ptr<platform::View> holder;
};

// The title depends on what the recorder's providers report and not on the view itself: the secure
// field keeps its ordinary title in the "unregistered field" row. A masked class matches exactly,
// so the search field's class is not covered by its parent. A container that holds a masked field
// is hidden too, while an unmasked container wins over a masked field inside it.
TEST_F(SensitiveTaps, ATapOnAMaskedViewIsTitledSensitiveInformation) {
    ASSERT_EQ(searchField->className(), "UISearchBarTextField");
    using Views = std::vector<std::shared_ptr<platform::View>>;
    const platform::Class* textFieldClass = platform::Runtime::classNamed("UITextField");
    // The list is captured by value, so the provider keeps its views alive and stays valid after
    // this helper has returned.
    auto masked = [](Views v) {
        RecorderBridge::Providers p;
        p.maskableViews = [v] { return v; };
        return p;
    };
    RecorderBridge::Providers maskedClass;
    maskedClass.defaultMaskableClasses = [textFieldClass] { return std::vector<const platform::Class*>{textFieldClass}; };
    RecorderBridge::Providers insideUnmasked = masked({heldField});
    insideUnmasked.unMaskedViews = [this] { return Views{holder}; };
    struct Row {
        const char* name;
        RecorderBridge::Providers registry;
        Point at;
        const char* title;
    };
    const Row rows[] = {
        {"secure field registered as masked", masked({field}), {40, 220}, "Sensitive Information"},
        {"field of a masked class", maskedClass, {40, 220}, "Sensitive Information"},
        {"subclass of a masked class", maskedClass, {40, 675}, "UITextField"},
        {"unregistered field", masked({}), {40, 220}, "UITextField"},
        {"container of a masked field", masked({heldField}), {380, 690}, "Sensitive Information"},
        {"masked field inside an unmasked view", insideUnmasked, {40, 630}, "UITextField"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Without the reset, a provider set by an earlier row, such as the masked class, could
        // still apply to a later row that does not set it.
        RecorderBridge::resetProviders();
        RecorderBridge::setProviders(r.registry);
        const std::size_t before = gestures().size();
        driver.tap(r.at);
        auto recorded = gestures();
        ASSERT_EQ(recorded.size(), before + 1);
        EXPECT_EQ(recorded.back()->value(), r.title);
    }
}

// Gives every row the same text, so the expected title does not depend on which cell a touch hits.
// The reuse identifier has to match the one registered on the table.
struct CardRows : platform::TableViewDataSource {
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override { return 10; }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                           const platform::IndexPath& indexPath) override {
        auto cell = table.dequeueReusableCell("contact", indexPath);
        cell->textLabel()->setText("Jane Doe +351 912 345 672");
        return cell;
    }
};

// Runs four kinds of gesture against three kinds of marking. The touches land on a child while the
// mark is on its container or its screen, so the title is hidden only if the ancestors are
// considered as well.
TEST_F(SensitiveTaps, EveryGestureOnOrInsideAMarkedViewOrScreenIsTitledSensitiveInformation) {
    // A card the host marks, with a button inside; a container the host marks, with a label inside.
    auto card = std::make_shared<platform::View>(Rect(0, 0, 390, 150));
    area->addSubview(card);
    auto balance = std::make_shared<platform::Button>(Rect(20, 20, 300, 80));
    balance->setTitle("Balance EUR 12,345.67");
    card->addSubview(balance);
    auto container = std::make_shared<platform::View>(Rect(0, 200, 390, 150));
    area->addSubview(container);
    auto name = std::make_shared<platform::Label>(Rect(20, 20, 300, 80));
    name->setText("Jane Doe");
    container->addSubview(name);
    // A screen of contacts the host marks as sensitive as a whole.
    auto contacts = capturetest::controllerOfClass("CaptureContactsViewController");
    auto table = std::make_shared<platform::TableView>(Rect(0, 100, 390, 600));
    table->registerCell("contact", [] {
        return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "contact");
    });
    auto rows = std::make_shared<CardRows>();
    table->dataSource = rows;
    contacts->view()->addSubview(table);

    // Asks the recorder whether it currently lists this very view, compared by pointer. It serves
    // as the condition to wait for when a whole screen is marked or unmarked.
    auto masked = [](const std::shared_ptr<platform::View>& v) {
        const auto views = VideoRecorder::sharedInstance().maskableViews();
        return std::find(views.begin(), views.end(), v) != views.end();
    };
    struct Situation {
        const char* name;
        // Has to run before the gestures, because it puts the mark in place as well as returning
        // the point.
        std::function<Point()> arrange;  // marks and answers where to touch
        std::function<void()> undo;
        const char* visible;  // the title the gestures carry while nothing is marked
    };
    const Situation situations[] = {
        {"button inside a masked card",
         [&] {
             Tovik::mainInstance().markViewAsSensitiveInformation(card);
             return Point{170, 360};
         },
         [&] { Tovik::mainInstance().unMarkViewAsSensitiveInformation(card); }, "Balance EUR 12,345.67"},
        {"label inside a masked container",
         [&] {
             Tovik::mainInstance().markViewAsSensitiveInformation(container);
             return Point{170, 560};
         },
         [&] { Tovik::mainInstance().unMarkViewAsSensitiveInformation(container); }, "Jane Doe"},
        {"cell of a screen marked sensitive",
         [&] {
             // The screen must be showing, filled and laid out before it is marked and touched,
             // otherwise there would be no cell at (170, 120). The table starts at y 100, so that
             // point falls in its first row.
             show(contacts);
             table->reloadData();
             window_->layoutIfNeeded();
             Tovik::mainInstance().markScreenAsSensitiveInformation();
             // Marking a screen does not name a view, and the mark may reach the recorder only
             // after the run loop has turned. Touching before that would record the visible text,
             // so this waits up to one second.
             EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return masked(contacts->view()); }, 1.0));
             return Point{170, 120};
         },
         [&] {
             Tovik::mainInstance().unMarkScreenAsSensitiveInformation();
             // Waits for the removal in the same way, since the touches that follow expect the
             // visible text again.
             platform::RunLoop::main().runUntil([&] { return !masked(contacts->view()); }, 1.0);
         },
         "Jane Doe +351 912 345 672"},
    };
    struct Gesture {
        const char* name;
        EventType type;
        std::function<void(Point)> perform;
    };
    // The gestures are sized to stay on the target. From x 170 the swipe ends at 270 and the pinch
    // reaches from 125 to 215, all within the 20 to 320 covered by the button and the label.
    const Gesture kinds[] = {
        {"tap", EventType::Tap, [this](Point p) { driver.tap(p); }},
        {"long press", EventType::Press, [this](Point p) { driver.longPress(p); }},
        {"swipe", EventType::Swipe, [this](Point p) { driver.swipe(p, {p.x + 100, p.y}); }},
        {"pinch", EventType::Pinch, [this](Point p) { driver.pinch(p, 40, 90); }},
    };
    for (const Situation& situation : situations) {
        const Point at = situation.arrange();
        for (const Gesture& gesture : kinds) {
            SCOPED_TRACE(std::string(situation.name) + ", " + gesture.name);
            const std::size_t before = gestures().size();
            gesture.perform(at);
            auto recorded = gestures();
            ASSERT_EQ(recorded.size(), before + 1);
            EXPECT_EQ(recorded.back()->eventType(), gesture.type);
            EXPECT_EQ(recorded.back()->value(), "Sensitive Information");
        }
        // Unmarked, the same touches carry what the element shows (the rule above is what hides it).
        situation.undo();
        SCOPED_TRACE(std::string(situation.name) + ", unmarked");
        driver.tap(at);
        EXPECT_EQ(gestures().back()->value(), situation.visible);
        driver.swipe(at, {at.x + 100, at.y});
        EXPECT_EQ(gestures().back()->value(), situation.visible);
    }
}

TEST_F(SensitiveTaps, KeyboardGesturesAreDroppedOnlyWhenTheFacadeIgnoresThem) {
    auto keyboard = std::make_shared<platform::View>(Rect(0, 400, 390, 100));
    // The class is registered under this name as a child of UIView, and the view then takes it on.
    // The keyboard rules are therefore exercised on a plain view, through its class name.
    keyboard->setClass(platform::Runtime::registerClass("UIKeyboardLayoutStar", "UIView"));
    area->addSubview(keyboard);
    auto dock = std::make_shared<platform::View>(Rect(0, 0, 390, 50));
    dock->setClass(platform::Runtime::registerClass("CaptureKeyboardDockView", "UIView"));
    keyboard->addSubview(dock);

    // Recorded: the system keyboard is sensitive, a view merely named after the keyboard is not.
    ASSERT_FALSE(Tovik::mainInstance().ignoreKeyboardGestures());
    // The keyboard covers y 700 to 800 and the dock its upper half, up to but not including 750.
    // This touch therefore hits the keyboard itself, and the one at 710 hits the dock on top of
    // it.
    driver.tap({100, 750});
    driver.tap({100, 710});
    auto taps = recordedAs<TapEvent>(EventType::Tap);
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[0]->value(), "Sensitive Information");
    EXPECT_NE(taps[1]->value(), "Sensitive Information");

    // Ignored: every kind of gesture on either view records nothing.
    Tovik::ignoreKeyboardGestures(true);
    driver.tap({100, 750});
    driver.tap({100, 710});
    driver.longPress({100, 750});
    driver.swipe({50, 750}, {300, 760});
    driver.pinch({195, 750}, 100, 200);
    Tovik::ignoreKeyboardGestures(false);
    // The total is still the two taps from the first half, which covers all five ignored gestures
    // at once. The dock is included, so ignoring reaches further than the sensitive title, which
    // did not apply to it.
    EXPECT_EQ(gestures().size(), 2u);
}

// ---- tabs ----------------------------------------------------------------------------------------

TEST_F(CaptureFixture, ATapOnATabNamesTheTabInItsTitleAndPath) {
    auto home = capturetest::controllerOfClass("CaptureHomeTabViewController");
    home->setTitle("Home");
    auto settings = capturetest::controllerOfClass("CaptureSettingsTabViewController");
    settings->setTitle("Settings");
    auto tabs = std::make_shared<platform::TabBarController>();
    // The order sets the indexes used below: Home is 0 and Settings is 1.
    tabs->setViewControllers({home, settings});
    show(tabs);

    const auto& items = tabs->tabBar()->itemViews();
    ASSERT_EQ(items.size(), 2u);
    TouchDriver driver;
    struct Row {
        std::size_t item;
        Point offset;  // from the item's origin
        const char* title;
    };
    // The middle of an item, and near its corner, away from where its title is drawn.
    for (const Row& r : {Row{1, {40, 24}, "Settings"}, Row{0, {3, 3}, "Home"}}) {
        SCOPED_TRACE(r.title);
        // Converting to a null view gives window coordinates, which the driver's points need. The
        // offsets are then added to the item's real position, so the test does not depend on how
        // the tab bar spreads its items.
        const Rect frame = items[r.item]->convertRectToView(items[r.item]->bounds(), nullptr);
        driver.tap({frame.origin.x + r.offset.x, frame.origin.y + r.offset.y});
        EXPECT_EQ(tabs->selectedIndex(), static_cast<long>(r.item)) << "the platform selected the tab";
        auto taps = recordedAs<TapEvent>(EventType::Tap);
        ASSERT_FALSE(taps.empty());
        EXPECT_EQ(taps.back()->value(), r.title);
        // The expected path is the same for both tabs and has no action at its end, so the title
        // is what tells one tab from the other.
        EXPECT_EQ((*taps.back()->source())["elements"],
                  path({"UITabBarController", "UILayoutContainerView", "UITabBar", "UITabBarButton"}));
    }
}

// ---- the tap position inside scrolled content ----------------------------------------------------

struct Rows : platform::TableViewDataSource {
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override { return 100; }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                           const platform::IndexPath& indexPath) override {
        auto cell = table.dequeueReusableCell("row", indexPath);
        cell->textLabel()->setText("Row " + std::to_string(indexPath.row));
        return cell;
    }
};

TEST_F(CaptureFixture, ATapInAScrolledTableIsPlacedInTheTablesContent) {
    auto screen = capturetest::controllerOfClass("CaptureTableViewController");
    auto table = std::make_shared<platform::TableView>(Rect(0, 100, 390, 600));
    table->registerCell("row", [] { return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "row"); });
    auto rows = std::make_shared<Rows>();
    table->dataSource = rows;
    // Switches off automatic insets, so the adjusted top inset is exactly the 20 set on the next
    // line and the expected position can be worked out by hand.
    table->contentInsetAdjustmentBehavior = platform::ScrollView::InsetAdjustment::Never;
    table->setContentInset({20, 0, 0, 0});
    screen->view()->addSubview(table);
    show(screen);
    table->reloadData();
    table->setContentOffset({30, 500});
    // Lays the table out again at its new offset, so that the cells for that part of the content
    // are in place before the tap.
    window_->layoutIfNeeded();

    TouchDriver driver;
    driver.tap({50, 300});
    auto taps = recordedAs<TapEvent>(EventType::Tap);
    ASSERT_EQ(taps.size(), 1u);
    // y: on-screen y + the vertical offset + the adjusted top inset; x: the location inside the table,
    // horizontal offset included, with no origin or inset added.
    EXPECT_EQ(*taps[0]->position(), (nlohmann::json{{"x", 50 + 30}, {"y", 300 + 500 + 20}}));
    // The row is found from the true position in the content: 300 - 100 + 500 = 700, and 700 / 44
    // in whole numbers is 15, so "Row 15". Using the recorded y of 820 would give row 18 instead.
    EXPECT_EQ(taps[0]->value(), "Row " + std::to_string((300 - 100 + 500) / 44)) << "the cell's label under the touch";
}

}  // namespace
}  // namespace tovik
