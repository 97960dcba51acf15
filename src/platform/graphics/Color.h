/*
 * A colour is a plain value of four doubles: the named factories and the byte conversion all go
 * through one constructor, which stores components as given, so callers must keep them in range.
 */
#pragma once
// Colours with red, green, blue and alpha components in 0...1 (device RGB).
#include "TovikSDK/TovikExport.h"
#include <string>

namespace tovik::platform {

struct TOVIK_EXPORT Color {
    // The defaults give opaque black, equal to blackColor().
    double red = 0, green = 0, blue = 0, alpha = 1;

    Color() = default;
    Color(double r, double g, double b, double a = 1) : red(r), green(g), blue(b), alpha(a) {}
    // Compares the doubles exactly, with no tolerance; fromBytes(242, 242, 247) still equals
    // groupTableViewBackgroundColor() because both do the same divisions.
    bool operator==(const Color&) const = default;

    static Color whiteColor(double a = 1) { return {1, 1, 1, a}; }
    static Color blackColor(double a = 1) { return {0, 0, 0, a}; }
    // Black at zero alpha, so withAlphaComponent(1) on it gives opaque black.
    static Color clearColor() { return {0, 0, 0, 0}; }
    static Color redColor() { return {1, 0, 0, 1}; }
    static Color greenColor() { return {0, 1, 0, 1}; }
    static Color blueColor() { return {0, 0, 1, 1}; }
    static Color grayColor(double w = 0.5, double a = 1) { return {w, w, w, a}; }
    static Color lightGrayColor() { return grayColor(2.0 / 3.0); }
    static Color darkGrayColor() { return grayColor(1.0 / 3.0); }
    // The 122.0 keeps the division in floating point (about 0.478); 122 / 255 in integers would be
    // 0.
    static Color systemBlueColor() { return {0, 122.0 / 255, 1, 1}; }
    static Color systemRedColor() { return {1, 59.0 / 255, 48.0 / 255, 1}; }
    // The background of grouped tables (242, 242, 247).
    static Color groupTableViewBackgroundColor() { return {242.0 / 255, 242.0 / 255, 247.0 / 255, 1}; }
    // From 0...255 components.
    static Color fromBytes(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

    // Replaces the alpha rather than multiplying it: 0.5 applied to a half-transparent colour
    // stays 0.5.
    Color withAlphaComponent(double a) const { return {red, green, blue, a}; }
    // "UIExtendedSRGBColorSpace r g b a", the platform's debugging text.
    std::string description() const;
};

}  // namespace tovik::platform
