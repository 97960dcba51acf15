/*
 * Creates the process-wide debug settings holder on first use and latches its gesture flag.
 */
#include "core/ConsoleVisualizer.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace tovik {

ConsoleVisualizer& ConsoleVisualizer::sharedInstance() {
    // Not deleted here, so it outlives other statics at exit.
    static ConsoleVisualizer* instance = new ConsoleVisualizer();
    return *instance;
}

void ConsoleVisualizer::addGestures() {
    if (gestureAdded_) return;
    if (platform::Application::shared().keyWindow()) gestureAdded_ = true;
}

}  // namespace tovik
