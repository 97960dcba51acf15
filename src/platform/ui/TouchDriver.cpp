/*
 * Turns scripted finger steps into touch events and delivers them through the application.
 * Everything but alert taps and shakes passes through send, which updates the live touches in
 * fingers_, dispatches one event and then forgets the fingers that ended. The gestures are
 * sequences of such sends with the main run loop pumped between them, so a finger id returned by a
 * down must be kept until its up or cancel.
 */
#include "platform/ui/TouchDriver.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tovik::platform {

TouchDriver::TouchDriver(std::shared_ptr<Window> window) : window_(std::move(window)) {}

std::shared_ptr<Window> TouchDriver::targetWindow() const { return window_ ? window_ : Application::shared().keyWindow(); }

std::shared_ptr<Touch> TouchDriver::touchForFinger(int finger) const {
    auto it = fingers_.find(finger);
    return it == fingers_.end() ? nullptr : it->second;
}

std::vector<int> TouchDriver::send(const std::vector<Step>& steps, std::optional<double> timestamp) {
    auto& app = Application::shared();
    auto event = app.touchesEvent();
    double t = timestamp.value_or(Clock::uptime());
    auto window = targetWindow();
    std::vector<int> downs;
    // Fingers not named in this step are stationary.
    for (auto& [id, touch] : fingers_) {
        touch->setPhase(TouchPhase::Stationary);
        // Setting the location to itself makes previous equal current, so a finger that rests
        // reports no movement left over from its last move.
        touch->setLocationInWindow(touch->locationInView(nullptr));
    }
    for (const auto& step : steps) {
        if (step.kind == Step::Down) {
            auto touch = std::make_shared<Touch>();
            touch->setWindow(window);
            touch->resetLocationInWindow(step.point);
            touch->setPhase(TouchPhase::Began);
            touch->setTimestamp(t);
            if (window) touch->setView(window->hitTest(step.point, event.get()));
            // Ids count up from 1 and are not reused, so a step for a lifted finger cannot reach a
            // newer one.
            int id = nextFinger_++;
            fingers_[id] = touch;
            event->addTouch(touch);
            downs.push_back(id);
            continue;
        }
        auto touch = touchForFinger(step.finger);
        // A step for an unknown finger is skipped, but the event is still sent.
        if (!touch) continue;
        touch->setTimestamp(t);
        switch (step.kind) {
            case Step::Move:
                // Previous was made equal to the old position above, so this move reports exactly
                // the distance from there to step.point.
                touch->setLocationInWindow(step.point);
                touch->setPhase(TouchPhase::Moved);
                break;
            case Step::Up: touch->setPhase(TouchPhase::Ended); break;
            case Step::Cancel: touch->setPhase(TouchPhase::Cancelled); break;
            default: break;
        }
    }
    event->setTimestamp(t);
    app.dispatchEvent(event.get());
    // Lifted fingers leave the event after it was delivered.
    for (auto it = fingers_.begin(); it != fingers_.end();) {
        auto phase = it->second->phase();
        if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
            // The touch leaves the event before erase destroys the map entry that it refers to.
            event->removeTouch(it->second);
            it = fingers_.erase(it);
        } else {
            ++it;
        }
    }
    return downs;
}

int TouchDriver::down(Point p, std::optional<double> timestamp) {
    auto ids = send({Step{Step::Down, 0, p}}, timestamp);
    return ids.empty() ? 0 : ids.front();
}

void TouchDriver::move(int finger, Point p, std::optional<double> timestamp) { send({Step{Step::Move, finger, p}}, timestamp); }
void TouchDriver::up(int finger, std::optional<double> timestamp) { send({Step{Step::Up, finger, {}}}, timestamp); }
void TouchDriver::cancel(int finger, std::optional<double> timestamp) { send({Step{Step::Cancel, finger, {}}}, timestamp); }

