#pragma once
// Animated changes of views. The platform draws no frames in between, so an animation applies its
// final values at once and runs its completion (with "finished" YES) when its duration and delay
// have passed on the platform clock, on the main queue. Transitions of one view (cross-dissolve and
// the like) work the same way. The parameters of the last animation and the last transition are
// kept, so tests can read what was asked for.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>
#include <optional>

namespace tovik::platform {

class View;

using ViewAnimationOptions = unsigned long;
inline constexpr ViewAnimationOptions kViewAnimationOptionCurveEaseInOut = 0;
inline constexpr ViewAnimationOptions kViewAnimationOptionCurveEaseIn = 1 << 16;
inline constexpr ViewAnimationOptions kViewAnimationOptionCurveEaseOut = 2 << 16;
inline constexpr ViewAnimationOptions kViewAnimationOptionCurveLinear = 3 << 16;
inline constexpr ViewAnimationOptions kViewAnimationOptionTransitionNone = 0;
inline constexpr ViewAnimationOptions kViewAnimationOptionTransitionCrossDissolve = 5 << 20;

struct TOVIK_EXPORT ViewAnimationRecord {
    double duration = 0;
    double delay = 0;
    ViewAnimationOptions options = 0;
    const View* view = nullptr;  // the transition's view (none for a plain animation)
};

class TOVIK_EXPORT ViewAnimation {
public:
    using Completion = std::function<void(bool finished)>;

    static void animate(double duration, double delay, ViewAnimationOptions options, const std::function<void()>& animations,
                        Completion completion = nullptr);
    static void animate(double duration, const std::function<void()>& animations, Completion completion = nullptr) {
        animate(duration, 0, 0, animations, std::move(completion));
    }
    static void transitionWithView(const std::shared_ptr<View>& view, double duration, ViewAnimationOptions options,
                                   const std::function<void()>& animations, Completion completion = nullptr);

    static std::optional<ViewAnimationRecord> lastAnimation();
    static std::optional<ViewAnimationRecord> lastTransition();
    static void resetRecords();
};

}  // namespace tovik::platform
