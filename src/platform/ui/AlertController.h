#pragma once
// Alerts and action sheets: a title, a message, actions (buttons), text fields and a slot for a
// content controller shown inside the alert. Presented like any controller; tapping an action
// dismisses the alert and then runs the action's handler. The title and message wrap at words
// within the alert, which grows to fit its content; past the screen's height it scrolls.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace tovik::platform {

class AlertAction;
class TextField;
class Label;
class ScrollView;

enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };

class TOVIK_EXPORT AlertController : public ViewController {
public:
    AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertControllerStyle style);
    static Class* staticClass();
    static std::shared_ptr<AlertController> alertControllerWithTitle(std::optional<std::string> title,
                                                                    std::optional<std::string> message,
                                                                    AlertControllerStyle style);

    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> m) { message_ = std::move(m); }
    AlertControllerStyle preferredStyle() const { return style_; }
    void addAction(const std::shared_ptr<AlertAction>& action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    std::shared_ptr<AlertAction> preferredAction;
    void addTextFieldWithConfigurationHandler(std::function<void(TextField&)> configure);
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }
    // A controller whose view is shown inside the alert (between the message and the actions).
    std::shared_ptr<ViewController> contentViewController() const { return content_; }
    void setContentViewController(std::shared_ptr<ViewController> c);

    // Dismisses the alert and runs the handler of the enabled action titled `title`; false when there
    // is none.
    bool tapActionWithTitle(const std::string& title);

    void loadView() override;
    void viewWillLayoutSubviews() override;

private:
    void tap(const std::shared_ptr<AlertAction>& action);
    std::optional<std::string> message_;
    AlertControllerStyle style_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::vector<std::shared_ptr<TextField>> textFields_;
    std::shared_ptr<ViewController> content_;
    std::shared_ptr<View> box_;
    // Everything the alert shows, inside the box; it scrolls when the alert is taller than the screen.
    std::shared_ptr<ScrollView> scroll_;
    bool tapping_ = false;
};

}  // namespace tovik::platform
