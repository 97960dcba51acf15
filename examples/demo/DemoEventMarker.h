#pragma once
// The demo's event marker round: pairs with the stand-in portal over TLS, accepts the confirmation
// code through the alert, taps two elements of the screen on show, and prints the define-event
// messages the portal received (title, screen, path, picture size) with the saved pictures' paths.
namespace demo {

class DemoServices;

// True when both define-event messages arrived with their pictures.
bool runEventMarker(DemoServices& services);

}  // namespace demo
