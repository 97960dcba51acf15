#pragma once
// Long press: begins when the required number of fingers have stayed down, within the allowable
// movement, for the minimum duration (a main run-loop timer in the common modes); changes while they
// move and ends when one lifts.
#include "TovikSDK/TovikExport.h"
#include <memory>

#include "platform/ui/GestureRecognizer.h"

namespace tovik::platform {

class Timer;

class TOVIK_EXPORT LongPressGestureRecognizer : public GestureRecognizer {
public:
    LongPressGestureRecognizer();
    ~LongPressGestureRecognizer() override;
    static Class* staticClass();

    double minimumPressDuration = 0.5;
    std::size_t numberOfTouchesRequired = 1;
    double allowableMovement = 10;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void reset() override;

private:
    void cancelTimer();
    std::shared_ptr<Timer> timer_;
    Point start_;
};

}  // namespace tovik::platform
