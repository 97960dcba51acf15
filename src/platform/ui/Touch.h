#pragma once
// One finger on the screen. The same object follows the finger from began to ended / cancelled; its
// view is the one hit at began and does not change while the finger moves.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/runtime/Object.h"

namespace tovik::platform {

class View;
class Window;
class Class;
class GestureRecognizer;

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

class TOVIK_EXPORT Touch : public Object {
public:
    Touch();
    static Class* staticClass();

    TouchPhase phase() const { return phase_; }
    // Seconds of uptime (the platform clock), as the platform stamps touches.
    double timestamp() const { return timestamp_; }
    std::shared_ptr<View> view() const { return view_.lock(); }
    std::shared_ptr<Window> window() const { return window_.lock(); }
    int tapCount() const { return tapCount_; }
    double majorRadius() const { return 20; }
    double force() const { return 1; }

    // Location in `view`'s coordinates (null: the window's).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;

    // Set by the event source (the test driver).
    void setPhase(TouchPhase p) { phase_ = p; }
    void setTimestamp(double t) { timestamp_ = t; }
    void setView(const std::shared_ptr<View>& v) { view_ = v; }
    void setWindow(const std::shared_ptr<Window>& w);
    void setTapCount(int n) { tapCount_ = n; }
    // Moves the finger to `p` in window coordinates (the previous location is kept).
    void setLocationInWindow(Point p);
    void resetLocationInWindow(Point p) { location_ = previous_ = p; }

    // The recognizers that see this touch (fixed when it begins) and whether one of them took the
    // touch away from its view.
    std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() { return recognizers_; }
    bool isCancelledForView() const { return cancelledForView_; }
    void setCancelledForView(bool c) { cancelledForView_ = c; }

    std::string description() const override;

private:
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    bool cancelledForView_ = false;
    std::weak_ptr<View> view_;
    std::weak_ptr<Window> window_;
    Point location_, previous_;
    double timestamp_ = 0;
    TouchPhase phase_ = TouchPhase::Began;
    int tapCount_ = 1;
};

}  // namespace tovik::platform
