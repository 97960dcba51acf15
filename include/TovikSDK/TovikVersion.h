#pragma once
// The framework's version string and number.

// The library's version: what Tovik::tovikSDKVersionString() answers and every upload reports. The
// build reads it from here for the shared libraries' versions and the installed package's version.
#define TOVIK_SDK_VERSION_STRING "1.5.3"

#include "TovikSDK/TovikExport.h"

extern "C" {
TOVIK_EXPORT extern const double TovikSDKVersionNumber;
TOVIK_EXPORT extern const unsigned char TovikSDKVersionString[];
}
