/*
 * Runs one scripted pairing between the SDK's event marker and the demo server's portal, then
 * prints what the portal recorded. Each step starts an action and pumps the main run loop until
 * the marker or the portal shows the expected state or a timeout passes. The host override has to
 * be in place before the marker starts, and it is removed after the marker has been stopped.
 * Alerts are closed between the steps because the taps go to fixed screen positions.
 */
#include "DemoEventMarker.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "DemoFeedback.h"
#include "DemoServices.h"
#include "EventMarker/Connection/EventMarkerConnectionManager.h"
#include "TovikSDK/Tovik.h"
#include "core/SDKConfigManager.h"
#include "core/ViewControllerUtilities.h"
#include "devserver/PortalService.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/NetworkSettings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"

namespace demo {

using namespace tovik;
using namespace tovik::platform;

namespace {

void say(const std::string& line) { std::cout << "[demo] " << line << std::endl; }

// Null means either no key window or a topmost controller that is not an alert, since the cast
// then fails; both callers read it as "no alert".
std::shared_ptr<AlertController> topAlert() {
    auto window = Application::shared().keyWindow();
    if (!window) return nullptr;
    return std::dynamic_pointer_cast<AlertController>(ViewControllerUtilities::topViewControllerFromBase(window->rootViewController()));
}

// Waits for the alert titled `title` on top.
std::shared_ptr<AlertController> waitForAlert(const std::string& title, double seconds) {
    // Set from inside the predicate, so it is still null after a timeout. An alert with another
    // title is left alone and the wait goes on.
    std::shared_ptr<AlertController> found;
    RunLoop::main().runUntil(
        [&] {
            auto alert = topAlert();
            if (alert && alert->title() == title) found = alert;
            return found != nullptr;
        },
        seconds);
    return found;
}

void dismissInformationAlerts() {
    while (auto alert = topAlert()) {
        say("  alert \"" + alert->title().value_or("") + "\": " + alert->message().value_or("") + " -> Got It");
        // An alert without a "Got It" action is closed directly, so the loop can move on to what
        // lies beneath.
        if (!alert->tapActionWithTitle("Got It")) alert->dismissViewControllerAnimated(false);
        // Lets work queued by the dismissal run before the loop looks at the top again; an alert
        // which that work presents is handled in the next pass.
        RunLoop::main().drain();
    }
}

}  // namespace

bool runEventMarker(DemoServices& services) {
    auto& portal = services.server().portal();
    portal.setSiteId(SDKConfigManager::sharedInstance().siteId().value_or(""));
    // The waits below test whether frames of a type exist, so a frame left from an earlier run
    // would end them at once.
    portal.clearRecords();
    // The configuration names the portal's device browser by a ".com" name; on this machine it is the
    // stand-in portal on loopback.
    NetworkSettings::shared().setHostOverride(portal.publicHostAndPort(), portal.overrideTarget());
    say("event marker: pairing with the portal at " + portal.publicHostAndPort() + " (TLS, loopback port " +
        std::to_string(portal.port()) + ")");

    Tovik::mainInstance().startEventMarker();
    auto confirmation = waitForAlert("Accept Connection?", 15);
    if (!confirmation) {
        say("event marker: no confirmation alert");
        return false;
    }
    RunLoop::main().runFor(0.3);
    writeScreen(services.recordDir() / "event-marker-pairing-alert.png");
    say("  alert \"Accept Connection?\": " + confirmation->message().value_or("") + " -> Accept");
    confirmation->tapActionWithTitle("Accept");
    auto& marker = EventMarkerConnectionManager::sharedInstance();
    // Both ends must agree: the marker's own state and the frame the portal received. A timeout
    // does not end the run here.
    RunLoop::main().runUntil([&] { return marker.paired() && !portal.framesOfType("accept-connection").empty(); }, 10);
    RunLoop::main().runFor(0.3);
    dismissInformationAlerts();
    say(std::string("event marker: paired: ") + (marker.paired() ? "yes" : "no"));

    // Two taps on the screen on show (the detail screen's two buttons).
    TouchDriver fingers;
    fingers.tap({195, 245});
    RunLoop::main().runFor(0.3);
    fingers.tap({195, 315});
    // Stops at two messages, while the result below asks for exactly two: three messages, or two
    // with one picture missing, give false.
    RunLoop::main().runUntil([&] { return portal.framesOfType("define-event").size() >= 2; }, 10);

    Tovik::mainInstance().stopEventMarker();
    RunLoop::main().runUntil([&] { return !portal.framesOfType("disconnect-device").empty(); }, 10);
    RunLoop::main().runFor(0.3);
    dismissInformationAlerts();
    NetworkSettings::shared().removeHostOverride(portal.publicHostAndPort());

    std::cout << "\n===== what the portal received =====\n";
    for (const auto& frame : portal.frames()) std::cout << "frame " << frame.sequence << ": " << frame.type << "\n";
    const auto defines = portal.framesOfType("define-event");
    std::cout << "define-event messages: " << defines.size() << "\n";
    bool complete = defines.size() == 2;
    for (const auto& frame : defines) {
        const auto& m = *frame.message;
        // Joined from the outermost loop order given: parts "A", "B" become "A > B", with no
        // separator before the first.
        std::string path;
        if (m.contains("components"))
            for (const auto& part : m["components"]) path += (path.empty() ? "" : " > ") + part.get<std::string>();
        std::cout << "  title \"" << m.value("title", "") << "\", screen " << m.value("sourceViewController", "")
                  << ", path " << path << "\n    picture " << frame.pictureWidth << " x " << frame.pictureHeight
                  << " px, saved as " << (frame.pictureFile.empty() ? std::string("(none)") : frame.pictureFile.string()) << "\n";
        complete = complete && !frame.pictureFile.empty();
    }
    std::cout.flush();
    return complete;
}

}  // namespace demo
