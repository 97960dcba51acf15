/*
 * Builds the colour's debugging text through formatNumber: whiteColor(0.5) gives
 * "UIExtendedSRGBColorSpace 1 1 1 0.5".
 */
#include "platform/graphics/Color.h"

#include "platform/graphics/Geometry.h"

namespace tovik::platform {

std::string Color::description() const {
    return "UIExtendedSRGBColorSpace " + formatNumber(red) + " " + formatNumber(green) + " " + formatNumber(blue) + " " +
           formatNumber(alpha);
}

}  // namespace tovik::platform