void TouchDriver::cancelAll(std::optional<double> timestamp) {
    std::vector<Step> steps;
    // Collects the ids first, because send erases entries from fingers_. With no fingers down, no
    // event is sent.
    for (auto& [id, t] : fingers_) steps.push_back(Step{Step::Cancel, id, {}});
    if (!steps.empty()) send(steps, timestamp);
}

void TouchDriver::tap(Point p, double duration) {
    int f = down(p);
    RunLoop::main().runFor(duration);
    up(f);
    // Pumps the main run loop once more after the finger lifts, adding no further duration.
    RunLoop::main().runFor(0);
}

// Runs the same sequence as tap; only the default hold is longer, and a recognizer has to tell the
// two apart by time.
void TouchDriver::longPress(Point p, double duration) {
    int f = down(p);
    RunLoop::main().runFor(duration);
    up(f);
    RunLoop::main().runFor(0);
}

void TouchDriver::swipe(Point from, Point to, double duration, int steps) {
    // At least one step is needed, as duration and distance are divided by steps.
    if (steps < 1) steps = 1;
    int f = down(from);
    for (int i = 1; i <= steps; ++i) {
        RunLoop::main().runFor(duration / steps);
        // From x = 0 to 100 in 5 steps, k runs 0.2, 0.4 and so on to 1, giving x = 20, 40, up to
        // 100. A duration of 0.3 puts 0.06 seconds before each move.
        double k = static_cast<double>(i) / steps;
        move(f, {from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k});
    }
    up(f);
    RunLoop::main().runFor(0);
}

void TouchDriver::pinch(Point c, double startDistance, double endDistance, double duration, int steps) {
    if (steps < 1) steps = 1;
    // Both fingers go down in one event. Around x = 100 with a start distance of 40, they land at
    // 80 and 120.
    auto ids = send({Step{Step::Down, 0, {c.x - startDistance / 2, c.y}}, Step{Step::Down, 0, {c.x + startDistance / 2, c.y}}});
    if (ids.size() != 2) return;
    for (int i = 1; i <= steps; ++i) {
        RunLoop::main().runFor(duration / steps);
        // Going from 40 to 80 in 4 steps, d is 50, 60, 70 and 80; each finger moves by half of the
        // change, so the centre stays put.
        double d = startDistance + (endDistance - startDistance) * i / steps;
        send({Step{Step::Move, ids[0], {c.x - d / 2, c.y}}, Step{Step::Move, ids[1], {c.x + d / 2, c.y}}});
    }
    send({Step{Step::Up, ids[0], {}}, Step{Step::Up, ids[1], {}}});
    RunLoop::main().runFor(0);
}

void TouchDriver::multiFingerPress(const std::vector<Point>& points, double duration) {
    std::vector<Step> downs;
    for (auto& p : points) downs.push_back(Step{Step::Down, 0, p});
    // The fingers go down in a single event and later lift in a single event, so recognizers see
    // them together.
    auto ids = send(downs);
    RunLoop::main().runFor(duration);
    std::vector<Step> ups;
    for (int id : ids) ups.push_back(Step{Step::Up, id, {}});
    send(ups);
    RunLoop::main().runFor(0);
}

bool TouchDriver::tapAlertAction(const std::string& title) {
    auto key = Application::shared().keyWindow();
    if (!key || !key->rootViewController()) return false;
    // The alert is the last controller of the presentation chain.
    std::shared_ptr<ViewController> top = key->rootViewController();
    while (auto p = top->presentedViewController()) {
        // Stops if a controller reports itself as presented, which would otherwise loop forever.
        if (p == top) break;
        top = p;
    }
    auto alert = std::dynamic_pointer_cast<AlertController>(top);
    // Calls the alert's action directly, with no touch events. If the top controller is not an
    // alert, the cast gives null and the result is false.
    return alert && alert->tapActionWithTitle(title);
}

void TouchDriver::shake() {
    auto e = Event::motionEvent(EventSubtype::MotionShake);
    Application::shared().dispatchEvent(e.get());
}

}  // namespace tovik::platform
