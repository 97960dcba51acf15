/*
 * Turns raw touch events into recorded tap, press, swipe and pinch events. handleEvent() keeps the
 * state of one gesture, from the start of the first touch to its end or cancellation, and picks a
 * handler from distance, time and finger count. The handler finds the touched view, drops keyboard
 * gestures if so configured, works out path and title, and passes them to a sender that adds the
 * event to EventManager. Sensitive views get a fixed text as their title. Handlers and senders
 * swallow exceptions, so a failure costs one gesture and the state reset still runs.
 */
#include "capture/TouchEventHandler.h"

#include <algorithm>
#include <cmath>

#include "EventMarker/Connection/EventMarkerEventHandler.h"
#include "TovikSDK/Tovik.h"
#include "capture/CheckedConversion.h"
#include "capture/RecorderBridge.h"
#include "capture/ViewDetailUtilities.h"
#include "core/DateUtilities.h"
#include "core/EventManager.h"
#include "core/SDKConfigManager.h"
#include "core/events/PinchEvent.h"
#include "core/events/PressEvent.h"
#include "core/events/SwipeEvent.h"
#include "core/events/TapEvent.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tovik {

namespace {

using capture::checkedInt64;
using capture::checkedUInt64;
using platform::Event;
using platform::Point;
using platform::TouchPhase;
using platform::View;

// Touch timestamps are uptime seconds in doubles: a hold of exactly the threshold may come out a few
// ulps above it after the subtraction, and must still count as exactly the threshold.
constexpr double kDurationTolerance = 1e-9;
// Positions are doubles too: from x = 2.3 to x = 32.3 the difference comes out as 29.999999999999996,
// and an equal diagonal from a fractional start may differ by an ulp between its axes. Both distance
// edges read such a difference as the exact one.
constexpr double kDistanceTolerance = 1e-9;

// The tolerance lowers the edge, so a distance that rounding left just under the minimum still
// counts as a swipe.
bool atLeastSwipeDistance(double d) { return d >= TouchEventHandler::kSwipeMinimumDistance - kDistanceTolerance; }
// Strict on purpose: with dx = 40 and dy = 40 neither axis dominates the other, so an exact
// diagonal is no swipe and goes on to the press and tap tests.
bool dominates(double a, double b) { return a - b > kDistanceTolerance; }

// Null for a null event or an empty touch set. Callers test the result before they use it.
std::shared_ptr<platform::Touch> firstTouchOf(const Event* event) {
    if (!event || event->allTouches().empty()) return nullptr;
    return event->allTouches().front();
}

// Wall-clock time for event stamps and the pinch guard. Touch timestamps run on the uptime clock
// in seconds, so the two must not be mixed.
double now() { return DateUtilities::getCurrentTimeStamp(); }

}  // namespace

TouchEventHandler& TouchEventHandler::sharedHandler() {
    static TouchEventHandler* handler = new TouchEventHandler();
    return *handler;
}

// Clearing lastSendPinchEvent_ limits the pinch guard to the gesture that set it. firstTouchEvent_
// is kept until the next start replaces it; the stale event reaches no handler, because the pinch
// and end branches both require startSeen_.
void TouchEventHandler::reset() {
    startTouchPosition1_ = startTouchPosition2_ = Point{};
    previousTouchPosition1_ = previousTouchPosition2_ = Point{};
    startTouchTime_ = 0;
    lastSendPinchEvent_ = 0;
    didSendPinchEvent_ = false;
    startSeen_ = false;
}

