#pragma once
// The demo host app's screens: sign-in (a user-name field, a secure password field, a card field and
// the member number, all masked in the video), a scrolling list, and a detail screen with buttons.
// Built from the platform's own view classes, as an app would build them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace demo {

class SignInViewController : public tovik::platform::ViewController {
public:
    SignInViewController();
    std::function<void(const std::string& user)> onSignIn;
    void viewDidLoad() override;

    std::shared_ptr<tovik::platform::TextField> userField;
    std::shared_ptr<tovik::platform::TextField> passwordField;
    std::shared_ptr<tovik::platform::TextField> cardField;
    std::shared_ptr<tovik::platform::Label> memberLabel;
    std::shared_ptr<tovik::platform::Button> signInButton;
};

class ListViewController : public tovik::platform::ViewController,
                           public tovik::platform::TableViewDataSource,
                           public tovik::platform::TableViewDelegate {
public:
    explicit ListViewController(std::vector<std::string> items);
    std::function<void(const std::string& item)> onSelect;
    void viewDidLoad() override;

    long tableViewNumberOfRowsInSection(tovik::platform::TableView&, long) override;
    std::shared_ptr<tovik::platform::TableViewCell> tableViewCellForRowAtIndexPath(
        tovik::platform::TableView& tableView, const tovik::platform::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(tovik::platform::TableView&, const tovik::platform::IndexPath&) override;

    std::shared_ptr<tovik::platform::TableView> tableView;
    std::vector<std::string> items;
};

class DetailViewController : public tovik::platform::ViewController {
public:
    explicit DetailViewController(std::string item);
    std::function<void(const std::string& action)> onAction;
    void viewDidLoad() override;

    std::shared_ptr<tovik::platform::Label> titleLabel;
    std::shared_ptr<tovik::platform::Button> addButton;
    std::shared_ptr<tovik::platform::Button> shareButton;
    std::string item;
};

}  // namespace demo
