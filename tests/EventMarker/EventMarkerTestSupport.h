#pragma once
// For the event marker's tests: the local services (with the portal over TLS on loopback, trusted
// through the extra trust anchor), credentials and a configuration naming the portal, a key window
// with a root controller, and helpers to find and answer the alerts on screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "EventMarker/Connection/EventMarkerConnectionManager.h"
#include "core/SDKConfigManager.h"
#include "core/ViewControllerUtilities.h"
#include "core/config/ConfigurationModel.h"
#include "devserver/PortalService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkSettings.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/ConfigurationDocuments.h"
#include "support/DevServerEnvironment.h"

namespace tovik::eventmarkertest {

// A site identifier that needs percent-encoding in a path segment.
inline const std::string kSiteId = "site 7/é";
inline const std::string kAccessToken = "access-token-1";

inline std::shared_ptr<ConfigurationModel> portalConfiguration(const std::string& address = "portal.tovik.com",
                                                               const std::string& port = "8443") {
    auto document = testsupport::configurationDocumentWith(
        {{"baseConfig", {{"deviceBrowserAddress", address}, {"deviceBrowserPort", port}}}});
    return ConfigurationModel::initWithDictionary(document);
}

// The alert presented last over the key window's root controller, when it is an alert.
inline std::shared_ptr<platform::AlertController> topAlert() {
    auto window = platform::Application::shared().keyWindow();
    if (!window) return nullptr;
    return std::dynamic_pointer_cast<platform::AlertController>(ViewControllerUtilities::topViewControllerFromBase(window->rootViewController()));
}

class PortalFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env_ = new testsupport::DevServerEnvironment([](devserver::DevServer& server) { server.portal().setSiteId(kSiteId); });
    }
    static void TearDownTestSuite() {
        delete env_;
        env_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(env_->started());
        platform::RunLoop::main().adoptCurrentThreadAsMain();
        platform::Clock::install(nullptr);
        platform::Application::shared().resetForTesting();
        platform::Screen::resetMainScreen();
        platform::Device::currentDevice().setName("Test Phone");
        platform::NetworkInterfaces::setAddressesForTesting(
            std::vector<std::pair<std::string, std::string>>{{"lo", "127.0.0.1"}, {"en0", "10.0.0.4"}, {"en0", "192.168.1.20"}});
        manager().resetForTesting();
        auto& config = SDKConfigManager::sharedInstance();
        config.setSiteId(kSiteId);
        config.setAuthToken(kAccessToken);
        config.setCurrentConfiguration(portalConfiguration());
        portal().clearRecords();

        window_ = std::make_shared<platform::Window>();
        root_ = std::make_shared<platform::ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }

    void TearDown() override {
        manager().resetForTesting();
        waitFor([&] { return portal().openDeviceCount() == 0; }, 5);
        settle();
        platform::NetworkInterfaces::setAddressesForTesting(std::nullopt);
        auto& config = SDKConfigManager::sharedInstance();
        config.setCurrentConfiguration(nullptr);
        config.setSiteId(std::nullopt);
        config.setAuthToken(std::nullopt);
        platform::Application::shared().resetForTesting();
    }

    static EventMarkerConnectionManager& manager() { return EventMarkerConnectionManager::sharedInstance(); }
    static devserver::PortalService& portal() { return env_->server().portal(); }

    static bool waitFor(const std::function<bool()>& predicate, double seconds = 10.0) {
        return platform::RunLoop::main().runUntil(predicate, seconds);
    }
    // Lets queued main-queue work and in-flight frames finish.
    static void settle(double seconds = 0.3) { platform::RunLoop::main().runFor(seconds); }

    std::size_t framesOfType(const std::string& type) { return portal().framesOfType(type).size(); }

    // Waits for the alert titled `title` to be on top.
    std::shared_ptr<platform::AlertController> waitForAlert(const std::string& title, double seconds = 10.0) {
        std::shared_ptr<platform::AlertController> found;
        waitFor(
            [&] {
                auto alert = topAlert();
                if (alert && alert->title() == title) found = alert;
                return found != nullptr;
            },
            seconds);
        return found;
    }
    // Dismisses every alert on screen (the "Got It" kind) so that later ones come on top.
    void dismissAlerts() {
        while (auto alert = topAlert()) {
            if (!alert->tapActionWithTitle("Got It")) alert->dismissViewControllerAnimated(false);
        }
    }

    // Starts and goes as far as the confirmation alert; returns it.
    std::shared_ptr<platform::AlertController> startUntilConfirmation() {
        manager().start();
        auto confirmation = waitForAlert("Accept Connection?");
        EXPECT_TRUE(confirmation);
        EXPECT_TRUE(manager().registered());
        return confirmation;
    }

    static testsupport::DevServerEnvironment* env_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::ViewController> root_;
};

inline testsupport::DevServerEnvironment* PortalFixture::env_ = nullptr;

}  // namespace tovik::eventmarkertest
