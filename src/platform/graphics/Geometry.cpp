/*
 * Turns geometry values into text, with each coordinate passing through formatNumber.
 */
#include "platform/graphics/Geometry.h"

#include <cstdio>

namespace tovik::platform {

std::string formatNumber(double v) {
    char buf[64];
    // Whole numbers of magnitude 1e15 and above, infinities and NaN take the %g branch: 1e15
    // prints as "1e+15".
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
    } else {
        std::snprintf(buf, sizeof buf, "%g", v);
    }
    return buf;
}

std::string toString(Point p) { return "{" + formatNumber(p.x) + ", " + formatNumber(p.y) + "}"; }
std::string toString(Size s) { return "{" + formatNumber(s.width) + ", " + formatNumber(s.height) + "}"; }
std::string toString(const Rect& r) { return "{" + toString(r.origin) + ", " + toString(r.size) + "}"; }

}  // namespace tovik::platform
