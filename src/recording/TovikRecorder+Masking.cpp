// The mask pass of the frame recorder: paints the masking registry's views over each drawn window.
// For now it paints nothing; the calls and the fields it reads are in place.
#include "recording/TovikRecorder.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/View.h"

namespace tovik {

void TovikRecorder::maskSensitiveInformationInContext(platform::GraphicsContext&) {}

bool TovikRecorder::hasViewIntersecting(const std::shared_ptr<platform::View>&) { return false; }

bool TovikRecorder::pointIntersectsView(platform::Point, const std::shared_ptr<platform::View>&) { return true; }

}  // namespace tovik
