#pragma once
// Plays fingers on a window for tests and the demo: every step builds the application's reused
// touches event (fingers not named in the step are stationary) and sends it through the
// application's `sendEvent:` (method table). Points are in window coordinates; timestamps are
// uptime seconds (default: the platform clock now). A finger's view is hit-tested when it goes down.
//
// The convenience gestures pump the main run loop for their durations (on a ManualClock the time
// passes at once), so timers such as a long press's fire in between.
#include "TovikSDK/TovikExport.h"
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace tovik::platform {

class Window;
class Touch;

class TOVIK_EXPORT TouchDriver {
public:
    // `window` null: the key window at each step.
    explicit TouchDriver(std::shared_ptr<Window> window = nullptr);

    struct Step {
        enum Kind { Down, Move, Up, Cancel } kind;
        int finger = 0;   // ignored for Down
        Point point{};    // ignored for Up / Cancel (the finger stays where it was)
    };
    // One event with all `steps`; returns the ids of the fingers that went down, in step order.
    std::vector<int> send(const std::vector<Step>& steps, std::optional<double> timestamp = std::nullopt);

    int down(Point p, std::optional<double> timestamp = std::nullopt);
    void move(int finger, Point p, std::optional<double> timestamp = std::nullopt);
    void up(int finger, std::optional<double> timestamp = std::nullopt);
    void cancel(int finger, std::optional<double> timestamp = std::nullopt);
    void cancelAll(std::optional<double> timestamp = std::nullopt);
    std::size_t activeFingers() const { return fingers_.size(); }
    std::shared_ptr<Touch> touchForFinger(int finger) const;

    void tap(Point p, double duration = 0.05);
    void longPress(Point p, double duration = 1.0);
    // A one-finger drag from `from` to `to` in `steps` moves over `duration` seconds.
    void swipe(Point from, Point to, double duration = 0.3, int steps = 5);
    // Two fingers around `center`, `startDistance` apart horizontally, ending `endDistance` apart.
    void pinch(Point center, double startDistance, double endDistance, double duration = 0.3, int steps = 4);
    // A long press with several fingers at once.
    void multiFingerPress(const std::vector<Point>& points, double duration);

    // Taps the action titled `title` of the alert controller showing on top of the key window;
    // false when there is none.
    static bool tapAlertAction(const std::string& title);
    // Sends a shake motion event through the application.
    static void shake();

private:
    std::shared_ptr<Window> targetWindow() const;
    std::shared_ptr<Window> window_;
    std::map<int, std::shared_ptr<Touch>> fingers_;
    int nextFinger_ = 1;
};

}  // namespace tovik::platform
