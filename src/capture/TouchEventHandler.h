#pragma once
// Turns the app's raw touch events into recorded gestures: taps, long presses, swipes (one finger, four
// directions) and pinches (two fingers, apart or together).
//
// The application hook hands it every event after the platform delivered it. A gesture runs from an
// event whose first touch began to the next reset; its end is classified from the first touch's start
// and end only: at least 30 points along the dominant axis is a swipe, otherwise a hold over 0.7 s is a
// long press, otherwise a tap (each edge read with a tolerance of a few ulps, so a move of exactly 30
// points from a fractional start is a swipe). Two touches moving record one pinch per gesture. A gesture's end or
// pinch is classified only when its start was seen since the last reset: a finger left over from a
// two-finger gesture, or one that went down while capture was paused, records nothing.
//
// Main thread only; no lock. Every step is guarded: a failure abandons the current event silently.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"

namespace tovik::platform {
class Event;
class ScrollView;
class View;
}  // namespace tovik::platform

namespace tovik {

// Values as recorded (y grows downwards).
enum class SwipeDirection : std::uint64_t { Left = 2, Right = 4, Up = 8, Down = 16 };
enum class PinchDirection : std::uint64_t { Together = 0, Apart = 1 };

class TouchEventHandler {
public:
    static constexpr double kSwipeMinimumDistance = 30;       // points
    static constexpr double kLongPressMinimumDuration = 0.7;  // seconds, exclusive
    static constexpr double kPinchGuardMilliseconds = 1200;
    static constexpr double kSwipeTimeOffsetMilliseconds = -250;
    static constexpr double kPinchTimeOffsetMilliseconds = 1800;
    // The title of a gesture on a sensitive view (localized through the host app when it translates it).
    static constexpr const char* kSensitiveInformation = "Sensitive Information";

    static TouchEventHandler& sharedHandler();

    // Entry point for every event the application delivered (while the facade is initialized).
    void handleEvent(platform::Event* event);
    void reset();
    static double distanceBetween(platform::Point a, platform::Point b);

    // Gesture handlers: the position, the gesture's first event, the current event (the view argument
    // is not consulted; each handler finds the touched view itself).
    void handleTapEventForPosition(platform::Point position, platform::Event* firstTouchEvent,
                                   platform::Event* lastTouchEvent);
    void handlePressEventForPosition(platform::Point position, platform::Event* firstTouchEvent,
                                     platform::Event* lastTouchEvent);
    void handleSwipeEventForPosition(platform::Point position, platform::Event* firstTouchEvent,
                                     platform::Event* lastTouchEvent, SwipeDirection direction);
    void handlePinchEventForPosition(platform::Point position, platform::Event* firstTouchEvent,
                                     platform::Event* lastTouchEvent, PinchDirection pinch);

    // Recorders: the element path (source) and title (value) and the touched view.
    void sendTapEventForPosition(platform::Point position, const std::string& source, const std::string& value,
                                 const std::shared_ptr<platform::View>& view);
    void sendPressEventForPosition(platform::Point position, const std::string& source, const std::string& value,
                                   const std::shared_ptr<platform::View>& view);
    void sendSwipeEventForPosition(platform::Point position, SwipeDirection direction, const std::string& source,
                                   const std::string& value, const std::shared_ptr<platform::View>& view);
    void sendPinchEventForPosition(platform::Point position, PinchDirection pinch, const std::string& source,
                                   const std::string& value, const std::shared_ptr<platform::View>& view);

    static std::string componentTitleForFirstTouchEvent(const platform::Event* firstTouchEvent,
                                                        const platform::Event* lastTouchEvent);
    static std::string componentNameForFirstTouchEvent(const platform::Event* firstTouchEvent,
                                                       const platform::Event* lastTouchEvent);
    // YES when the facade ignores keyboard gestures and the view is the system keyboard's.
    static bool shouldIgnoreKeyboardGestures(const platform::View* view);
    // YES when one of the recorder's masked views lies inside `view` (the view itself does not count).
    static bool viewContainsMakableView(const platform::View* view);
    // At each level the first direct subview that is a scroll view; else the find of the last subtree
    // that holds one; else null.
    static std::shared_ptr<platform::ScrollView> viewContainsScrollView(const platform::View* view);
    // YES when what the view shows is painted over in the video: the view is masked (registered, of an
    // always-masked class, or the system keyboard), holds a masked view, or lies inside one (a marked
    // container, a screen marked sensitive). A masked view inside an unmasked view does not count.
    // Every kind of gesture on such a view is titled kSensitiveInformation.
    static bool isSensitive(const std::shared_ptr<platform::View>& view);

    // The gesture state, for tests.
    bool startSeen() const { return startSeen_; }
    double lastSendPinchEvent() const { return lastSendPinchEvent_; }
    bool didSendPinchEvent() const { return didSendPinchEvent_; }

    TouchEventHandler(const TouchEventHandler&) = delete;
    TouchEventHandler& operator=(const TouchEventHandler&) = delete;

private:
    TouchEventHandler() = default;
    // The touched view: from the touches, else the key window's hit test with either event.
    static std::shared_ptr<platform::View> touchedView(platform::Point position, platform::Event* firstTouchEvent,
                                                       platform::Event* lastTouchEvent);
    bool pinchGuardDrops() const;
    // The gesture's title: kSensitiveInformation on a sensitive view, else the element's own title.
    static std::string titleForGesture(const std::shared_ptr<platform::View>& view,
                                       const platform::Event* firstTouchEvent, const platform::Event* lastTouchEvent);
    static platform::Point correctedTapPosition(platform::Point position, const platform::Event* firstTouchEvent);
    static std::string localizedSensitiveInformation();

    std::shared_ptr<platform::Event> firstTouchEvent_;
    platform::Point startTouchPosition1_;
    platform::Point startTouchPosition2_;
    platform::Point previousTouchPosition1_;
    platform::Point previousTouchPosition2_;
    double startTouchTime_ = 0;       // seconds of uptime
    double lastSendPinchEvent_ = 0;   // milliseconds since 1970; 0 when none
    bool didSendPinchEvent_ = false;
    bool startSeen_ = false;          // a began phase was seen since the last reset
};

}  // namespace tovik
