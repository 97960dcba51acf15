#pragma once
// What capture needs from the recording and masking area, reached through one narrow seam: the
// masking registry (maskable classes, masked and unmasked views), the automatic masking passes run at
// layout time, the facade's masking operations, and the time of the last captured video frame.
//
// The masking slots default to the recording controller's masking registry. Until the other areas
// provide theirs, the remaining slots answer "nothing": no masking work at view-controller layout,
// and a last frame time of 0 (so timed scroll offsets are not recorded).
// Each owning area installs its own operations with setProviders(), which changes only the slots it
// fills, so areas that install at different times do not undo each other. Slots are called on the
// main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tovik::platform {
class Class;
class View;
class ViewController;
}  // namespace tovik::platform

namespace tovik {

class RecorderBridge {
public:
    struct Providers {
        // The recorder's classes whose instances are always masked (compared by exact class).
        std::function<std::vector<const platform::Class*>()> defaultMaskableClasses;
        // The views registered as masked, and those registered as never masked.
        std::function<std::vector<std::shared_ptr<platform::View>>()> maskableViews;
        std::function<std::vector<std::shared_ptr<platform::View>>()> unMaskedViews;
        // The recorder's automatic masking pass over a view that laid out its subviews.
        std::function<void(const std::shared_ptr<platform::View>&)> addAllTextFieldsAsMaskableViews;
        // The recorder's field rules for one text field whose text has just changed.
        std::function<void(const std::shared_ptr<platform::View>&)> addTextFieldAsMaskableViewIfSensitive;
        // Milliseconds since 1970 of the last frame the current frame recorder captured; 0 when there
        // is no frame recorder or it captured nothing yet.
        std::function<std::uint64_t()> lastCapturedFrameTimeStamp;
        // The facade's masking operations run at each view-controller layout.
        std::function<void()> markAllTextFieldsAsSensitiveInformation;
        std::function<void(const std::shared_ptr<platform::ViewController>&)> handleViewControllerBlacklistForViewController;
        std::function<void()> markScreenAsSensitiveInformation;
    };

    // Replaces the slots that `providers` fills; the others keep what they hold.
    static void setProviders(Providers providers);
    // Every slot back to its default. For tests.
    static void resetProviders();

    static std::vector<const platform::Class*> defaultMaskableClasses();
    static std::vector<std::shared_ptr<platform::View>> maskableViews();
    static std::vector<std::shared_ptr<platform::View>> unMaskedViews();
    static void addAllTextFieldsAsMaskableViews(const std::shared_ptr<platform::View>& view);
    static void addTextFieldAsMaskableViewIfSensitive(const std::shared_ptr<platform::View>& view);
    static std::uint64_t lastCapturedFrameTimeStamp();
    static void markAllTextFieldsAsSensitiveInformation();
    static void handleViewControllerBlacklistForViewController(const std::shared_ptr<platform::ViewController>& controller);
    static void markScreenAsSensitiveInformation();

private:
    static std::shared_ptr<const Providers> providers();
};

}  // namespace tovik
