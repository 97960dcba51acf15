#pragma once
// Controls: target-action for control events, and the enabled / selected / highlighted states. A
// touch that goes down in a control sends touch-down; lifting it inside sends touch-up-inside (64),
// outside touch-up-outside.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace tovik::platform {

using ControlEvents = unsigned long;
inline constexpr ControlEvents kControlEventTouchDown = 1 << 0;
inline constexpr ControlEvents kControlEventTouchDownRepeat = 1 << 1;
inline constexpr ControlEvents kControlEventTouchDragInside = 1 << 2;
inline constexpr ControlEvents kControlEventTouchDragOutside = 1 << 3;
inline constexpr ControlEvents kControlEventTouchUpInside = 1 << 6;
inline constexpr ControlEvents kControlEventTouchUpOutside = 1 << 7;
inline constexpr ControlEvents kControlEventTouchCancel = 1 << 8;
inline constexpr ControlEvents kControlEventValueChanged = 1 << 12;
inline constexpr ControlEvents kControlEventPrimaryActionTriggered = 1 << 13;
inline constexpr ControlEvents kControlEventEditingDidBegin = 1 << 16;
inline constexpr ControlEvents kControlEventEditingChanged = 1 << 17;
inline constexpr ControlEvents kControlEventEditingDidEnd = 1 << 18;
inline constexpr ControlEvents kControlEventEditingDidEndOnExit = 1 << 19;
inline constexpr ControlEvents kControlEventAllEvents = 0xFFFFFFFF;

using ControlState = unsigned long;
inline constexpr ControlState kControlStateNormal = 0;
inline constexpr ControlState kControlStateHighlighted = 1 << 0;
inline constexpr ControlState kControlStateDisabled = 1 << 1;
inline constexpr ControlState kControlStateSelected = 1 << 2;

class TOVIK_EXPORT Control : public View {
public:
    // Called with the sender and the event (null when sent programmatically).
    using Action = std::function<void(Control& sender, Event* event)>;

    explicit Control(Rect frame = Rect());
    static Class* staticClass();

    // Registers `actionName` of `target` (kept weakly; null allowed) for `events`. `action` is what
    // runs; it may be empty when only the registration matters.
    void addTarget(const std::shared_ptr<Object>& target, const std::string& actionName, ControlEvents events,
                   Action action = nullptr);
    // Removes the registrations of `target` (null: all) for `events` with `actionName` (empty: any).
    void removeTarget(const Object* target, const std::string& actionName, ControlEvents events);
    // The distinct live targets, in registration order.
    std::vector<std::shared_ptr<Object>> allTargets() const;
    // The action names registered for `target` and exactly `event`, in registration order; none when
    // there is no such registration.
    std::optional<std::vector<std::string>> actionsForTarget(const Object* target, ControlEvents event) const;
    ControlEvents allControlEvents() const;
    // Runs the actions registered for any of `events`, in registration order.
    void sendActionsForControlEvents(ControlEvents events, Event* event = nullptr);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e) { enabled_ = e; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s) { selected_ = s; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h) { highlighted_ = h; }
    ControlState state() const;

    std::shared_ptr<View> hitTest(Point point, Event* event) override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;

protected:
    // A tap that ended inside (after touch-up-inside was sent): switches toggle, segments select.
    virtual void didTapInside(Point locationInSelf) {}

private:
    struct Registration {
        std::weak_ptr<Object> target;
        bool hadTarget;
        std::string actionName;
        ControlEvents events;
        Action action;
    };
    std::vector<Registration> registrations_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
};

}  // namespace tovik::platform
