#pragma once
// The keyboard-avoidance manager: a process-wide switch board that screens with text inputs turn on
// while they are shown. Its settings: enabled, the automatic toolbar above the keyboard, resigning
// the focus on a touch outside the active input, and the distance kept between the keyboard and the
// active text field. Main thread only.
#include "TovikSDK/TovikExport.h"
#include <memory>

namespace tovik::platform {

class Event;

class TOVIK_EXPORT KeyboardManager {
public:
    static KeyboardManager& sharedManager();

    bool enable = false;
    bool enableAutoToolbar = true;
    bool shouldResignOnTouchOutside = false;
    double keyboardDistanceFromTextField = 10;

    // Called by the application for every touches event: with the manager enabled and resigning on
    // a touch outside, a touch that goes down outside the key window's first responder takes the
    // focus away from it.
    void handleEvent(Event* event);

    KeyboardManager(const KeyboardManager&) = delete;
    KeyboardManager& operator=(const KeyboardManager&) = delete;

private:
    KeyboardManager() = default;
};

}  // namespace tovik::platform
