#pragma once
// Holds the debug-mode display settings (a DebugConfiguration) for the whole process.
#include <atomic>
#include <memory>

#include "core/DebugConfiguration.h"

namespace tovik {

class ConsoleVisualizer {
public:
    static ConsoleVisualizer& sharedInstance();

    void setShowLog(bool on) { config_->setShowsLog(on); }
    std::shared_ptr<DebugConfiguration> getConfiguration() const { return config_; }
    // Marks the gestures as added when none were and the application has a key window; it installs
    // nothing.
    void addGestures();
    bool gestureAdded() const { return gestureAdded_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }

    ConsoleVisualizer() = default;

private:
    std::shared_ptr<DebugConfiguration> config_ = std::make_shared<DebugConfiguration>();
    std::atomic<bool> gestureAdded_{false};
    std::atomic<bool> enabled_{false};
};

}  // namespace tovik
