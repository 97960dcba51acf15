// tovik-minimal: the smallest host app, built only against the installed public headers. It starts
// the platform's application with a main window, initializes the library with a token and a site,
// marks its password field as sensitive, tracks an event, runs for a while, and then goes to the
// background so that the session ends and is uploaded.
//
//   tovik-minimal [--token T] [--site S] [--seconds N] [--container DIR] [--resources DIR]
//                 [--trust-anchor FILE] [--host-override HOST=127.0.0.1:PORT ...]
//
// The last four are only for running against local stand-in services: the app's data folder, a
// resources folder holding those services' pinned certificates, the certificate they are signed with,
// and where their host names are served.
#include <TovikSDK/Tovik.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include <TovikSDK/platform/dispatch/RunLoop.h>
#include <TovikSDK/platform/foundation/AppContainer.h>
#include <TovikSDK/platform/foundation/Bundle.h>
#include <TovikSDK/platform/net/NetworkSettings.h>
#include <TovikSDK/platform/net/Reachability.h>
#include <TovikSDK/platform/ui/Application.h>
#include <TovikSDK/platform/ui/Label.h>
#include <TovikSDK/platform/ui/TextField.h>
#include <TovikSDK/platform/ui/View.h>
#include <TovikSDK/platform/ui/ViewController.h>
#include <TovikSDK/platform/ui/Window.h>

using namespace tovik;
using namespace tovik::platform;

int main(int argc, char** argv) {
    std::string token = "demo-access-token";
    std::string site = "demo-site";
    double seconds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--token") token = value;
        else if (flag == "--site") site = value;
        else if (flag == "--seconds") seconds = std::strtod(value.c_str(), nullptr);
        else if (flag == "--container") AppContainer::setRoot(value);
        else if (flag == "--resources") Bundle::setLibraryResourcePath(value);
        else if (flag == "--trust-anchor") NetworkSettings::shared().setExtraTrustAnchorFile(value);
        else if (flag == "--host-override" && value.find('=') != std::string::npos)
            NetworkSettings::shared().setHostOverride(value.substr(0, value.find('=')) + ":443",
                                                      value.substr(value.find('=') + 1));
        else {
            std::cerr << "tovik-minimal: unknown option " << flag << "\n";
            return 2;
        }
    }
    RunLoop::main().adoptCurrentThreadAsMain();
    Reachability::shared().setSimulatedStatus(ReachabilityStatus::ReachableViaWiFi);

    // The main window: a greeting and a password field.
    auto screen = std::make_shared<ViewController>();
    auto greeting = std::make_shared<Label>(Rect(20, 100, 300, 30));
    greeting->setText("Hello from a host app");
    auto password = std::make_shared<TextField>(Rect(20, 160, 300, 40));
    password->setSecureTextEntry(true);
    password->setText("hunter2");
    screen->view()->addSubview(greeting);
    screen->view()->addSubview(password);
    auto window = std::make_shared<Window>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    Application::shared().launch();

    Tovik::initialize(token, site);
    Tovik& tovik = Tovik::mainInstance();
    tovik.markViewAsSensitiveInformation(password);
    tovik.trackJson("Minimal Example Started", R"({"screen": "greeting"})");
    std::cout << "tovik-minimal: library " << Tovik::tovikSDKVersionString()
              << (tovik.initialized() ? " initialized" : " not initialized") << std::endl;

    RunLoop::main().runFor(seconds);
    // The session ends after the background idle time and is uploaded at once.
    Application::shared().enterBackground();
    RunLoop::main().runFor(seconds + 4);
    std::cout << "tovik-minimal: replay address " << tovik.urlForCurrentSessionReplay() << std::endl;
    Tovik::disable();
    RunLoop::main().runFor(0.5);
    return tovik.initialized() ? 1 : 0;
}
