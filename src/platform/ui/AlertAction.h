#pragma once
// A button of an alert: a title, a style and a handler run after the alert is dismissed.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/Object.h"

namespace tovik::platform {

class Class;

// In the alert's layout Destructive gives red text, while Default and Cancel both give blue.
enum class AlertActionStyle { Default = 0, Cancel = 1, Destructive = 2 };

class TOVIK_EXPORT AlertAction : public Object {
public:
    using Handler = std::function<void(AlertAction&)>;
    AlertAction(std::optional<std::string> title, AlertActionStyle style, Handler handler);
    static Class* staticClass();
    static std::shared_ptr<AlertAction> actionWithTitle(std::optional<std::string> title, AlertActionStyle style,
                                                        Handler handler = nullptr);

    // A missing title differs from an empty one: tapActionWithTitle can match "" but never an
    // absent title.
    const std::optional<std::string>& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    // Empty when no handler was given, so test it before calling.
    const Handler& handler() const { return handler_; }

private:
    std::optional<std::string> title_;
    AlertActionStyle style_;
    Handler handler_;
    bool enabled_ = true;
};

}  // namespace tovik::platform
