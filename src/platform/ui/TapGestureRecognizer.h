#pragma once
// Tap: recognized when the required number of fingers lift without having moved more than 10 points.
#include "TovikSDK/TovikExport.h"
#include "platform/ui/GestureRecognizer.h"

namespace tovik::platform {

class TOVIK_EXPORT TapGestureRecognizer : public GestureRecognizer {
public:
    TapGestureRecognizer();
    static Class* staticClass();

    std::size_t numberOfTapsRequired = 1;
    std::size_t numberOfTouchesRequired = 1;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void reset() override;

private:
    Point start_;
    std::size_t maxTouches_ = 0;
    bool failed_ = false;
};

}  // namespace tovik::platform
