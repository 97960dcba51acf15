#pragma once
// The demo's feedback journey: opens the form with every question type (project 1002), answers each
// question through the touch driver, submits, prints what the feedback service received, and writes
// pictures of the form as shown, answered, and of the thank-you page into the records folder.
#include "DemoServices.h"

namespace demo {

// True when the service accepted the answers and the thank-you page showed.
bool playFeedbackJourney(DemoServices& services);

}  // namespace demo
