#pragma once
// The demo's feedback journey: opens the form with every question type (project 1002), answers each
// question through the touch driver, submits, prints what the feedback service received, and writes
// pictures of the form as shown, answered, and of the thank-you page into the records folder; then
// pictures a form without colours (project 1001) and one with long texts (project 1003): from its
// top, with options chosen, and on a landscape screen.
#include "DemoServices.h"

#include <filesystem>

#include "platform/ui/Window.h"

namespace demo {

// Writes a picture of the key window (at 2x) to `file`; false when there is none.
bool writeScreen(const std::filesystem::path& file);
// Writes a picture of `window` (at 2x) to `file`.
bool writeWindow(tovik::platform::Window& window, const std::filesystem::path& file);

// True when the service accepted the answers and the thank-you page showed.
bool playFeedbackJourney(DemoServices& services);

}  // namespace demo
