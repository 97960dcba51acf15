#pragma once
// Gesture recognizers attached to views. The window hands each touch to the recognizers of the
// touched view and of its ancestors before the view itself. Targets are called with the recognizer
// on every state change to began, changed, ended (recognized) or cancelled. A test can fire a
// recognizer directly with fire(state).
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/runtime/Object.h"
#include "platform/ui/Responder.h"

namespace tovik::platform {

class View;
class Event;
class Class;

enum class GestureRecognizerState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };
inline constexpr GestureRecognizerState kGestureRecognizerStateRecognized = GestureRecognizerState::Ended;

class TOVIK_EXPORT GestureRecognizer : public Object {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    GestureRecognizer();
    static Class* staticClass();

    // `target` is kept weakly (null allowed); `actionName` names the action (e.g. "handlePress:").
    void addTarget(const std::shared_ptr<Object>& target, const std::string& actionName, Action action);
    void removeTarget(const Object* target);

    GestureRecognizerState state() const { return state_; }
    std::shared_ptr<View> view() const { return view_.lock(); }
    void setView(const std::shared_ptr<View>& v) { view_ = v; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    bool cancelsTouchesInView = true;
    std::weak_ptr<Object> delegate;

    // The centroid of the tracked touches in `view` (null: window) coordinates.
    Point locationInView(const View* view) const;
    std::size_t numberOfTouches() const { return touches_.size(); }

    // Fires the recognizer as if it had recognized: sets the state and calls the targets. From the
    // ended, cancelled or failed states the recognizer then returns to possible.
    void fire(GestureRecognizerState state);

    // Touch handling (called by the window).
    virtual void touchesBegan(const TouchSet& touches, Event* event);
    virtual void touchesMoved(const TouchSet& touches, Event* event);
    virtual void touchesEnded(const TouchSet& touches, Event* event);
    virtual void touchesCancelled(const TouchSet& touches, Event* event);
    virtual void reset();

    // True once the recognizer has begun or recognized in the current touch sequence, also after it
    // has ended and reset (until its next sequence begins): the window cancels the views' touches
    // of a sequence that a recognizer took.
    bool hasRecognized() const { return recognizedInSequence_; }

protected:
    void setState(GestureRecognizerState s);
    TouchSet touches_;

private:
    struct Target {
        std::weak_ptr<Object> target;
        bool hadTarget;
        std::string name;
        Action action;
    };
    std::vector<Target> targets_;
    std::weak_ptr<View> view_;
    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    bool enabled_ = true;
    bool recognizedInSequence_ = false;
};

}  // namespace tovik::platform