double TouchEventHandler::distanceBetween(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The phase of the first touch in the set alone steers the gesture; a second touch serves to
// recognise and measure a pinch. An event that arrives while recording is paused or disallowed
// returns before any state changes.
void TouchEventHandler::handleEvent(Event* event) {
    try {
        if (!event) return;
        if (Tovik::mainInstance().paused()) return;
        auto configuration = SDKConfigManager::sharedInstance().currentConfiguration();
        if (!configuration || !configuration->canStartUBA()) return;
        // Motion, remote-control and press events carry no touches: nothing to classify, and they
        // must not disturb a gesture in progress.
        if (event->type() != platform::EventType::Touches) return;
        const platform::TouchSet touches = event->allTouches();
        if (touches.empty() || !touches.front()) return;

        // The shared pointer is held for the whole call because `space` is a raw pointer into it.
        // Start and end positions must be read in the same space, or their differences would mean
        // nothing.
        auto keyWindow = platform::Application::shared().keyWindow();
        const View* space = keyWindow.get();
        const auto& touch = touches.front();
        const TouchPhase phase = touch->phase();

        if (phase == TouchPhase::Began) {
            reset();
            // Takes shared ownership, so the starting event outlives this call and is still there
            // when the gesture ends. An event not owned by a shared_ptr gives null here, and the
            // current event then stands in for it.
            firstTouchEvent_ = std::static_pointer_cast<Event>(event->weak_from_this().lock());
            startTouchPosition1_ = touch->locationInView(space);
            startTouchTime_ = touch->timestamp();
            startSeen_ = true;
            // When two fingers start together, their positions set the reference spread that later
            // moves are compared with.
            if (touches.size() >= 2 && touches[1]) {
                startTouchPosition2_ = touches[1]->locationInView(space);
                previousTouchPosition1_ = startTouchPosition1_;
                previousTouchPosition2_ = startTouchPosition2_;
            }
        }

        const Point position = touch->locationInView(space);
        Event* first = firstTouchEvent_ ? firstTouchEvent_.get() : event;

        // One pinch is recorded per gesture. didSendPinchEvent_ is set only after the event was
        // added, so an attempt that was dropped or failed is repeated on the next move.
        if (phase == TouchPhase::Moved && touches.size() >= 2 && !didSendPinchEvent_ && startSeen_ && touches[1]) {
            const double distance = distanceBetween(touch->locationInView(space), touches[1]->locationInView(space));
            const double reference = distanceBetween(previousTouchPosition1_, previousTouchPosition2_);
            // With a reference spread of 100, a current spread of 120 gives Apart, while 80 gives
            // Together, and so does an unchanged 100.
            handlePinchEventForPosition(position, first, event,
                                        distance > reference ? PinchDirection::Apart : PinchDirection::Together);
        }

        if (phase == TouchPhase::Ended) {
            // A lift while other fingers stay ends the gesture unrecorded; an end without a seen start
            // has no start to measure from.
            if (touches.size() >= 2 || !startSeen_) {
                reset();
                return;
            }
            // Measures straight from start to end; the path between does not count. If the minimum
            // is 30, a move from (100, 200) to (160, 210) gives dx = 60 and dy = 10: far enough
            // and mostly horizontal, with x growing, so a swipe to the Right.
            const double dx = std::fabs(position.x - startTouchPosition1_.x);
            const double dy = std::fabs(position.y - startTouchPosition1_.y);
            if (atLeastSwipeDistance(dx) && dominates(dx, dy)) {
                handleSwipeEventForPosition(position, first, event,
                                            position.x > startTouchPosition1_.x ? SwipeDirection::Right
                                                                                : SwipeDirection::Left);
            } else if (atLeastSwipeDistance(dy) && dominates(dy, dx)) {
                // y grows downwards in view coordinates, so a larger end value means Down.
                handleSwipeEventForPosition(position, first, event,
                                            position.y > startTouchPosition1_.y ? SwipeDirection::Down
                                                                                : SwipeDirection::Up);
            } else if (touch->timestamp() - startTouchTime_ > kLongPressMinimumDuration + kDurationTolerance) {
                // Also reached by long holds that moved, as long as neither axis passed the swipe
                // test. A hold of exactly the minimum duration falls through to a tap.
                handlePressEventForPosition(position, first, event);
            } else {
                // What remains: a short touch without a clear swipe, including a quick exact
                // diagonal.
                handleTapEventForPosition(position, first, event);
            }
            // Runs even when the handler recorded nothing, since handlers let no exception out.
            // The next gesture thus starts from clean state.
            reset();
            return;
        }

        // A cancelled gesture is forgotten without being recorded. Phases not handled here leave
        // the state as it is.
        if (phase == TouchPhase::Cancelled) reset();
    } catch (...) {
        // The event is abandoned; the state already changed stays.
    }
}

// ---- handlers ------------------------------------------------------------------------------------

std::shared_ptr<View> TouchEventHandler::touchedView(Point position, Event* firstTouchEvent, Event* lastTouchEvent) {
    // The lookups run in order and the first view found wins: from both events, then from the
    // starting event at the given position, then from the latest event at that position. The
    // result may still be null, which the callers accept.
    if (auto view = ViewDetailUtilities::touchViewFromFirstEvent(firstTouchEvent, lastTouchEvent)) return view;
    if (auto view = ViewDetailUtilities::touchViewFromFirstEvent(firstTouchEvent, position)) return view;
    return ViewDetailUtilities::touchViewFromFirstEvent(lastTouchEvent, position);
}

// Zero means no pinch was recorded since the last reset. The edge is inclusive: a gesture exactly
// kPinchGuardMilliseconds after the pinch is still dropped.
bool TouchEventHandler::pinchGuardDrops() const {
    return lastSendPinchEvent_ != 0 && now() - lastSendPinchEvent_ <= kPinchGuardMilliseconds;
}

// The position is corrected for taps only; the other handlers pass on the key-window position.
// There is no pinch guard here either.
void TouchEventHandler::handleTapEventForPosition(Point position, Event* firstTouchEvent, Event* lastTouchEvent) {
    try {
        auto view = touchedView(position, firstTouchEvent, lastTouchEvent);
        if (shouldIgnoreKeyboardGestures(view.get())) return;
        const std::string path = componentNameForFirstTouchEvent(firstTouchEvent, lastTouchEvent);
        const std::string title = titleForGesture(view, firstTouchEvent, lastTouchEvent);
        sendTapEventForPosition(correctedTapPosition(position, firstTouchEvent), path, title, view);
    } catch (...) {
    }
}

void TouchEventHandler::handlePressEventForPosition(Point position, Event* firstTouchEvent, Event* lastTouchEvent) {
    try {
        // Keeps a finger that stays down after a pinch from being recorded as a press as well. The
        // test comes first, before any view lookup.
        if (pinchGuardDrops()) return;
        auto view = touchedView(position, firstTouchEvent, lastTouchEvent);
        if (shouldIgnoreKeyboardGestures(view.get())) return;
        const std::string title = titleForGesture(view, firstTouchEvent, lastTouchEvent);
        const std::string path = componentNameForFirstTouchEvent(firstTouchEvent, lastTouchEvent);
        sendPressEventForPosition(position, path, title, view);
    } catch (...) {
    }
}

// `position` is where the finger lifted, not where it started. A swipe that ends a gesture with a
// pinch in it is recorded too, as no guard applies.
void TouchEventHandler::handleSwipeEventForPosition(Point position, Event* firstTouchEvent, Event* lastTouchEvent,
                                                    SwipeDirection direction) {
    try {
        auto view = touchedView(position, firstTouchEvent, lastTouchEvent);
        if (shouldIgnoreKeyboardGestures(view.get())) return;
        const std::string title = titleForGesture(view, firstTouchEvent, lastTouchEvent);
        const std::string path = componentNameForFirstTouchEvent(firstTouchEvent, lastTouchEvent);
        sendSwipeEventForPosition(position, direction, path, title, view);
    } catch (...) {
    }
}

void TouchEventHandler::handlePinchEventForPosition(Point position, Event* firstTouchEvent, Event* lastTouchEvent,
                                                    PinchDirection pinch) {
    try {
        // Returning here leaves didSendPinchEvent_ unset, so a later move of the same gesture can
        // try again.
        if (pinchGuardDrops()) return;
        auto view = touchedView(position, firstTouchEvent, lastTouchEvent);
        if (shouldIgnoreKeyboardGestures(view.get())) return;
        const std::string title = titleForGesture(view, firstTouchEvent, lastTouchEvent);
        const std::string path = componentNameForFirstTouchEvent(firstTouchEvent, lastTouchEvent);
        sendPinchEventForPosition(position, pinch, path, title, view);
    } catch (...) {
    }
}

// ---- recorders -----------------------------------------------------------------------------------

void TouchEventHandler::sendTapEventForPosition(Point position, const std::string& source, const std::string& value,
                                                const std::shared_ptr<View>& view) {
    try {
        // The coordinates and the time are converted before addEvent() runs, so an exception from
        // a conversion means that nothing is added.
        auto event = std::make_shared<TapEvent>(checkedInt64(position.x), checkedInt64(position.y), source, value);
        EventManager::sharedManager().addEvent(event, checkedUInt64(now()));
        // Taps are the only gesture handed to the event marker, which receives the same event
        // object. It runs after addEvent(), so a failure here leaves the tap recorded.
        EventMarkerEventHandler::sharedInstance().sendEventMarkerEvent(event, view);
    } catch (...) {
    }
}

void TouchEventHandler::sendPressEventForPosition(Point position, const std::string& source, const std::string& value,
                                                  const std::shared_ptr<View>&) {
    try {
        auto event = std::make_shared<PressEvent>(checkedInt64(position.x), checkedInt64(position.y), source, value);
        EventManager::sharedManager().addEvent(event, checkedUInt64(now()));
    } catch (...) {
    }
}

void TouchEventHandler::sendSwipeEventForPosition(Point position, SwipeDirection direction, const std::string& source,
                                                  const std::string& value, const std::shared_ptr<View>&) {
    try {
        // The enumerator's numeric value goes into the event, so renumbering SwipeDirection would
        // change recorded data.
        auto event = std::make_shared<SwipeEvent>(checkedInt64(position.x), checkedInt64(position.y), source, value,
                                                  static_cast<std::uint64_t>(direction));
        // The stamp is shifted by a fixed offset, so it differs from the time of the call, unlike
        // the stamps of taps and presses.
        EventManager::sharedManager().addEvent(event, checkedUInt64(now() + kSwipeTimeOffsetMilliseconds));
    } catch (...) {
    }
}

void TouchEventHandler::sendPinchEventForPosition(Point position, PinchDirection pinch, const std::string& source,
                                                  const std::string& value, const std::shared_ptr<View>&) {
    try {
        auto event = std::make_shared<PinchEvent>(checkedInt64(position.x), checkedInt64(position.y), source, value,
                                                  static_cast<std::uint64_t>(pinch));
        EventManager::sharedManager().addEvent(event, checkedUInt64(now() + kPinchTimeOffsetMilliseconds));
        // Set only once addEvent() has returned, so a failed pinch neither starts the guard nor
        // uses up the gesture's one pinch. The time is taken without the offset, because the guard
        // compares it with the plain clock.
        lastSendPinchEvent_ = now();
        didSendPinchEvent_ = true;
    } catch (...) {
    }
}

// ---- element, keyboard and sensitivity -------------------------------------------------------------

std::string TouchEventHandler::componentTitleForFirstTouchEvent(const Event* firstTouchEvent, const Event* lastTouchEvent) {
    try {
        const std::string details = ViewDetailUtilities::touchDetailsFromFirstEvent(firstTouchEvent, lastTouchEvent);
        auto view = ViewDetailUtilities::touchViewFromFirstEvent(firstTouchEvent, lastTouchEvent);
        auto touch = firstTouchOf(lastTouchEvent);
        // The location comes from the latest event and is expressed in the found view's own
        // coordinates, not the key window's. Without a touch it falls back to the origin.
        const Point location = touch ? touch->locationInView(view.get()) : Point{};
        return ViewDetailUtilities::componentTitleFromLocation(location, details, view);
    } catch (...) {
        // An empty title does not stop the gesture: it is still recorded, with its path.
        return {};
    }
}

std::string TouchEventHandler::componentNameForFirstTouchEvent(const Event* firstTouchEvent, const Event* lastTouchEvent) {
    try {
        const std::string details = ViewDetailUtilities::touchDetailsFromFirstEvent(firstTouchEvent, lastTouchEvent);
        auto view = ViewDetailUtilities::touchViewFromFirstEvent(firstTouchEvent, lastTouchEvent);
        auto touch = firstTouchOf(lastTouchEvent);
        // Must match the lookup used for the title, so that path and title describe the same
        // element.
        const Point location = touch ? touch->locationInView(view.get()) : Point{};
        return ViewDetailUtilities::componentNameFromLocation(location, details, view);
    } catch (...) {
        return {};
    }
}

// A null view is never ignored, so a gesture whose view was not found is still recorded. The name
// match is case-sensitive and by substring: an app's own "MyKeyboardView" is ignored as well when
// the option is on.
bool TouchEventHandler::shouldIgnoreKeyboardGestures(const View* view) {
    if (!view || !Tovik::mainInstance().ignoreKeyboardGestures()) return false;
    const std::string name = view->className();
    return name == "UIKeyboardLayoutStar" || name.find("Keyboard") != std::string::npos;
}

// Looks for masked views strictly inside `view`; the identity test leaves out the view itself,
// which a descendant test may count as its own descendant.
bool TouchEventHandler::viewContainsMakableView(const View* view) {
    if (!view) return false;
    for (const auto& masked : RecorderBridge::maskableViews())
        if (masked && masked.get() != view && masked->isDescendantOfView(view)) return true;
    return false;
}

// Searches below `view`, never `view` itself. A scroll view among the direct children returns at
// once; a deeper find is only remembered while the remaining siblings are checked. If children A
// and B hold S1 and S2, the result is S2, but a third child S3 that is itself a scroll view wins
// over both.
std::shared_ptr<platform::ScrollView> TouchEventHandler::viewContainsScrollView(const View* view) {
    if (!view) return nullptr;
    std::shared_ptr<platform::ScrollView> found;
    for (const auto& subview : view->subviews()) {
        if (!subview) continue;
        if (subview->isKindOfClass("UIScrollView"))
            if (auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(subview)) return scroll;
        if (!subview->subviews().empty())
            if (auto deeper = viewContainsScrollView(subview.get())) found = deeper;
    }
    return found;
}

// Decides whether a gesture's title must be hidden, using the masking data from RecorderBridge.
// Each rule checks the exemption against the view that matched it, which need not be the touched
// view.
bool TouchEventHandler::isSensitive(const std::shared_ptr<View>& view) {
    if (!view) return false;
    const auto unmasked = RecorderBridge::unMaskedViews();
    // The video leaves a masked view unpainted only when it lies in an unmasked view (or is one).
    auto exempt = [&](const View* v) {
        return std::any_of(unmasked.begin(), unmasked.end(), [&](const auto& u) { return u && v->isDescendantOfView(u.get()); });
    };
    const auto classes = RecorderBridge::defaultMaskableClasses();
    // Compares the exact class, so an instance of a subclass does not match.
    auto maskedByClass = [&](const View* v) { return std::find(classes.begin(), classes.end(), v->getClass()) != classes.end(); };
    // The system keyboard itself (its keys are drawn in a window the video leaves out).
    if (view->className() == "UIKeyboardLayoutStar" && !exempt(view.get())) return true;
    // The view itself, or one of its ancestors, masked by its class.
    for (std::shared_ptr<View> v = view; v; v = v->superview())
        if (maskedByClass(v.get()) && !exempt(v.get())) return true;
    // A registered view that is this view, lies inside it, or holds it.
    for (const auto& masked : RecorderBridge::maskableViews()) {
        if (!masked) continue;
        // All three relations matter because a title can come from a neighbouring level: touching
        // a container that holds a masked field could otherwise expose the field's text. If that
        // field lies in an unmasked view, it is exempt and the loop goes on to the next registered
        // view.
        const bool related = masked == view || masked->isDescendantOfView(view.get()) || view->isDescendantOfView(masked.get());
        if (related && !exempt(masked.get())) return true;
    }
    return false;
}

std::string TouchEventHandler::titleForGesture(const std::shared_ptr<View>& view, const Event* firstTouchEvent,
                                               const Event* lastTouchEvent) {
    // Tested before the title is built, so the text of a sensitive view is not looked up at all.
    // The path does not pass through here.
    if (isSensitive(view)) return localizedSensitiveInformation();
    return componentTitleForFirstTouchEvent(firstTouchEvent, lastTouchEvent);
}

// Converts a tap into the content coordinates of the controller's scroll view, so that it names a
// place in the content, whatever the scroll offset. When the touch, its view, a controller or a
// scroll view is absent, the position comes back unchanged.
Point TouchEventHandler::correctedTapPosition(Point position, const Event* firstTouchEvent) {
    auto touch = firstTouchOf(firstTouchEvent);
    auto touchView = touch ? touch->view() : nullptr;
    if (!touchView) return position;
    // Up the responder chain to the first responder that is not a view.
    std::shared_ptr<platform::Responder> responder = touchView;
    while (responder && dynamic_cast<const View*>(responder.get())) responder = responder->nextResponder();
    auto controller = std::dynamic_pointer_cast<platform::ViewController>(responder);
    if (!controller) return position;
    // The search starts at the controller's view, not at the touched one, so a tap beside the
    // scroll view is converted too. A view that is not loaded gives null, which the search
    // accepts.
    auto scroll = viewContainsScrollView(controller->viewIfLoaded().get());
    if (!scroll) return position;
    auto keyWindow = platform::Application::shared().keyWindow();
    auto superview = scroll->superview();
    // A frame's origin is given in superview coordinates, hence the conversion to the key window.
    // Without a superview it is used as it stands.
    const double originY = superview ? superview->convertPointToView(scroll->frame().origin, keyWindow.get()).y
                                     : scroll->frame().origin.y;
    const Point inContent = touch->locationInView(scroll.get());
    // With a content y of 900, a scroll view starting at y = 64 in the key window and a top inset
    // of 20, the result is 900 + 64 + 20 = 984. x is the plain content x.
    return {inContent.x, inContent.y + originY + scroll->adjustedContentInset().top};
}

std::string TouchEventHandler::localizedSensitiveInformation() {
    // The platform layer keeps no string tables for the host app, so the key stands for itself, as it
    // does for an app without a translation of it.
    return kSensitiveInformation;
}

}  // namespace tovik
